// Our layer over the input hardware, shaped after the device calls the game's
// input devices make: an interface that lists and creates devices, and per
// device a data format, properties, a cooperative level, acquisition, polling,
// a buffered read of changes, a full state read and its objects with their
// data offsets. Keys are reported as their classic PC scan codes. Backed by
// SDL2's keyboard, mouse, joysticks and haptic devices; headless
// (VEMRA_HEADLESS=1) the keyboard and mouse report nothing, and only the
// joysticks a test attaches (SDL virtual joysticks) exist. Tests feed a
// device directly. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qel {

// Results.
constexpr int32_t kDiOk = 0;
constexpr int32_t kDiErrInputLost = static_cast<int32_t>(0x8007001E);
constexpr int32_t kDiErrNotAcquired = static_cast<int32_t>(0x8007000C);
constexpr int32_t kDiErrFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kDiErrInvalidParam = static_cast<int32_t>(0x80070057);
constexpr int32_t kDiErrAccessDenied = static_cast<int32_t>(0x80070005);
constexpr int32_t kDiErrUnsupported = static_cast<int32_t>(0x80004001);

// Device types (the low byte of a device instance's type).
constexpr uint32_t kDiTypeMouse = 0x12;
constexpr uint32_t kDiTypeKeyboard = 0x13;
constexpr uint32_t kDiTypeJoystick = 0x14;
constexpr uint32_t kDiTypeGamepad = 0x15;

// Cooperative levels.
constexpr uint32_t kDiExclusive = 0x1;
constexpr uint32_t kDiNonExclusive = 0x2;
constexpr uint32_t kDiForeground = 0x4;

// Object kinds for EnumObjects and DiObjectInstance::kind.
constexpr uint32_t kDiObjAxis = 0x3;      // relative or absolute axis
constexpr uint32_t kDiObjButton = 0xC;    // push or toggle button
constexpr uint32_t kDiObjPov = 0x10;      // point-of-view hat
constexpr uint32_t kDiObjAll = 0xFFFFFFFF;

struct DiGuid {
    uint8_t bytes[16] = {};
    friend bool operator==(const DiGuid&, const DiGuid&) = default;
};

// Axis type GUIDs.
extern const DiGuid kDiGuidXAxis;
extern const DiGuid kDiGuidYAxis;
extern const DiGuid kDiGuidZAxis;
extern const DiGuid kDiGuidRxAxis;
extern const DiGuid kDiGuidRyAxis;
extern const DiGuid kDiGuidRzAxis;
extern const DiGuid kDiGuidSlider;
extern const DiGuid kDiGuidPov;
extern const DiGuid kDiGuidKey;
extern const DiGuid kDiGuidButton;
// Instance GUIDs of the system keyboard and mouse.
extern const DiGuid kDiGuidSysKeyboard;
extern const DiGuid kDiGuidSysMouse;

struct DiDeviceInstance {
    DiGuid instance;
    DiGuid product;
    uint32_t type = 0;
    std::string instanceName;
    std::string productName;
};

struct DiObjectInstance {
    DiGuid type;
    uint32_t offset = 0;
    uint32_t kind = 0;  // kDiObjAxis, kDiObjButton or kDiObjPov
    std::string name;
    uint32_t id = 0;    // the object's number, for the per-object properties
};

struct DiDeviceObjectData {
    uint32_t offset = 0;
    uint32_t data = 0;
    uint32_t timeStamp = 0;
    uint32_t sequence = 0;
};

// Data formats.
enum class DiDataFormat : uint8_t { None, Keyboard, Mouse2, Joystick };
constexpr uint32_t kDiKeyboardStateSize = 256;
constexpr uint32_t kDiMouse2StateSize = 20;  // x, y, z (int32) then 8 button bytes
// The joystick state: the X, Y, Z axes and their rotations (int32 at 0 to
// 20), two sliders (24, 28), four hats (32 to 44: hundredths of a degree
// clockwise from up, 0xFFFFFFFF centred) and 32 button bytes (48 to 79).
constexpr uint32_t kDiJoystickStateSize = 80;
constexpr uint32_t kDiJoySliderOffset = 24;
constexpr uint32_t kDiJoyPovOffset = 32;
constexpr uint32_t kDiJoyButtonOffset = 48;
constexpr uint32_t kDiJoyMaxSliders = 2;
constexpr uint32_t kDiJoyMaxPovs = 4;
constexpr uint32_t kDiJoyMaxButtons = 32;
constexpr uint32_t kDiPovCentred = 0xFFFFFFFF;

