// The physical devices: a keyboard, a mouse or a pad, each over one device of
// the platform input layer. A device whose creation failed keeps no platform
// device and reports nothing. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "core/string/utf8_string.h"
#include "input/input_device.h"

namespace qel {
class DiDevice;
class DirectInput;
struct DiGuid;
}  // namespace qel

constexpr int32_t kSubDeviceMaxButtons = 256;
constexpr int32_t kSubDeviceMaxAxes = 16;

class PCSubInputDevice : public InputDevice {
public:
    PCSubInputDevice();
    ~PCSubInputDevice() override;
    PCSubInputDevice(const PCSubInputDevice&) = delete;
    PCSubInputDevice& operator=(const PCSubInputDevice&) = delete;

    const char* GetName() override { return nullptr; }
    bool IsXInput() override { return false; }
    void AssignPad(bool, const PadId*) override {}
    const PadId* GetAssignedPadId() override { return nullptr; }
    bool IsAvailable() override { return true; }
    uint32_t GetTime() override;
    int32_t GetButtonCount() override { return m_buttonCount; }
    int32_t GetAxisCount() override { return m_axisCount; }
    void SetStickOptions(int32_t, uint8_t, uint8_t) override {}
    // Null when unnamed or outside the device.
    const qel::Utf8String* GetButtonName(int32_t button) override;
    const qel::Utf8String* GetAxisName(int32_t axis) override;
    int32_t GetMotorCount() override { return 0; }
    int32_t GetFeedbackKind(int32_t) override { return 4; }
    void SetMotorStrength(int32_t, float) override {}
    void ApplyVibration() override {}

    // The platform device; null when creation failed.
    qel::DiDevice* PlatformDevice() { return m_device.get(); }

protected:
    void ReleasePlatformDevice();

    std::unique_ptr<qel::DiDevice> m_device;
    std::unique_ptr<qel::Utf8String> m_buttonNames[kSubDeviceMaxButtons];
    int32_t m_buttonOffsets[kSubDeviceMaxButtons];
    std::unique_ptr<qel::Utf8String> m_axisNames[kSubDeviceMaxAxes];
    int32_t m_axisOffsets[kSubDeviceMaxAxes];
    int32_t m_buttonCount = 0;
    int32_t m_axisCount = 0;
};

// The keyboard: 256 keys by scan code.
class PCKeyboardDevice : public PCSubInputDevice {
public:
    PCKeyboardDevice(qel::DirectInput* di, const qel::DiGuid& instance);
    // Buffered changes (at most 64 per poll); a full state after re-acquisition
    // or when forced.
    int32_t PollEvents(InputEvent* out, int32_t max, bool force) override;

private:
    int32_t ReadFullState(InputEvent* out, int32_t max);
    bool m_reacquired = false;
};

// The mouse: three relative axes (x, y, wheel) and up to eight buttons.
class PCMouseDevice : public PCSubInputDevice {
public:
    PCMouseDevice(qel::DirectInput* di, const qel::DiGuid& instance);
    ~PCMouseDevice() override;
    int32_t PollEvents(InputEvent* out, int32_t max, bool force) override;
};

// The factor applied to mouse movement (game option 150); starts at 1.0.
void INPUT_SetMouseSensitivity(float factor);
float INPUT_GetMouseSensitivity();
