/*
 * Holds the device slots, the player records and the current device as file-scope state, and hands
 * out pointers and references into it so that callers change it in place.
 */
#include "input/device_slots.h"

#include "input/input_device.h"

namespace {
InputDevice* g_slots[kInputDeviceSlots] = {};
PlayerInputRecord g_records[kPlayerInputRecords];
InputDevice* g_current = nullptr;
}  // namespace

InputDevice** InputDeviceSlot(int32_t index) {
    return index >= 0 && index < kInputDeviceSlots ? &g_slots[index] : nullptr;
}
PlayerInputRecord* PlayerInputRecordAt(int32_t index) {
    return index >= 0 && index < kPlayerInputRecords ? &g_records[index] : nullptr;
}
InputDevice*& CurrentInputDevice() { return g_current; }

void ClearDeviceBindings(PlayerInputRecord* record, const InputDevice* device) {
    if (record == nullptr || !record->active) return;
    for (InputBinding& binding : record->bindings) {
        if (binding.device != device) continue;
        // The binding keeps no pointer to a device about to be freed.
        binding = InputBinding{};
    }
}

void RemoveInputDevice(InputDevice* device) {
    if (device == nullptr) return;
    // There is no early exit because one device may sit in several slots. The deletion waits until
    // the loop and the current-device test have finished with the pointer.
    for (InputDevice*& slot : g_slots) {
        if (slot != device) continue;
        for (PlayerInputRecord& record : g_records) ClearDeviceBindings(&record, device);
        slot = nullptr;
    }
    if (g_current == device) g_current = nullptr;
    // Freed once, however many slots held it.
    delete device;
}