// Capabilities.
constexpr uint32_t kDiCapsForceFeedback = 0x100;
struct DiCaps {
    uint32_t flags = 0;
    uint32_t axes = 0, buttons = 0, povs = 0;
};

// A constant-force effect of a joystick, over SDL haptic (or, for tests, a
// record of what was asked).
class DiEffect {
public:
    explicit DiEffect(void* haptic);
    ~DiEffect();
    DiEffect(const DiEffect&) = delete;
    DiEffect& operator=(const DiEffect&) = delete;

    int32_t Start(uint32_t iterations);
    int32_t Stop();
    // The force's Cartesian direction (x, y) and magnitude (0 to 10000);
    // starts the effect when it is not playing.
    int32_t SetParameters(int32_t dirX, int32_t dirY, int32_t magnitude);
    int32_t Unload();

    bool Playing() const { return m_playing; }
    int32_t Magnitude() const { return m_magnitude; }
    int32_t DirectionX() const { return m_dirX; }
    int32_t DirectionY() const { return m_dirY; }
    int32_t Starts() const { return m_starts; }

private:
    void* m_haptic;  // SDL_Haptic; null for the test double
    int m_effect = -1;
    bool m_playing = false;
    int32_t m_magnitude = 0, m_dirX = 0, m_dirY = 0, m_starts = 0;
};

class DiDevice {
public:
    explicit DiDevice(uint32_t type);
    ~DiDevice();
    DiDevice(const DiDevice&) = delete;
    DiDevice& operator=(const DiDevice&) = delete;

    uint32_t Type() const { return m_type; }
    int32_t SetDataFormat(DiDataFormat format);
    // Joysticks: what the listing said of the device, its capabilities, the
    // axis mode, per-axis range and dead zone (0 to 10000) by object id,
    // auto-centring, and the constant-force effect (null without force
    // feedback).
    int32_t GetDeviceInfo(DiDeviceInstance* out);
    int32_t GetCapabilities(DiCaps* out);
    int32_t SetAxisModeAbsolute();
    int32_t SetAxisRange(uint32_t objectId, int32_t min, int32_t max);
    int32_t SetDeadZone(uint32_t objectId, uint32_t deadZone);
    int32_t SetAutoCenter(bool on);
    int32_t CreateConstantForceEffect(DiEffect** out);
    // The number of changes the buffered read keeps.
    int32_t SetBufferSize(uint32_t items);
    int32_t SetCooperativeLevel(void* window, uint32_t flags);
    // Calls `fn` per object of the kinds asked for, in offset order, until it
    // returns false.
    int32_t EnumObjects(const std::function<bool(const DiObjectInstance&)>& fn, uint32_t kinds);
    int32_t Acquire();
    int32_t Unacquire();
    // Takes in what the hardware reported since the last call.
    int32_t Poll();
    // Copies the whole state; `size` must be the format's state size.
    int32_t GetDeviceState(uint32_t size, void* out);
    // Takes up to *count buffered changes, oldest first; *count gets the
    // number taken.
    int32_t GetDeviceData(DiDeviceObjectData* out, uint32_t* count);

    // Feeding (the SDL side and tests). Changes reach the state and buffer
    // only while acquired.
    void FeedKey(uint8_t scanCode, bool down, uint32_t time);
    void FeedMouseMove(int32_t dx, int32_t dy, int32_t wheel);
    void FeedMouseButton(int32_t button, bool down, uint32_t time);
    // The device loses its acquisition (the window lost the focus).
    void LoseAcquisition();
    // Tests: the next Acquire fails with `hr`.
    void FailNextAcquire(int32_t hr) { m_failAcquire = hr; }
    // Tests: a change buffered as the hardware gave it.
    void FeedRawChange(uint32_t offset, uint32_t data, uint32_t time) { PushChange(offset, data, time); }
    bool IsAcquired() const { return m_acquired; }

private:
    friend class DirectInput;
    void ReleaseJoystick();
    int32_t EnumJoystickObjects(const std::function<bool(const DiObjectInstance&)>& fn, uint32_t kinds);
    void ReadJoystick(uint8_t* state) const;
    void RefreshJoystick();
    int32_t EnumOwnObjects(const std::function<bool(const DiObjectInstance&)>& fn, uint32_t kinds);
    void PushChange(uint32_t offset, uint32_t data, uint32_t time);
    void Refresh();

