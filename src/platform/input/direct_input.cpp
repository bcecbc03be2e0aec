/*
 * Turns SDL's keyboard, mouse and joystick state into device objects that are read by polling. A
 * device needs a data format before Acquire, and Acquire before Poll; Poll compares SDL's current
 * state with what was last seen and passes the differences to the Feed methods, which update the
 * state arrays and queue a change record. GetDeviceState then copies the arrays and GetDeviceData
 * drains the queue. The file-level flags and the extra object list are test hooks, while the wheel
 * total is gathered by an SDL event watch between polls. The later functions list devices, create
 * them and number the Xbox-kind controllers.
 */
#include "platform/input/direct_input.h"

#include "platform/input/sdl_joysticks.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qel {

namespace {

// Builds a fixed identifier: byte 0 is the group (1 for object types, 2 for the system devices),
// byte 1 the member, bytes 2 to 7 stay zero and bytes 8 to 15 hold the mark. The tag and kind pair
// must stay unique, because GUIDs are compared over all 16 bytes and CreateDevice chooses the
// device by that comparison.
constexpr DiGuid MakeGuid(uint8_t tag, uint8_t kind) {
    DiGuid g;
    g.bytes[0] = tag;
    g.bytes[1] = kind;
    const char* mark = "vemra-in";
    for (int i = 0; i < 8; ++i) g.bytes[8 + i] = static_cast<uint8_t>(mark[i]);
    return g;
}

// These hooks keep their value until set again. The create and enumerate flags are read at each
// call, while the cooperative-level flags and the extra objects are copied into a device when it
// is constructed.
bool g_failCreate = false;
bool g_failEnum = false;
bool g_failNonExclusive = false;
bool g_failExclusive = false;
std::vector<DiObjectInstance> g_extraObjects;
int32_t g_wheel = 0;  // wheel notches (x 120) gathered from SDL events since the last mouse poll
bool g_watching = false;

// Unset, empty and exactly "0" mean a normal run; any other value, even "false", counts as
// headless.
bool HeadlessRun() {
    const char* headless = std::getenv("VEMRA_HEADLESS");
    return headless != nullptr && headless[0] != '\0' && std::strcmp(headless, "0") != 0;
}

// SDL side: only with a display; headless the devices report nothing.
bool SdlBacked() { return !HeadlessRun() && SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Adds up notches because several wheel events can arrive between two polls: two up and one down
// give 240 - 120 = 120. SDL ignores the return value of an event watch.
int SDLCALL WatchWheel(void*, SDL_Event* e) {
    if (e->type == SDL_MOUSEWHEEL) g_wheel += e->wheel.y * 120;
    return 0;
}

// One key in both numberings. The code serves as the index into the 256-byte key state and as the
// offset of a buffered change.
struct ScanPair {
    SDL_Scancode sdl;
    uint8_t code;
};

// SDL scancodes and the PC scan codes they report as.
const ScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

// Indexed by button number; button i sits at byte 12 + i of the mouse state.
const char* const kMouseButtonNames[8] = {"Left Button", "Right Button", "Middle Button", "Button 3",
                                          "Button 4",    "Button 5",     "Button 6",      "Button 7"};

}  // namespace

// MakeGuid is constexpr, so these constants are ready before any dynamic initializer runs.
const DiGuid kDiGuidXAxis = MakeGuid(1, 0);
const DiGuid kDiGuidYAxis = MakeGuid(1, 1);
const DiGuid kDiGuidZAxis = MakeGuid(1, 2);
const DiGuid kDiGuidKey = MakeGuid(1, 3);
const DiGuid kDiGuidButton = MakeGuid(1, 4);
const DiGuid kDiGuidRxAxis = MakeGuid(1, 5);
const DiGuid kDiGuidRyAxis = MakeGuid(1, 6);
const DiGuid kDiGuidRzAxis = MakeGuid(1, 7);
const DiGuid kDiGuidSlider = MakeGuid(1, 8);
const DiGuid kDiGuidPov = MakeGuid(1, 9);
const DiGuid kDiGuidSysKeyboard = MakeGuid(2, 0);
const DiGuid kDiGuidSysMouse = MakeGuid(2, 1);

// No table entry has code 0, so 0 can stand for "no scan code". SDL_SCANCODE_RETURN, for example,
// gives 0x1C.
uint8_t DiScanCodeFromSdl(int32_t sdlScanCode) {
    for (const ScanPair& p : kScanPairs) {
        if (p.sdl == sdlScanCode) return p.code;
    }
    return 0;
}

// Copies the hook values, so changing a hook later leaves existing devices as they are.
DiDevice::DiDevice(uint32_t type)
    : m_type(type), m_failNonExclusive(g_failNonExclusive), m_failExclusive(g_failExclusive), m_extraObjects(g_extraObjects) {
    // One watch serves the whole process: a second registration would count each notch twice.
    if (m_type == kDiTypeMouse && !g_watching) {
        SDL_AddEventWatch(&WatchWheel, nullptr);
        g_watching = true;
    }
}

// The wheel watch stays registered; it touches only the file-level total and no device, so it may
// outlive this one.
DiDevice::~DiDevice() { ReleaseJoystick(); }

int32_t DiDevice::SetDataFormat(DiDataFormat format) {
    // Comparing two truths rejects both mismatches at once: the keyboard format on another device,
    // and another format on a keyboard. The joystick test below works the same way, which leaves
    // Mouse2 or None for a mouse.
    if ((format == DiDataFormat::Keyboard) != (m_type == kDiTypeKeyboard)) return kDiErrInvalidParam;
    const bool joystick = m_type == kDiTypeJoystick || m_type == kDiTypeGamepad;
    if ((format == DiDataFormat::Joystick) != joystick) return kDiErrInvalidParam;
    m_format = format;
    return kDiOk;
}

// Shrinking drops the oldest changes first: going from five queued to a size of 3 discards two. A
// size of 0 empties the queue and turns buffering off, after which GetDeviceData fails.
int32_t DiDevice::SetBufferSize(uint32_t items) {
    m_bufferSize = items;
    while (m_buffer.size() > m_bufferSize) m_buffer.pop_front();
    return kDiOk;
}

// Neither the window nor the level is stored; the call only answers success or the hooked failure.
// When both level bits are given, the exclusive one decides.
int32_t DiDevice::SetCooperativeLevel(void*, uint32_t flags) {
    if ((flags & kDiExclusive) != 0) return m_failExclusive ? kDiErrFail : kDiOk;
    return m_failNonExclusive ? kDiErrFail : kDiOk;
}


// The device's own objects come first and the extra ones after them; an error from the first step
// means that no extras are listed.
int32_t DiDevice::EnumObjects(const std::function<bool(const DiObjectInstance&)>& fn, uint32_t kinds) {
    const int32_t hr = EnumOwnObjects(fn, kinds);
    if (hr != kDiOk) return hr;
    for (const DiObjectInstance& o : m_extraObjects) {
        if ((o.kind & kinds) != 0 && !fn(o)) break;
    }
    return kDiOk;
}

int32_t DiDevice::EnumOwnObjects(const std::function<bool(const DiObjectInstance&)>& fn, uint32_t kinds) {
    if (m_type == kDiTypeKeyboard) {
        if ((kinds & kDiObjButton) == 0) return kDiOk;
        // Sorts a copy by code, so the listing keeps its offset order however the table is
        // arranged.
        std::vector<ScanPair> keys(std::begin(kScanPairs), std::end(kScanPairs));
        std::sort(keys.begin(), keys.end(), [](const ScanPair& a, const ScanPair& b) { return a.code < b.code; });
        for (const ScanPair& p : keys) {
            DiObjectInstance o;
            o.type = kDiGuidKey;
            o.offset = p.code;
            o.kind = kDiObjButton;
            o.name = SDL_GetScancodeName(p.sdl);
            if (!fn(o)) break;
        }
        return kDiOk;
    }
    if (m_type == kDiTypeJoystick || m_type == kDiTypeGamepad) return EnumJoystickObjects(fn, kinds);
    if (m_type == kDiTypeMouse) {
        const DiGuid* axes[3] = {&kDiGuidXAxis, &kDiGuidYAxis, &kDiGuidZAxis};
        const char* axisNames[3] = {"X-axis", "Y-axis", "Wheel"};
        if ((kinds & kDiObjAxis) != 0) {
            for (int i = 0; i < 3; ++i) {
                // Offsets 0, 4 and 8 match the three int32 axes at the start of the mouse state,
                // and the buttons follow from byte 12.
                if (!fn(DiObjectInstance{*axes[i], static_cast<uint32_t>(4 * i), kDiObjAxis, axisNames[i]})) return kDiOk;
            }
        }
        if ((kinds & kDiObjButton) != 0) {
            for (int i = 0; i < 8; ++i) {
                if (!fn(DiObjectInstance{kDiGuidButton, static_cast<uint32_t>(12 + i), kDiObjButton, kMouseButtonNames[i]}))
                    return kDiOk;
            }
        }
        return kDiOk;
    }
    return kDiErrFail;
}

// Acquiring an already acquired device succeeds and changes nothing. Only a real transition clears
// the lost mark and takes a new starting state.
int32_t DiDevice::Acquire() {
    if (m_format == DiDataFormat::None) return kDiErrInvalidParam;
    if (m_failAcquire != kDiOk) {
        const int32_t hr = m_failAcquire;
        // The injected failure is used up here, so the following Acquire proceeds normally.
        m_failAcquire = kDiOk;
        return hr;
    }
    if (m_format == DiDataFormat::Joystick) {
        if (m_joystick == nullptr) return kDiErrFail;
        if (!m_acquired) {
            // The state is what the joystick shows now; changes buffer from here.
            m_acquired = true;
            m_lost = false;
            ReadJoystick(m_joyState.data());
        }
        return kDiOk;
    }
    if (!m_acquired) {
        m_acquired = true;
        m_lost = false;
        if (SdlBacked()) {
            // The state is what the hardware shows now; changes are buffered
            // from here, and relative motion counts from here.
            if (m_type == kDiTypeKeyboard) {
                int n = 0;
                const Uint8* state = SDL_GetKeyboardState(&n);
                for (const ScanPair& p : kScanPairs) {
                    const bool down = p.sdl < n && state[p.sdl] != 0;
                    // Both arrays are written directly rather than through FeedKey, so a key
                    // already held shows in the state but queues no change; Refresh then reports
                    // its release.
                    m_sdlKeys[p.sdl] = down ? 1 : 0;
                    m_keys[p.code] = down ? 0x80 : 0;
                }
            } else if (m_type == kDiTypeMouse) {
                int dx = 0, dy = 0;
                // The values are thrown away: the call is made to reset SDL's relative counter, so
                // motion from before the acquisition is not reported.
                SDL_GetRelativeMouseState(&dx, &dy);
                g_wheel = 0;
            }
        }
    }
    return kDiOk;
}

// Leaves the queue and the lost mark alone, so a device that had lost its input keeps answering
// kDiErrInputLost until Acquire succeeds.
int32_t DiDevice::Unacquire() {
    m_acquired = false;
    return kDiOk;
}

void DiDevice::LoseAcquisition() {
    // Marks the loss only if the device was held; one that was never acquired goes on reporting
    // kDiErrNotAcquired.
    if (m_acquired) m_lost = true;
    m_acquired = false;
}

// Works from SDL's state snapshots, which move on only when events are pumped. Nothing is pumped
// here, so the program's event loop has to run between polls.
void DiDevice::Refresh() {
    if (m_format == DiDataFormat::Joystick) {
        RefreshJoystick();
        return;
    }
    if (!SdlBacked()) return;
    const uint32_t now = SDL_GetTicks();
    if (m_type == kDiTypeKeyboard) {
        int n = 0;
        const Uint8* state = SDL_GetKeyboardState(&n);
        for (const ScanPair& p : kScanPairs) {
            if (p.sdl >= n || static_cast<size_t>(p.sdl) >= m_sdlKeys.size()) continue;
            const uint8_t down = state[p.sdl] != 0 ? 1 : 0;
            if (down != m_sdlKeys[p.sdl]) {
                m_sdlKeys[p.sdl] = down;
                FeedKey(p.code, down != 0, now);
            }
        }
    } else if (m_type == kDiTypeMouse) {
        int dx = 0, dy = 0;
        SDL_GetRelativeMouseState(&dx, &dy);
        FeedMouseMove(dx, dy, g_wheel);
        // Cleared once delivered, or the next poll would report the same notches again.
        g_wheel = 0;
        const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
        // SDL numbers left, middle, right; the mouse format has left, right, middle.
        const int order[5] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
        for (int i = 0; i < 5; ++i) {
            // Pressing the right button, for example, sets SDL's bit 0x4; it is found at i = 1 and
            // queues a change at offset 13 with data 0x80.
            const uint32_t bit = SDL_BUTTON(order[i]);
            if ((buttons & bit) != (m_sdlButtons & bit)) FeedMouseButton(i, (buttons & bit) != 0, now);
        }
        m_sdlButtons = buttons;
    }
}

int32_t DiDevice::Poll() {
    if (SdlBacked() && m_format != DiDataFormat::Joystick) {
        // A foreground device loses its acquisition when the window loses the focus.
        const bool focus = SDL_GetKeyboardFocus() != nullptr;
        // Only the step from focused to unfocused counts, so a device acquired before the window
        // first gains focus is kept. This runs before the checks below so that the same Poll
        // reports the loss; regaining focus does not reacquire the device.
        if (m_hadFocus && !focus) LoseAcquisition();
        m_hadFocus = focus;
    }
    if (m_lost) return kDiErrInputLost;
    if (!m_acquired) return kDiErrNotAcquired;
    Refresh();
    return kDiOk;
}

int32_t DiDevice::GetDeviceState(uint32_t size, void* out) {
    if (m_lost) return kDiErrInputLost;
    if (!m_acquired) return kDiErrNotAcquired;
    if (out == nullptr) return kDiErrInvalidParam;
    if (m_format == DiDataFormat::Keyboard) {
        if (size != kDiKeyboardStateSize) return kDiErrInvalidParam;
        std::memcpy(out, m_keys.data(), kDiKeyboardStateSize);
        return kDiOk;
    }
    if (m_format == DiDataFormat::Joystick) {
        if (size != kDiJoystickStateSize) return kDiErrInvalidParam;
        std::memcpy(out, m_joyState.data(), kDiJoystickStateSize);
        return kDiOk;
    }
    if (m_format == DiDataFormat::Mouse2) {
        if (size != kDiMouse2StateSize) return kDiErrInvalidParam;
        auto* bytes = static_cast<uint8_t*>(out);
        std::memcpy(bytes, m_axes, sizeof m_axes);
        std::memcpy(bytes + 12, m_buttons, sizeof m_buttons);
        // Movement is relative to the last read, so reading consumes it: moves of 3 and 4 read as
        // 7, and an immediate second read gives 0. Button bytes stay, as they describe what is
        // held.
        std::fill(std::begin(m_axes), std::end(m_axes), 0);
        return kDiOk;
    }
    return kDiErrInvalidParam;
}

// On entry *count is the room in `out`, on return the number removed. With a null `out` the
// changes are still removed and counted, which lets a caller flush the queue.
int32_t DiDevice::GetDeviceData(DiDeviceObjectData* out, uint32_t* count) {
    if (count == nullptr) return kDiErrInvalidParam;
    if (m_lost) return kDiErrInputLost;
    if (!m_acquired) return kDiErrNotAcquired;
    if (m_bufferSize == 0) return kDiErrFail;
    uint32_t taken = 0;
    while (taken < *count && !m_buffer.empty()) {
        if (out != nullptr) out[taken] = m_buffer.front();
        m_buffer.pop_front();
        ++taken;
    }
    *count = taken;
    return kDiOk;
}

void DiDevice::PushChange(uint32_t offset, uint32_t data, uint32_t time) {
    if (m_bufferSize == 0) return;
    // A full queue gives up its oldest entry. With a size of 2, changes numbered 0, 1 and 2 leave
    // 1 and 2, so the first sequence number read shows that something was dropped.
    if (m_buffer.size() >= m_bufferSize) m_buffer.pop_front();
    m_buffer.push_back(DiDeviceObjectData{offset, data, time, m_sequence++});
}

void DiDevice::FeedKey(uint8_t scanCode, bool down, uint32_t time) {
    if (!m_acquired || m_type != kDiTypeKeyboard) return;
    const uint8_t value = down ? 0x80 : 0;
    // A repeated report of the same state is ignored, so each queued change is a real press or
    // release.
    if (m_keys[scanCode] == value) return;
    m_keys[scanCode] = value;
    PushChange(scanCode, value, time);
}

void DiDevice::FeedMouseMove(int32_t dx, int32_t dy, int32_t wheel) {
    if (!m_acquired || m_type != kDiTypeMouse) return;
    const int32_t d[3] = {dx, dy, wheel};
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) continue;
        m_axes[i] += d[i];
        // Each moved axis queues its own record. A negative step is stored as its unsigned bit
        // pattern, -3 as 0xFFFFFFFD, and the reader casts it back to int32.
        PushChange(static_cast<uint32_t>(4 * i), static_cast<uint32_t>(d[i]), SDL_GetTicks());
    }
}

