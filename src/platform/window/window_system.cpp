/*
 * Wraps SDL2 behind the game's own window, event and message box calls. Events meet in one queue,
 * g_pending: PollWindowEvent empties it first and only then takes SDL events, which Translate
 * turns into ours. g_initState gates the display queries, the cursor's visibility and SDL polling,
 * so they yield nothing until InitWindowSystem, which CreateNativeWindow also calls, has
 * succeeded. The joystick side has its own life: ListJoystickGuids starts it, pad events fill and
 * free the slots of g_pads, and ShutdownWindowSystem ends both sides.
 */
#include "platform/window/window_system.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace qel {
namespace {

// Shutdown sets it back to 0, so a failed start is remembered only until then.
int g_initState = 0;  // 0 not tried, 1 up, -1 failed
// First in, first out: translated SDL events, typed text and events posted by the program share
// it, so all leave in the order they were queued.
std::deque<WindowEvent> g_pending;
// The joysticks opened as pads, by pad index: an unplugged joystick is only
// reported for one that is open, and its removal names its instance, not its
// index.
SDL_Joystick* g_pads[kMaxWindowPads] = {};

// Gives a newly attached joystick the lowest free slot. The instance id is compared first, so a
// second report of a joystick that is already open adds no second pad.
bool PadAdded(int deviceIndex, WindowEvent& out) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (SDL_Joystick* pad : g_pads) {
        if (pad != nullptr && SDL_JoystickInstanceID(pad) == id) return false;
    }
    for (int32_t slot = 0; slot < kMaxWindowPads; ++slot) {
        // Slots never shift: with pads 0 and 1 open, unplugging 0 leaves 1 in place, and the next
        // arrival becomes pad 0.
        if (g_pads[slot] != nullptr) continue;
        g_pads[slot] = SDL_JoystickOpen(deviceIndex);
        // A failed open leaves the slot null and so still free.
        if (g_pads[slot] == nullptr) return false;
        out.kind = WindowEventKind::PadAdded;
        out.pad = slot;
        return true;
    }
    // With every slot taken the joystick stays unopened, and PadRemoved will not find it later
    // either.
    return false;
}

// Frees the slot whose open joystick has this instance id. False for a joystick that never got a
// slot, so each PadRemoved event answers an earlier PadAdded.
bool PadRemoved(SDL_JoystickID id, WindowEvent& out) {
    for (int32_t slot = 0; slot < kMaxWindowPads; ++slot) {
        if (g_pads[slot] == nullptr || SDL_JoystickInstanceID(g_pads[slot]) != id) continue;
        SDL_JoystickClose(g_pads[slot]);
        g_pads[slot] = nullptr;
        out.kind = WindowEventKind::PadRemoved;
        out.pad = slot;
        return true;
    }
    return false;
}

void ClosePads() {
    // Taken by reference so that the slot itself is nulled, not a copy of the pointer.
    for (SDL_Joystick*& pad : g_pads) {
        if (pad != nullptr) SDL_JoystickClose(pad);
        pad = nullptr;
    }
}

// A variable that is set but empty counts as not set.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

bool TryVideoDriver(const char* driver) {
    // The hint has to come before the subsystem starts, because SDL picks its driver there. Null
    // leaves the choice to SDL.
    if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    return false;
}

int32_t MapKey(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_ESCAPE: return kKeyEscape;
        case SDLK_F4: return kKeyF4;
        case SDLK_RETURN: return kKeyReturn;
        case SDLK_TAB: return kKeyTab;
        default: return static_cast<int32_t>(sym);
    }
}

// Splits typed UTF-8 text into UTF-16 code units; malformed bytes are dropped.
void QueueText(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t cp = 0;
        int extra = 0;
        // The lead byte's high bits tell how many continuation bytes follow, each adding six bits.
        // C3 A9 gives cp 0x03 and extra 1, then (0x03 << 6) | 0x29 = 0xE9.
        if (*p < 0x80) cp = *p;
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
        else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
        else { ++p; continue; }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            // The offending byte is not consumed, so decoding resumes with it as a lead byte. The
            // closing zero also fails this test, so a sequence cut short cannot run past the end
            // of the text.
            if ((*p & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
        }
        // Three continuation bytes can carry values up to 0x1FFFFF, more than a surrogate pair can
        // hold.
        if (!ok || cp > 0x10FFFF) continue;
        WindowEvent e;
        e.kind = WindowEventKind::Char;
        // Above 0xFFFF one character becomes two Char events, high half first. U+1F600 leaves
        // 0xF600 after the subtraction, giving 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            e.character = static_cast<uint16_t>(0xD800 + (cp >> 10));
            g_pending.push_back(e);
            e.character = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            e.character = static_cast<uint16_t>(cp);
        }
        g_pending.push_back(e);
    }
}

