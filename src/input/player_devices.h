// A player's own device: the one the player's remap device wraps. It merges
// the physical devices the player uses into one fixed index space, so that
// bindings, names and remapping never depend on which devices exist:
//
//   buttons 0-63 remap targets (fed by nothing), 64-95 pad, 96-127 mouse,
//           128-383 keyboard (128 + scan code)
//   axes    0-7 remap targets, 8-15 pad, 16-19 mouse (x, y, wheel), 20-35 keyboard
//
// Player 1 (PCCombinationInputDevice) has the keyboard, the mouse and at most
// one pad; player 2 (PCSeparateGamepadDevice) at most one pad and nothing of
// the rest. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/string/utf8_string.h"
#include "input/input_device.h"
#include "input/sub_input_device.h"
// A game controller's instance GUID.
struct InputGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    friend bool operator==(const InputGuid&, const InputGuid&) = default;
};
static_assert(sizeof(InputGuid) == 16);
// The GUID fields of a window-system joystick GUID (16 bytes, the first three
// fields little-endian), so the text made from it stays stable per device.
InputGuid InputGuidFromBytes(const uint8_t bytes[16]);
// The same bytes as a pad id and back.
PadId PadIdFromGuid(const InputGuid& guid);
InputGuid GuidFromPadId(const PadId& id);

// Bytes 8 to 15 of an XInput pad's id.
inline constexpr uint8_t kXInputIdMark[8] = {'X', 'I', 'n', 'p', 'u', 't', 0, 0};
// The id of the XInput pad at a user index (0-3).
PadId XInputPadId(uint32_t userIndex);
bool IsXInputPadId(const PadId& id);

constexpr int32_t kPlayerButtonCount = 384;
constexpr int32_t kPlayerAxisCount = 36;
constexpr int32_t kPadButtonBase = 64, kPadButtonSlots = 32;
constexpr int32_t kMouseButtonBase = 96, kMouseButtonSlots = 32;
constexpr int32_t kKeyboardButtonBase = 128, kKeyboardButtonSlots = 256;
constexpr int32_t kPadAxisBase = 8, kPadAxisSlots = 8;
constexpr int32_t kMouseAxisBase = 16, kMouseAxisSlots = 4;
constexpr int32_t kKeyboardAxisBase = 20, kKeyboardAxisSlots = 16;

// One choice of a player's pad menu: an entry of the pad table and its
// 1-based number there.
struct PadChoice {
    int32_t entry = 0;
    int32_t number = 0;
};

class PCCommonGamepadDevice : public InputDevice {
public:
    explicit PCCommonGamepadDevice(bool secondPlayer);
    ~PCCommonGamepadDevice() override;
    PCCommonGamepadDevice(const PCCommonGamepadDevice&) = delete;
    PCCommonGamepadDevice& operator=(const PCCommonGamepadDevice&) = delete;

    // The pad's name, or "Unknown" without one.
    const char* GetName() override;
    // A pad is present and the preferred id is an XInput id.
    bool IsXInput() override;
    // Sets whether the player wants a pad and which one it prefers; drops the
    // present pad (keeping the remapping) and, when a pad is wanted, runs
    // device discovery; then rebuilds both players' pad choices.
    void AssignPad(bool wanted, const PadId* id) override;
    const PadId* GetAssignedPadId() override { return m_preferred.get(); }
    int32_t GetButtonCount() override { return kPlayerButtonCount; }
    int32_t GetAxisCount() override { return kPlayerAxisCount; }
    // Axes 8-15 go to the pad as axis - 8; others do nothing.
    void SetStickOptions(int32_t axis, uint8_t a, uint8_t b) override;
    // An override name when set, else the device owning the index answers.
    bool IsStandardPadButton(int32_t button) override;
    const qel::Utf8String* GetButtonName(int32_t button) override;
    const qel::Utf8String* GetAxisName(int32_t axis) override;
    // Keeps a copy of the name as the override; null clears it.
    void SetButtonName(int32_t button, const qel::Utf8String* name) override;
    void SetAxisName(int32_t axis, const qel::Utf8String* name) override;
    int32_t GetMotorCount() override;
    int32_t GetFeedbackKind(int32_t motor) override;
    void SetMotorStrength(int32_t motor, float strength) override;
    void ApplyVibration() override;