void DiDevice::FeedMouseButton(int32_t button, bool down, uint32_t time) {
    // The range check protects the eight-byte button array, since the number comes from the
    // caller.
    if (!m_acquired || m_type != kDiTypeMouse || button < 0 || button >= 8) return;
    const uint8_t value = down ? 0x80 : 0;
    if (m_buttons[button] == value) return;
    m_buttons[button] = value;
    PushChange(static_cast<uint32_t>(12 + button), value, time);
}

namespace {

bool IsXboxKind(int index) {
    const SDL_GameControllerType t = SDL_GameControllerTypeForIndex(index);
    if (t == SDL_CONTROLLER_TYPE_XBOX360 || t == SDL_CONTROLLER_TYPE_XBOXONE) return true;
    // A virtual controller has no Xbox type of its own, so its vendor id decides; this lets an
    // attached virtual joystick act as one.
    return t == SDL_CONTROLLER_TYPE_VIRTUAL && SDL_JoystickGetDeviceVendor(index) == 0x045e;
}

DiGuid ProductGuid(int index) {
    DiGuid g;
    // Product id in the high half, vendor id in the low half, written lowest byte first: product
    // 0x1234 with vendor 0xABCD gives the bytes CD AB 34 12. Bytes 4 to 9 stay zero.
    const uint32_t word = static_cast<uint32_t>(SDL_JoystickGetDeviceProduct(index)) << 16 |
                          static_cast<uint32_t>(SDL_JoystickGetDeviceVendor(index));
    for (int i = 0; i < 4; ++i) g.bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    const char* mark = "PIDVID";
    for (int i = 0; i < 6; ++i) g.bytes[10 + i] = static_cast<uint8_t>(mark[i]);
    return g;
}

}  // namespace

