// The remapping layer between a player's device and its InputController: every
// logical button can also be driven by up to three other source buttons, every
// logical axis by up to two other sources, and axes can be inverted. The
// defaults, the options menus and the stored settings all end up in these
// tables. Least form: the tables are kept and edited, but PollEvents passes
// the wrapped device's events through unchanged. Main thread only.
#pragma once
#include <cstdint>

#include "input/input_device.h"

// Index space of a player's device: 384 buttons (64-95 pad, 96-127 mouse,
// 128-383 keyboard scan codes + 128) and 36 axes (8-15 pad, 16-19 mouse);
// the low indices are remapping targets fed by nothing.
constexpr uint32_t kInputButtonCount = 384;
constexpr uint32_t kInputAxisCount = 36;
constexpr int kButtonMappingSlots = 4;
constexpr int kAxisMappingSlots = 3;

// One source of a logical button. A button's list ends at the first entry
// whose source is the button itself (the terminator, fixed 1).
struct ButtonMapping {
    uint16_t source;
    uint8_t fixed;  // 1: never written to the settings nor replaced by them
    uint8_t pad;    // 1: belongs to the pad layout (kept under the device's own key)
};

// An axis source: 0-32767 another axis; 0x8000 | k and 0xC000 | k the x and y
// of virtual stick k; negative a pair of buttons. A code with a bit of
// kNotRealAxisBits set is not a plain axis. A list ends at the axis itself.
constexpr uint32_t kNotRealAxisBits = 0x80008000u;
constexpr int kMaxVirtualSticks = 2;

class InputRemapDevice : public InputDevice {
public:
    // Wraps `device` (not owned; may be null): takes its counts, bounded by
    // the tables, and resets the mappings.
    explicit InputRemapDevice(InputDevice* device);

    const char* GetName() override;
    bool IsXInput() override;
    void AssignPad(bool wanted, const PadId* id) override;
    const PadId* GetAssignedPadId() override;
    bool IsAvailable() override;
    int32_t PollEvents(InputEvent* out, int32_t max, bool force) override;
    uint32_t GetTime() override;
    int32_t GetButtonCount() override { return static_cast<int32_t>(buttonCount); }
    int32_t GetAxisCount() override { return static_cast<int32_t>(axisCount); }
    void SetStickOptions(int32_t axis, uint8_t a, uint8_t b) override;
    const qel::Utf8String* GetButtonName(int32_t button) override;
    const qel::Utf8String* GetAxisName(int32_t axis) override;
    int32_t GetMotorCount() override;
    int32_t GetFeedbackKind(int32_t motor) override;
    void SetMotorStrength(int32_t motor, float strength) override;
    void ApplyVibration() override;

    // Every button to its terminator, every axis to itself, nothing inverted,
    // no virtual stick.
    void ResetMappings();
    // Adds a source in the terminator's place; false when an index is not
    // below the button count or the list is full.
    bool AddButtonMapping(uint32_t button, uint32_t source, bool pad, bool fixed);
    // Adds an axis source in the terminator's place; false when the axis or the
    // source's low byte is not below the axis count, or the list is full.
    bool MapAxis(uint32_t axis, int32_t source);
    // Removes one source from the axis's list, the later ones moving up; false
    // when it is not listed.
    bool UnmapAxis(uint32_t axis, int32_t source);
    // Stores the flag when the axis is in range.
    void SetAxisInverted(uint32_t axis, bool on);
    // Player 1's keyboard and mouse bindings (unless padOnly), then the pad
    // layout chosen by the wrapped device's name.
    void ApplyDefaultMapping(bool padOnly);
    // Removes the button's entries with the given flags (before the terminator).
    void RemoveButtonMappings(uint32_t button, bool pad, bool fixed);
    bool AddVirtualStick(uint32_t axisX, uint32_t axisY);

    uint32_t buttonCount = kInputButtonCount;
    uint32_t axisCount = kInputAxisCount;
    InputDevice* device = nullptr;  // the wrapped player device; not owned
    ButtonMapping buttonMap[kInputButtonCount][kButtonMappingSlots] = {};
    int32_t axisMap[kInputAxisCount][kAxisMappingSlots] = {};
    uint8_t inverted[kInputAxisCount] = {};
    int32_t virtualStickCount = 0;
};
