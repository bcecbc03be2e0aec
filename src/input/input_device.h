// Every source of input is an InputDevice: a physical device, a player's
// composed device, or the remapping layer over it. Devices fill InputEvents
// that the player's InputController reads. Main thread only.
#pragma once
#include <cstdint>

namespace qel {
class Utf8String;
}

// One event of a device's queue: five 32-bit words.
struct InputEvent {
    int32_t kind;      // kInputEventButton or kInputEventAxis; readers skip others
    int32_t index;     // button or axis index in the device's index space
    uint32_t time;     // milliseconds
    float value;       // buttons 0.0 (up) to 1.0; axes -1.0 to 1.0
    uint32_t sources;  // kInputSource* bits of what produced it
};
static_assert(sizeof(InputEvent) == 20);

// The device name of a player device without a pad.
inline constexpr const char* kNoPadDeviceName = "Unknown";

inline constexpr int32_t kInputEventButton = 1;
inline constexpr int32_t kInputEventAxis = 2;

inline constexpr uint32_t kInputSourceKeyboard = 1;
inline constexpr uint32_t kInputSourcePad = 2;
inline constexpr uint32_t kInputSourceMouse = 4;

// Capability flags a device reports (GetCapabilities).
inline constexpr uint32_t kInputCapabilityAnalogSticks = 0x10;   // a pad with analogue sticks is present

// A pad's identity: 16 bytes compared bytewise (a DirectInput-style instance
// GUID, or an XInput-style user index id).
struct PadId {
    uint8_t bytes[16] = {};
    friend bool operator==(const PadId&, const PadId&) = default;
};
static_assert(sizeof(PadId) == 16);

class InputDevice {
public:
    // The device name ("Unknown" for a player device without a pad).
    virtual const char* GetName() = 0;
    virtual bool IsXInput() = 0;
    // Player devices: whether the player uses a pad and which one.
    virtual void AssignPad(bool wanted, const PadId* id) = 0;
    // Player devices: the preferred pad id, or null; physical devices: null.
    virtual const PadId* GetAssignedPadId() = 0;
    virtual bool IsAvailable() = 0;
    // Fills up to max events and returns their number. force: report every
    // control, not only the changes.
    virtual int32_t PollEvents(InputEvent* out, int32_t max, bool force) = 0;
    // Milliseconds used to stamp synthesised events.
    virtual uint32_t GetTime() = 0;
    virtual int32_t GetButtonCount() = 0;
    virtual int32_t GetAxisCount() = 0;
    virtual void SetStickOptions(int32_t axis, uint8_t a, uint8_t b) = 0;
    virtual bool IsStandardPadButton(int32_t) { return false; }
    // Null when unnamed.
    virtual const qel::Utf8String* GetButtonName(int32_t button) = 0;
    virtual const qel::Utf8String* GetAxisName(int32_t axis) = 0;
    virtual void SetButtonName(int32_t, const qel::Utf8String*) {}
    virtual void SetAxisName(int32_t, const qel::Utf8String*) {}
    virtual int32_t GetMotorCount() = 0;
    // 2: a rumble motor driven by strength; 4: a force-feedback effect or nothing.
    virtual int32_t GetFeedbackKind(int32_t motor) = 0;
    // 0.0 to 1.0, sent by ApplyVibration.
    virtual void SetMotorStrength(int32_t motor, float strength) = 0;
    virtual void ApplyVibration() = 0;
    // kInputCapability* bits of what the device has now; none by default.
    virtual uint32_t GetCapabilities() { return 0; }
    virtual ~InputDevice() = default;
};
