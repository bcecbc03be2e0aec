// Removing an input device clears every reference to it and frees it once
// (a second free would be reported by the sanitizer build).
#include <gtest/gtest.h>

#include "input/device_slots.h"
#include "input/input_devices.h"

namespace {

// Slots, player records and the current device are shared state that outlives a test, so TearDown
// resets all three; otherwise the next test would start with pointers to devices already freed.
class DeviceSlots : public ::testing::Test {
protected:
    void TearDown() override {
        for (int32_t i = 0; i < kInputDeviceSlots; ++i) *InputDeviceSlot(i) = nullptr;
        for (int32_t i = 0; i < kPlayerInputRecords; ++i) *PlayerInputRecordAt(i) = PlayerInputRecord{};
        CurrentInputDevice() = nullptr;
    }
    static void Bind(int32_t record, int32_t binding, InputDevice* device, bool active) {
        PlayerInputRecord* r = PlayerInputRecordAt(record);
        r->active = active;
        InputBinding& b = r->bindings[binding];
        b.device = device;
        // The words, flags and scale are set away from the cleared values (0, 0 and 1.0), so a
        // cleared binding can be told from an untouched one. The record index must be in range,
        // because an out-of-range lookup gives null and Bind does not check for it.
        b.words[0] = b.words[1] = 0x55;
        b.flags = 3;
        b.scale = 2.0f;
    }
};

TEST_F(DeviceSlots, RemoveInputDeviceHeldInTwoSlotsClearsBothAndFreesOnce) {
    auto* device = new PCSeparateGamepadDevice();
    auto* other = new PCSeparateGamepadDevice();
    *InputDeviceSlot(0) = device;
    *InputDeviceSlot(2) = device;
    *InputDeviceSlot(1) = other;
    CurrentInputDevice() = device;
    Bind(0, 0, device, true);
    Bind(17, 15, device, true);
    Bind(5, 3, other, true);
    Bind(6, 4, device, false);   // an inactive record is left alone

    RemoveInputDevice(device);
    EXPECT_EQ(*InputDeviceSlot(0), nullptr);
    EXPECT_EQ(*InputDeviceSlot(2), nullptr);
    EXPECT_EQ(*InputDeviceSlot(1), other);
    EXPECT_EQ(CurrentInputDevice(), nullptr);
    // The device has been freed by now, so these checks compare pointers and plain fields and do
    // not read through the device.
    for (const InputBinding* b : {&PlayerInputRecordAt(0)->bindings[0], &PlayerInputRecordAt(17)->bindings[15]}) {
        EXPECT_EQ(b->device, nullptr);
        EXPECT_EQ(b->words[0], 0u);
        EXPECT_EQ(b->flags, 0u);
        EXPECT_EQ(b->scale, 1.0f);
    }
    EXPECT_EQ(PlayerInputRecordAt(5)->bindings[3].device, other);
    EXPECT_EQ(PlayerInputRecordAt(5)->bindings[3].scale, 2.0f);
    EXPECT_EQ(PlayerInputRecordAt(6)->bindings[4].flags, 3u);

    RemoveInputDevice(nullptr);   // nothing happens
    // Record 5 still refers to this device; removing it also releases the test's last allocation.
    RemoveInputDevice(other);
    EXPECT_EQ(*InputDeviceSlot(1), nullptr);
}

TEST_F(DeviceSlots, OutOfRangeSlotsAndRecordsAreNull) {
    EXPECT_EQ(InputDeviceSlot(-1), nullptr);
    EXPECT_EQ(InputDeviceSlot(kInputDeviceSlots), nullptr);
    EXPECT_EQ(PlayerInputRecordAt(-1), nullptr);
    EXPECT_EQ(PlayerInputRecordAt(kPlayerInputRecords), nullptr);
    // There is no result to compare: the call passes by returning with both arguments null.
    ClearDeviceBindings(nullptr, nullptr);
}

}  // namespace
