// Our layer over the input hardware, shaped after the device calls the game's
// input devices make: an interface that lists and creates devices, and per
// device a data format, properties, a cooperative level, acquisition, polling,
// a buffered read of changes, a full state read and its objects with their
// data offsets. Keys are reported as their classic PC scan codes. Backed by
// SDL2's keyboard and mouse; headless (VEMRA_HEADLESS=1) the keyboard and
// mouse report nothing. Tests feed a device directly. Main thread only.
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
constexpr uint32_t kDiObjAll = 0xFFFFFFFF;

struct DiGuid {
    uint8_t bytes[16] = {};
    friend bool operator==(const DiGuid&, const DiGuid&) = default;
};

// Axis type GUIDs.
extern const DiGuid kDiGuidXAxis;
extern const DiGuid kDiGuidYAxis;
extern const DiGuid kDiGuidZAxis;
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
    uint32_t kind = 0;  // kDiObjAxis or kDiObjButton
    std::string name;
};

struct DiDeviceObjectData {
    uint32_t offset = 0;
    uint32_t data = 0;
    uint32_t timeStamp = 0;
    uint32_t sequence = 0;
};

// Data formats.
enum class DiDataFormat : uint8_t { None, Keyboard, Mouse2 };
constexpr uint32_t kDiKeyboardStateSize = 256;
constexpr uint32_t kDiMouse2StateSize = 20;  // x, y, z (int32) then 8 button bytes

class DiDevice {
public:
    explicit DiDevice(uint32_t type);
    ~DiDevice();
    DiDevice(const DiDevice&) = delete;
    DiDevice& operator=(const DiDevice&) = delete;

    uint32_t Type() const { return m_type; }
    int32_t SetDataFormat(DiDataFormat format);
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
    // Tests: a change buffered as the hardware gave it.
    void FeedRawChange(uint32_t offset, uint32_t data, uint32_t time) { PushChange(offset, data, time); }
    bool IsAcquired() const { return m_acquired; }

private:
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
};

class DirectInput {
public:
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

// The XInput side: user indices 0-3 are the attached game controllers of the
// Xbox kinds, in the window system's order. Load starts the controller side
// (false when it cannot start).
bool XInputLoadLibrary();
void XInputUnloadLibrary();
bool XInputUserConnected(uint32_t user);
// Whether an attached device with this product GUID (first word the product
// id << 16 | the vendor id) is a controller of the Xbox kinds.
bool DiIsXInputProduct(const DiGuid& product);

// The scan code of an SDL scancode, 0 when it has none.
uint8_t DiScanCodeFromSdl(int32_t sdlScanCode);

}  // namespace qel