// True means `out` is filled and the caller must queue it. False means there is nothing more to
// queue: the event is of no interest, or its text went straight into g_pending.
bool Translate(const SDL_Event& ev, WindowEvent& out) {
    switch (ev.type) {
        case SDL_QUIT:
            // The system asks the whole game to end: treated as a close request.
            out.kind = WindowEventKind::Close;
            return true;
        case SDL_USEREVENT:
            out.kind = WindowEventKind::Quit;
            return true;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_CLOSE: out.kind = WindowEventKind::Close; return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = WindowEventKind::FocusGained; return true;
                case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = WindowEventKind::FocusLost; return true;
                case SDL_WINDOWEVENT_EXPOSED: out.kind = WindowEventKind::Exposed; return true;
                default: return false;
            }
        case SDL_KEYDOWN:
            out.key = MapKey(ev.key.keysym.sym);
            // Alt only changes the kind of a press; a release is KeyUp with or without it.
            out.kind = (ev.key.keysym.mod & KMOD_ALT) ? WindowEventKind::SysKeyDown : WindowEventKind::KeyDown;
            return true;
        case SDL_KEYUP:
            out.key = MapKey(ev.key.keysym.sym);
            out.kind = WindowEventKind::KeyUp;
            return true;
        case SDL_TEXTINPUT:
            // One text event can yield several Char events or none, which a single `out` cannot
            // carry.
            QueueText(ev.text.text);
            return false;
        case SDL_MOUSEMOTION:
            out.kind = WindowEventKind::MouseMove;
            out.x = ev.motion.x;
            out.y = ev.motion.y;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out.kind = ev.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::ButtonDown : WindowEventKind::ButtonUp;
            // The position is not filled in here; it comes with MouseMove.
            out.button = ev.button.button == SDL_BUTTON_LEFT ? 0 : ev.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
            return true;
        case SDL_JOYDEVICEADDED:
            // SDL puts a device index in `which` for an arrival but an instance id for a removal,
            // hence the different parameters of the two helpers.
            return PadAdded(ev.jdevice.which, out);
        case SDL_JOYDEVICEREMOVED:
            return PadRemoved(ev.jdevice.which, out);
        case SDL_MOUSEWHEEL:
            out.kind = WindowEventKind::Wheel;
            // A flipped wheel reports the opposite sign, so it is negated to keep positive meaning
            // away from the user.
            out.wheel = static_cast<float>(ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y);
            return true;
        default:
            return false;
    }
}

void PrintBox(const char* caption, const char* text) {
    // Null strings are replaced because passing null to %s is undefined.
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}

}  // namespace

bool IsHeadless() {
    const char* h = std::getenv("VEMRA_HEADLESS");
    // Just the exact text "1" forces headless; any other value leaves the decision to the display
    // variables.
    if (h && std::strcmp(h, "1") == 0) return true;
    return !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
}

bool InitWindowSystem() {
    if (g_initState != 0) return g_initState > 0;
    bool up = false;
    // A driver named in the environment is tried even when headless.
    if (EnvSet("SDL_VIDEODRIVER")) {
        up = TryVideoDriver(nullptr);
    } else if (!IsHeadless()) {
        up = TryVideoDriver(nullptr);
    }
    // Reached when headless with no driver named, or when the first try failed. The dummy driver
    // is tried only if the offscreen one does not start.
    if (!up) up = TryVideoDriver("offscreen") || TryVideoDriver("dummy");
    g_initState = up ? 1 : -1;
    return up;
}

void ShutdownWindowSystem() {
    if (g_initState > 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Tested apart from g_initState, since ListJoystickGuids can start joysticks without video.
    // The pads must be closed while their subsystem is still up.
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) {
        ClosePads();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    g_initState = 0;
    // Events left over must not show up after a later start.
    g_pending.clear();
}

std::vector<std::array<uint8_t, 16>> ListJoystickGuids() {
    std::vector<std::array<uint8_t, 16>> guids;
    if (IsHeadless()) return guids;
    // SDL counts the starts of a subsystem. Starting it only when it is down keeps repeated calls
    // at one start, which the single quit in ShutdownWindowSystem balances.
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0 && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return guids;
    // Negative on error, in which case the loop does not run and the list stays empty.
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        std::array<uint8_t, 16> bytes;
        std::memcpy(bytes.data(), guid.data, bytes.size());
        guids.push_back(bytes);
    }
    return guids;
}

std::string VideoDriverName() {
    const char* name = g_initState > 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

int32_t DisplayCount() {
    if (g_initState <= 0) return 0;
    const int n = SDL_GetNumVideoDisplays();
    // SDL reports an error as a negative count; callers see it as no displays.
    return n > 0 ? n : 0;
}

bool GetDisplayRect(int32_t display, WindowRect& out) {
    SDL_Rect r;
    // DisplayCount is 0 until video is up, so this range check also turns away every early call
    // before SDL is asked.
    if (display < 0 || display >= DisplayCount() || SDL_GetDisplayBounds(display, &r) != 0) return false;
    // Right and bottom lie one past the last pixel: a 1920 x 1080 display placed at x 1920 gives
    // {1920, 0, 3840, 1080}.
    out = {r.x, r.y, r.x + r.w, r.y + r.h};
    return true;
}

std::vector<VideoMode> ListVideoModes(int32_t display) {
    std::vector<VideoMode> modes;
    if (display < 0 || display >= DisplayCount()) return modes;
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        // Some drivers without a screen (SDL's offscreen one) list a 0x0 mode: no mode at all.
        if (SDL_GetDisplayMode(display, i, &m) == 0 && m.w > 0 && m.h > 0) modes.push_back({m.w, m.h, m.refresh_rate});
    }
    return modes;
}