    // Discovery's side.
    PCSubInputDevice* Pad() { return m_pad.get(); }
    void SetPad(std::unique_ptr<PCSubInputDevice> pad) { m_pad = std::move(pad); }
    void DropPad() { m_pad.reset(); }
    bool WantsPad() const { return m_wantsPad; }
    // Replaces the preferred pad by a copy of id (null: none).
    void SetPreferredPad(const PadId* id);
    // Physical devices of player 1 (null for player 2).
    virtual PCSubInputDevice* Keyboard() { return nullptr; }
    virtual PCSubInputDevice* Mouse() { return nullptr; }
    virtual void DropKeyboardAndMouse() {}

    // A suspended device reads as the overlay makes it read: releases only,
    // until it is resumed.
    bool IsActiveAndNotSuspended() const { return active != 0 && suspended == 0; }
    void Suspend() { suspended = 1; }
    void Resume() { suspended = 0; }

    std::vector<PadChoice> padChoices;
    uint8_t active = 1;
    uint8_t suspended = 0;
    uint8_t vibration = 1;       // force feedback on
    uint8_t relativeMouse = 0;   // player 1 steers by relative mouse motion
    const bool player2;

protected:
    // The physical device that owns a button or axis index, and the index on
    // it; null when none does.
    PCSubInputDevice* ButtonOwner(int32_t button, int32_t& local);
    PCSubInputDevice* AxisOwner(int32_t axis, int32_t& local);
    // The pad's events in place: buttons + 64, axes + 8, sources 2; events
    // outside the pad's ranges are dropped. Returns the number kept.
    static int32_t PlacePadEvents(InputEvent* events, int32_t count);
    // Appends a release of every pad button and axis while room is left.
    int32_t ReleasePad(InputEvent* out, int32_t n, int32_t max, uint32_t sources);

    std::unique_ptr<PCSubInputDevice> m_pad;
    bool m_wantsPad = true;
    std::unique_ptr<PadId> m_preferred;
    std::unique_ptr<qel::Utf8String> m_buttonNames[kPlayerButtonCount];
    std::unique_ptr<qel::Utf8String> m_axisNames[kPlayerAxisCount];
};

// Player 1: keyboard, mouse and at most one pad.
class PCCombinationInputDevice : public PCCommonGamepadDevice {
public:
    PCCombinationInputDevice() : PCCommonGamepadDevice(false) {}
    bool IsAvailable() override { return true; }
    int32_t PollEvents(InputEvent* out, int32_t max, bool force) override;
    uint32_t GetTime() override;

    PCSubInputDevice* Keyboard() override { return m_keyboard.get(); }
    PCSubInputDevice* Mouse() override { return m_mouse.get(); }
    void SetKeyboard(std::unique_ptr<PCSubInputDevice> d) { m_keyboard = std::move(d); }
    void SetMouse(std::unique_ptr<PCSubInputDevice> d) { m_mouse = std::move(d); }
    void DropKeyboardAndMouse() override;

    bool usesMouse = true;
    bool mouseButtonsMuted = false;
    bool keyboardButtonsMuted = false;

private:
    std::unique_ptr<PCSubInputDevice> m_keyboard;
    std::unique_ptr<PCSubInputDevice> m_mouse;
};

// Player 2: at most one pad; unavailable without it.
class PCSeparateGamepadDevice : public PCCommonGamepadDevice {
public:
    PCSeparateGamepadDevice() : PCCommonGamepadDevice(true) {}
    bool IsAvailable() override { return m_pad != nullptr; }
    int32_t PollEvents(InputEvent* out, int32_t max, bool force) override;
    uint32_t GetTime() override;
};

// Whether the platform overlay is up (the network side installs the query;
// none: never). While it is, player devices report releases only.
void INPUT_SetOverlayQuery(bool (*active)());
// What AssignPad runs to find pads again and rebuild the players' pad
// choices (installed by the device discovery).
void INPUT_SetPadDiscovery(void (*discover)(), void (*rebuildChoices)());

// Mute switches of player 1's device. Both return the muted flag's previous
// value and set it to the opposite of `enabled`.
bool InputSetKeyboardEnabled(bool enabled);
bool InputSetMouseButtonsEnabled(bool enabled);
void InputMuteMouseButtons();
void InputUnmuteMouseButtons();