bool JoysticksReady() { return SDL_WasInit(SDL_INIT_JOYSTICK) != 0; }

// In a headless run real hardware is hidden and only virtual joysticks count, which keeps such
// runs independent of the machine.
bool JoystickListed(int index) { return !HeadlessRun() || SDL_JoystickIsVirtual(index) == SDL_TRUE; }

DiDeviceInstance JoystickInstance(int index) {
    DiDeviceInstance d;
    const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
    std::memcpy(d.instance.bytes, guid.data, 16);
    d.product = ProductGuid(index);
    d.type = SDL_IsGameController(index) ? kDiTypeGamepad : kDiTypeJoystick;
    const char* name = SDL_JoystickNameForIndex(index);
    // SDL may return null for the name, and a std::string cannot be assigned from null.
    d.instanceName = d.productName = name != nullptr ? name : "";
    return d;
}

bool IsXInputKind(int index) { return IsXboxKind(index); }

// SDL counts subsystem starts, so each successful load needs one unload. Starting the controller
// side also starts the joystick subsystem, which makes JoysticksReady true.
bool XInputLoadLibrary() { return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0; }
void XInputUnloadLibrary() {
    // Open controllers must be closed while their subsystem is still running.
    XInputCloseControllers();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// User numbers count only listed Xbox-kind controllers. With another joystick at index 0 and Xbox
// kinds at 1 and 2, user 1 is index 2; detaching a controller moves the later ones down.
bool XInputUserConnected(uint32_t user) {
    if (!JoysticksReady() || user > 3) return false;
    uint32_t seen = 0;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!JoystickListed(i) || !IsXboxKind(i)) continue;
        if (seen++ == user) return true;
    }
    return false;
}