    uint32_t m_type;
    DiDataFormat m_format = DiDataFormat::None;
    uint32_t m_bufferSize = 0;
    bool m_acquired = false;
    bool m_lost = false;
    bool m_failNonExclusive = false;
    bool m_failExclusive = false;
    uint32_t m_sequence = 0;
    std::array<uint8_t, kDiKeyboardStateSize> m_keys{};
    int32_t m_axes[3] = {};            // relative movement since the last state read
    uint8_t m_buttons[8] = {};
    std::deque<DiDeviceObjectData> m_buffer;
    std::vector<DiObjectInstance> m_extraObjects;
    std::array<uint8_t, 512> m_sdlKeys{};  // SDL side: the keyboard as last seen
    uint32_t m_sdlButtons = 0;
    bool m_hadFocus = false;
    int32_t m_failAcquire = kDiOk;
    // Joysticks.
    void* m_joystick = nullptr;  // SDL_Joystick
    void* m_haptic = nullptr;    // SDL_Haptic, when it plays a constant force
    DiDeviceInstance m_info;
    bool m_absolute = false;
    struct AxisRange {
        int32_t min = 0, max = 65535;
        uint32_t deadZone = 0;
    };
    std::vector<AxisRange> m_ranges;      // by SDL axis
    std::array<uint8_t, kDiJoystickStateSize> m_joyState{};
};

class DirectInput {
public:
    // (The joystick's device for an instance GUID; null when none matches.)
    static DiDevice* OpenJoystick(const DiGuid& instance);
    // Calls `fn` per attached device of the given type (0: every type) until
    // it returns false.
    int32_t EnumDevices(uint32_t type, const std::function<bool(const DiDeviceInstance&)>& fn);
    // A new device for an instance GUID the listing gave; null when unknown.
    int32_t CreateDevice(const DiGuid& instance, DiDevice** out);
};

// The interface, made once; null when the input side cannot start.
DirectInput* CreateDirectInput();
void ReleaseDirectInput(DirectInput* di);

// Test hooks: make the next CreateDirectInput fail, or EnumDevices fail.
void DiFailCreate(bool fail);
void DiFailEnumDevices(bool fail);
// Test hook: which cooperative levels fail on devices created from now on.
void DiFailCooperativeLevels(bool nonExclusive, bool exclusive);
// Test hook: objects that devices created from now on list after their own.
void DiSetExtraObjects(const std::vector<DiObjectInstance>& objects);
// Test hooks for joysticks created from now on: refuse the absolute axis
// mode; report force feedback and play it on the effect's test double.
void DiRefuseAbsoluteAxisMode(bool refuse);
void DiSetTestForceFeedback(bool on);

// The XInput side: user indices 0-3 are the attached game controllers of the
// Xbox kinds, in the window system's order. Load starts the controller side
// (false when it cannot start).
bool XInputLoadLibrary();
void XInputUnloadLibrary();
bool XInputUserConnected(uint32_t user);
// The XInput-shaped state of a controller: the button bits (d-pad up 0x0001,
// down 0x0002, left 0x0004, right 0x0008, start 0x0010, back 0x0020, stick
// clicks 0x0040 and 0x0080, shoulders 0x0100 and 0x0200, A 0x1000, B 0x2000,
// X 0x4000, Y 0x8000), the triggers 0-255 and the sticks with y up positive.
// The packet number grows whenever the state changes.
constexpr uint32_t kXInputErrNotConnected = 1167;
struct XInputGamepad {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0, rightTrigger = 0;
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
    friend bool operator==(const XInputGamepad&, const XInputGamepad&) = default;
};
struct XInputState {
    uint32_t packetNumber = 0;
    XInputGamepad gamepad;
};
// 0 when the user's controller is connected, else kXInputErrNotConnected.
uint32_t XInputGetState(uint32_t user, XInputState* out);
// The two motors' speeds (left low-frequency, right high-frequency); 0 when
// sent.
uint32_t XInputSetState(uint32_t user, uint16_t leftMotor, uint16_t rightMotor);
// Whether the user's controller has motors to drive.
bool XInputHasRumble(uint32_t user);

// Whether an attached device with this product GUID (first word the product
// id << 16 | the vendor id) is a controller of the Xbox kinds.
bool DiIsXInputProduct(const DiGuid& product);

// The scan code of an SDL scancode, 0 when it has none.
uint8_t DiScanCodeFromSdl(int32_t sdlScanCode);

}  // namespace qel