bool GetDesktopVideoMode(int32_t display, VideoMode& out) {
    SDL_DisplayMode m;
    if (display < 0 || display >= DisplayCount() || SDL_GetDesktopDisplayMode(display, &m) != 0) return false;
    out = {m.w, m.h, m.refresh_rate};
    return true;
}

WindowHandle CreateNativeWindow(const char* title, const WindowRect& rect, bool wantOpenGL, bool* openGL) {
    if (openGL) *openGL = false;
    if (!InitWindowSystem()) return nullptr;
    // Each side falls back on its own when zero or negative: a 0 x 300 rect makes an 800 x 300
    // window at the same position.
    const int w = rect.Width() > 0 ? rect.Width() : 800;
    const int h = rect.Height() > 0 ? rect.Height() : 600;
    const Uint32 base = SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* window = nullptr;
    if (wantOpenGL) {
        window = SDL_CreateWindow(title, rect.left, rect.top, w, h, base | SDL_WINDOW_OPENGL);
        // Set only when the first attempt succeeds, so after the fallback below the caller still
        // reads false.
        if (window && openGL) *openGL = true;
    }
    if (!window) window = SDL_CreateWindow(title, rect.left, rect.top, w, h, base);
    // The game keeps the screen awake while its window exists.
    if (window) SDL_DisableScreenSaver();
    return window;
}

void DestroyNativeWindow(WindowHandle window) {
    if (window) SDL_DestroyWindow(window);
}

void ShowNativeWindow(WindowHandle window, bool show) {
    if (!window) return;
    if (show) SDL_ShowWindow(window);
    else SDL_HideWindow(window);
}

void RaiseNativeWindow(WindowHandle window) {
    if (!window) return;
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
}

// Each translated event passes through g_pending, so a text event that made several units is
// handed out one per call. SDL events that translate to nothing are skipped until one counts or
// SDL has no more.
bool PollWindowEvent(WindowEvent& out) {
    for (;;) {
        if (!g_pending.empty()) {
            out = g_pending.front();
            g_pending.pop_front();
            return true;
        }
        // Checked after the queue, so posted events are delivered even when video never started.
        if (g_initState <= 0) return false;
        SDL_Event ev;
        if (!SDL_PollEvent(&ev)) return false;
        WindowEvent e;
        if (Translate(ev, e)) g_pending.push_back(e);
    }
}

void PostQuitEvent() {
    WindowEvent e;
    e.kind = WindowEventKind::Quit;
    // Goes behind the events already waiting, which are therefore delivered before the quit.
    g_pending.push_back(e);
}

void QueueWindowEvent(const WindowEvent& event) { g_pending.push_back(event); }

void SetCursorClip(WindowHandle window, bool clipped) {
    if (window) SDL_SetWindowGrab(window, clipped ? SDL_TRUE : SDL_FALSE);
}

void SetCursorVisible(bool visible) {
    if (g_initState > 0) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void WarpCursor(WindowHandle window, int32_t x, int32_t y) {
    if (window) SDL_WarpMouseInWindow(window, x, y);
}

void ShowMessageBox(const char* caption, const char* text, MessageBoxKind kind, WindowHandle parent) {
    if (!IsHeadless()) {
        const Uint32 flags = kind == MessageBoxKind::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
        // When SDL cannot show the box, control falls through to the printed form, so the message
        // is not lost.
        if (SDL_ShowSimpleMessageBox(flags, caption, text, parent) == 0) return;
    }
    PrintBox(caption, text);
}

int32_t ShowChoiceBox(const char* caption, const char* text, const std::vector<std::string>& buttons,
                      int32_t defaultButton, WindowHandle parent) {
    // An empty button list is handled like headless: the text is printed and defaultButton
    // returned.
    if (!IsHeadless() && !buttons.empty()) {
        std::vector<SDL_MessageBoxButtonData> data(buttons.size());
        for (size_t i = 0; i < buttons.size(); ++i) {
            // A defaultButton outside the list matches no index, and then no button answers to
            // Return.
            data[i].flags = static_cast<int32_t>(i) == defaultButton ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
            // The id is the index, so SDL's answer can be returned without a lookup.
            data[i].buttonid = static_cast<int>(i);
            // Points into the caller's strings, which outlive the call because SDL_ShowMessageBox
            // blocks until the box is closed.
            data[i].text = buttons[i].c_str();
        }
        SDL_MessageBoxData box{};
        box.flags = SDL_MESSAGEBOX_INFORMATION;
        box.window = parent;
        box.title = caption;
        box.message = text;
        box.numbuttons = static_cast<int>(data.size());
        box.buttons = data.data();
        int chosen = -1;
        if (SDL_ShowMessageBox(&box, &chosen) == 0) return chosen;  // -1: closed without a choice
    }
    PrintBox(caption, text);
    // Also the answer when SDL failed to show the box.
    return defaultButton;
}

}  // namespace qel