bool DiIsXInputProduct(const DiGuid& product) {
    if (!JoysticksReady()) return false;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (JoystickListed(i) && IsXboxKind(i) && ProductGuid(i) == product) return true;
    }
    return false;
}

// Order is mouse, keyboard, then joysticks. A callback that stops the listing still yields kDiOk,
// and so does a joystick subsystem that is not running: the listing then simply has no joysticks.
int32_t DirectInput::EnumDevices(uint32_t type, const std::function<bool(const DiDeviceInstance&)>& fn) {
    if (g_failEnum) return kDiErrFail;
    if (type == 0 || type == kDiTypeMouse) {
        if (!fn(DiDeviceInstance{kDiGuidSysMouse, kDiGuidSysMouse, kDiTypeMouse, "Mouse", "Mouse"})) return kDiOk;
    }
    if (type == 0 || type == kDiTypeKeyboard) {
        if (!fn(DiDeviceInstance{kDiGuidSysKeyboard, kDiGuidSysKeyboard, kDiTypeKeyboard, "Keyboard", "Keyboard"}))
            return kDiOk;
    }
    if (!JoysticksReady()) return kDiOk;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!JoystickListed(i)) continue;
        const DiDeviceInstance d = JoystickInstance(i);
        if (type != 0 && type != d.type) continue;
        if (!fn(d)) break;
    }
    return kDiOk;
}

