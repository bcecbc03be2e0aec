// A player's own device: the one the player's remap device wraps. Least form
// of the composed player devices: it keeps the player's pad choice and the
// device settings the shell stores, reports the whole index space (384 buttons,
// 36 axes) and produces no events of its own yet. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "input/input_device.h"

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

// Pad modes of a player device.
constexpr int32_t kPadModeAsSetUp = -1;  // as the input layer set it up
constexpr int32_t kPadModeNone = 0;      // switched off: reads no pad
constexpr int32_t kPadModeGuid = 1;      // reads the controller with padGuid

class PCCommonGamepadDevice : public InputDevice {
public:
    explicit PCCommonGamepadDevice(bool secondPlayer);

    const char* GetName() override { return name.c_str(); }
    bool IsXInput() override { return false; }
    // Wanted with an id: read the controller with that id (copied); otherwise
    // no pad. Then both controllers are refreshed.
    void AssignPad(bool wanted, const PadId* id) override;
    const PadId* GetAssignedPadId() override;
    // Player 1 always (keyboard and mouse); player 2 while it has a pad.
    bool IsAvailable() override;
    int32_t PollEvents(InputEvent*, int32_t, bool) override { return 0; }
    uint32_t GetTime() override;
    int32_t GetButtonCount() override;
    int32_t GetAxisCount() override;
    void SetStickOptions(int32_t, uint8_t, uint8_t) override {}
    const qel::Utf8String* GetButtonName(int32_t) override { return nullptr; }
    const qel::Utf8String* GetAxisName(int32_t) override { return nullptr; }
    int32_t GetMotorCount() override { return 0; }
    int32_t GetFeedbackKind(int32_t) override { return 4; }
    void SetMotorStrength(int32_t, float) override {}
    void ApplyVibration() override {}

    std::string name = kNoPadDeviceName;
    int32_t padMode = kPadModeAsSetUp;
    InputGuid padGuid;
    uint8_t vibration = 1;       // force feedback on
    uint8_t relativeMouse = 0;   // the combined keyboard-and-mouse device steers by relative motion
    bool player2 = false;

private:
    PadId m_padId;
};
