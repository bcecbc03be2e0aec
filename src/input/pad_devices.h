// The pads as physical devices: a DirectInput-style pad (buttons, absolute
// axes, point-of-view hats read as four buttons each, a constant-force
// effect) and an XInput-style pad at a user index (the standard layout of
// sixteen buttons and four stick axes, two rumble motors). Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "input/control_names.h"
#include "input/sub_input_device.h"

namespace qel {
class DiEffect;
struct DiDeviceObjectData;
}  // namespace qel

// The name every XInput pad reports.
inline constexpr const char* kXInputPadName = "Xbox 360 Controller";

// The user setting that keeps pads from driving force-feedback effects; the
// shell sets it from the settings before the pads are found.
void INPUT_SetForceFeedbackDisabled(bool disabled);
bool INPUT_IsForceFeedbackDisabled();

class PCGamepadDevice : public PCSubInputDevice {
public:
    // Opens the pad with this instance GUID. A pad the platform cannot open or
    // set up, or whose axes cannot be absolute, reports nothing.
    PCGamepadDevice(qel::DirectInput* di, const qel::DiGuid& instance);
    ~PCGamepadDevice() override;

    // The product GUID as text: this picks the pad's default layout.
    const char* GetName() override { return m_name.c_str(); }
    // Buffered changes; after a re-acquisition, or when forced, the whole
    // state as well.
    int32_t PollEvents(InputEvent* out, int32_t max, bool force) override;
    int32_t GetMotorCount() override { return m_effect ? 2 : 0; }
    int32_t GetFeedbackKind(int32_t) override { return m_effect ? 4 : 2; }
    void SetMotorStrength(int32_t motor, float strength) override;
    // One force of the square root of the summed strengths (at most 1).
    void ApplyVibration() override;

    int32_t HatCount() const { return m_hatCount; }
    qel::DiEffect* Effect() { return m_effect.get(); }

private:
    void Enumerate();
    int32_t BufferedRead(InputEvent* out, int32_t max);
    int32_t FullStateRead(InputEvent* out, int32_t max);
    void ReleaseAll();

    float m_strength[2] = {0.0f, 0.0f};
    std::unique_ptr<qel::DiEffect> m_effect;
    bool m_effectStarted = false;
    bool m_fullPoll = false;
    int32_t m_hatCount = 0;
    int32_t m_hatOffsets[4] = {-1, -1, -1, -1};
    std::unique_ptr<qel::Utf8String> m_hatNames[4];
    int32_t m_padButtons = 0;  // buttons before the hats' four each
    std::string m_name;
};

// XInput pads: the stick dead zone and the rescale past it.
constexpr int32_t kXInputStickDeadZone = 10496;
constexpr float kXInputStickRescale = 1.4712643623f;

class PCXInputDevice : public PCSubInputDevice {
public:
    explicit PCXInputDevice(uint32_t userIndex);
    ~PCXInputDevice() override;

    const char* GetName() override { return kXInputPadName; }
    bool IsXInput() override { return true; }
    bool IsStandardPadButton(int32_t) override { return true; }
    // When the pad's packet changed (or forced): all 16 buttons and 4 axes.
    int32_t PollEvents(InputEvent* out, int32_t max, bool force) override;
    // Axes 0-3: the dead-zone and rescale flags of stick axis / 2.
    void SetStickOptions(int32_t axis, uint8_t deadZone, uint8_t rescale) override;
    // Two motors, none when the pad cannot rumble.
    int32_t GetMotorCount() override;
    int32_t GetFeedbackKind(int32_t) override { return 2; }
    void SetMotorStrength(int32_t motor, float strength) override;
    void ApplyVibration() override;
    uint32_t UserIndex() const { return m_userIndex; }

private:
    uint32_t m_lastPacket = 0;
    uint32_t m_userIndex;
    float m_strength[2] = {0.0f, 0.0f};
    uint8_t m_deadZone[2] = {1, 1};
    uint8_t m_rescale[2] = {0, 1};
};

// The shaping of one stick (raw signed 16-bit x and y in place).
void ShapeXInputStick(int32_t& x, int32_t& y, bool deadZone, bool rescale);