// The caller owns the new device. `*out` is cleared first, so it is null after a failure, and any
// GUID other than the two system ones is looked up among the joysticks.
int32_t DirectInput::CreateDevice(const DiGuid& instance, DiDevice** out) {
    if (out == nullptr) return kDiErrInvalidParam;
    *out = nullptr;
    if (instance == kDiGuidSysKeyboard) *out = new DiDevice(kDiTypeKeyboard);
    else if (instance == kDiGuidSysMouse) *out = new DiDevice(kDiTypeMouse);
    else *out = OpenJoystick(instance);
    return *out != nullptr ? kDiOk : kDiErrFail;
}

DirectInput* CreateDirectInput() {
    if (g_failCreate) return nullptr;
    return new DirectInput();
}

// The interface holds no state and devices keep no pointer to it, so deleting it leaves them
// usable; null is allowed.
void ReleaseDirectInput(DirectInput* di) { delete di; }

void DiFailCreate(bool fail) { g_failCreate = fail; }
void DiFailEnumDevices(bool fail) { g_failEnum = fail; }
void DiSetExtraObjects(const std::vector<DiObjectInstance>& objects) { g_extraObjects = objects; }
void DiFailCooperativeLevels(bool nonExclusive, bool exclusive) {
    g_failNonExclusive = nonExclusive;
    g_failExclusive = exclusive;
}

}  // namespace qel
