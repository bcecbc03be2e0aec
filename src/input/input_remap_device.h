// The remapping layer between a player's device and its InputController: every
// logical button can also be driven by up to three other source buttons, every
// logical axis by up to two other sources, and axes can be inverted. The
// defaults, the options menus and the stored settings all end up in these
// tables. Main thread only.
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

// What the remap device keeps of one control: the last value and the one
// before, with the time and source bits of the event that set them.
struct InputRecord {
    float previous = 0.0f;
    float value = 0.0f;
    uint32_t time = 0;
    uint32_t sources = 0;
};

// A stick driven by four direction buttons and a walk button (the keyboard's
// arrows or WASD), read as an axis source.
struct VirtualStick {
    float x = 0.0f, y = 0.0f;            // the stick's output
    float savedX = 0.0f, savedY = 0.0f;  // as last reported
    uint16_t right = 0, left = 0, down = 0, up = 0, walk = 0;  // logical buttons
    float magnitude = 1.0f;
    float idleTime = 1.0f / 30.0f;
    float angle = 0.0f;                  // turns, 0 to 1
    float markerX = 0.0f, markerY = 0.0f;  // ramp mode: -1, 0 or 1, the last direction pushed
};

// keyboardStickMode above this selects the linear ramp of the virtual sticks.
constexpr float kKeyboardStickRampMode = 2.0f;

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
    // Reads the wrapped device and reports every logical button (its own raw
    // value, or the largest of the sources that changed this poll) and each
    // logical axis that changed (the source of largest magnitude), at most
    // buttonCount + axisCount events and never more than max.
    int32_t PollEvents(InputEvent* out, int32_t max, bool force) override;
    uint32_t GetTime() override;
    int32_t GetButtonCount() override { return static_cast<int32_t>(buttonCount); }
    int32_t GetAxisCount() override { return static_cast<int32_t>(axisCount); }
    // Forwarded to every plain axis source of the logical axis.
    void SetStickOptions(int32_t axis, uint8_t a, uint8_t b) override;
    // True when the wrapped device calls any source of the button (its own
    // index included) a standard pad button.
    bool IsStandardPadButton(int32_t button) override;
    // The name of the first source that is named and a standard pad button,
    // else the name of the first source.
    const qel::Utf8String* GetButtonName(int32_t button) override;
    const qel::Utf8String* GetAxisName(int32_t axis) override;
    int32_t GetMotorCount() override;
    int32_t GetFeedbackKind(int32_t motor) override;
    void SetMotorStrength(int32_t motor, float strength) override;
    void ApplyVibration() override;
    uint32_t GetCapabilities() override { return device != nullptr ? device->GetCapabilities() : 0u; }

    // The button configuration screen's view of the tables: the count that
    // bounds button and control numbers, a button's mapping list (callers
    // keep the button below the count), and the name of a control as the
    // wrapped device gives it (null when it has none or no such control).
    using MappingList = ButtonMapping[kButtonMappingSlots];
    uint32_t GetControlCount() const { return buttonCount; }
    MappingList& GetMappingList(uint32_t button) { return buttonMap[button]; }
    const qel::Utf8String* GetControlInfo(uint32_t control);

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
    // With no pad present and a script running, the scripted device plays a
    // standard pad: its sticks (player device axes 8-11) reach axes 0-3 as a
    // pad's do. A source an axis already lists is not added again. Stored
    // settings loaded after the defaults call it again, since they replace
    // the axes' real sources.
    void ApplyScriptedPadSticks();
    // Removes the button's entries with the given flags (before the terminator).
    void RemoveButtonMappings(uint32_t button, bool pad, bool fixed);
    // A virtual stick whose x and y drive axisX and axisY; false when two exist.
    bool AddVirtualStick(uint32_t axisX, uint32_t axisY, uint16_t right, uint16_t left, uint16_t down, uint16_t up,
                         uint16_t walk);

    VirtualStick virtualSticks[kMaxVirtualSticks] = {};
    int32_t virtualStickCount = 0;
    float keyboardStickMode = 1.0f;
    uint32_t buttonCount = kInputButtonCount;
    uint32_t axisCount = kInputAxisCount;
    InputRecord rawButtons[kInputButtonCount] = {};
    InputRecord outButtons[kInputButtonCount] = {};
    InputRecord rawAxes[kInputAxisCount] = {};
    InputDevice* device = nullptr;  // the wrapped player device; not owned
    ButtonMapping buttonMap[kInputButtonCount][kButtonMappingSlots] = {};
    int32_t axisMap[kInputAxisCount][kAxisMappingSlots] = {};
    uint8_t inverted[kInputAxisCount] = {};

private:
    void UpdateVirtualSticks();
    void UpdateStickAngle(VirtualStick& stick, float dt);
    void UpdateStickRamp(VirtualStick& stick, float dt);
    bool Pressed(uint16_t button) const { return button < buttonCount && outButtons[button].value != 0.0f; }

    // Which output buttons changed in the current poll.
    bool m_outChanged[kInputButtonCount] = {};
};

// Starts the virtual sticks' shared stopwatch afresh: the next update counts
// no time (tests).
void InputResetVirtualStickClock();
