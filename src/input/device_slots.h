// The four input device slots and the player input records whose bindings
// name a device. Removing a device clears every reference to it before it is
// freed. Main thread only.
#pragma once
#include <cstdint>

class InputDevice;

constexpr int32_t kInputDeviceSlots = 4;
constexpr int32_t kPlayerInputRecords = 18;
constexpr int32_t kPlayerInputBindings = 16;

struct InputBinding {
    InputDevice* device = nullptr;
    uint32_t words[2] = {};
    uint32_t flags = 0;
    float scale = 1.0f;
};

struct PlayerInputRecord {
    bool active = false;
    InputBinding bindings[kPlayerInputBindings];
};

// Slot `index` (0..3); null outside.
InputDevice** InputDeviceSlot(int32_t index);
// Record `index` (0..17); null outside.
PlayerInputRecord* PlayerInputRecordAt(int32_t index);
// The device input currently reads; null when none.
InputDevice*& CurrentInputDevice();

// In an active record, every binding that names the device loses its words
// and flags and gets the scale 1.0 back (the device reference goes too).
void ClearDeviceBindings(PlayerInputRecord* record, const InputDevice* device);
// Takes the device: clears it from every slot holding it and, for each such
// slot, from every record's bindings; clears the current device when it was
// this one; deletes it once. Null does nothing.
void RemoveInputDevice(InputDevice* device);
