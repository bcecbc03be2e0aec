// Our layer over the window system (SDL2): one game window, its events, the
// cursor and plain message boxes. Main thread only.
//
// Headless (VEMRA_HEADLESS=1, or neither DISPLAY nor WAYLAND_DISPLAY set) the
// video driver is SDL's offscreen one (dummy when that fails, or whatever
// SDL_VIDEODRIVER names), and message boxes print to stderr and take their
// default button.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace qel {

using WindowHandle = SDL_Window*;

struct WindowRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

struct VideoMode {
    int32_t width = 0, height = 0, refreshRate = 0;  // refresh 0: unknown
};

bool IsHeadless();

// Starts the video side once; later calls return the first result.
bool InitWindowSystem();
void ShutdownWindowSystem();
// Name of the video driver in use ("x11", "offscreen", "dummy", ...), "" before init.
std::string VideoDriverName();

// The 16-byte GUIDs of the attached joysticks and game controllers, in the
// system's order; stable per kind of device. Empty when headless or when the
// joystick side cannot start.
std::vector<std::array<uint8_t, 16>> ListJoystickGuids();

int32_t DisplayCount();
bool GetDisplayRect(int32_t display, WindowRect& out);
std::vector<VideoMode> ListVideoModes(int32_t display);
bool GetDesktopVideoMode(int32_t display, VideoMode& out);

// Creates a borderless, top-most window at `rect` and keeps the screen saver
// off. With `wantOpenGL` it first asks for
// an OpenGL-capable window and falls back to a plain one; `openGL` tells
// which one it got. Null on failure.
WindowHandle CreateNativeWindow(const char* title, const WindowRect& rect, bool wantOpenGL, bool* openGL);
void DestroyNativeWindow(WindowHandle window);
void ShowNativeWindow(WindowHandle window, bool show);
// Restores a minimised window and brings it to the front with the focus.
void RaiseNativeWindow(WindowHandle window);

enum class WindowEventKind : uint8_t {
    Close,        // the user asked to close the window
    Quit,         // the application quit message (PostQuitMessage)
    KeyDown,
    KeyUp,
    SysKeyDown,   // a key pressed while Alt is held
    Char,         // one UTF-16 code unit of typed text
    MouseMove,
    ButtonDown,
    ButtonUp,
    Wheel,
    FocusGained,
    FocusLost,
    Exposed,
    PadAdded,     // a game pad arrived (at start-up too, for each one attached)
    PadRemoved,   // a game pad was unplugged
};

// Key codes of the few keys the shell looks at.
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyF4 = 0x73;
constexpr int32_t kKeyReturn = 13;
constexpr int32_t kKeyTab = 9;

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Close;
    int32_t key = 0;        // KeyDown/KeyUp/SysKeyDown: kKey* or the SDL key code
    uint16_t character = 0; // Char
    int32_t x = 0, y = 0;   // MouseMove: window pixels
    int32_t button = 0;     // 0 left, 1 right, 2 other
    float wheel = 0.0f;     // notches, positive away from the user
    int32_t pad = 0;        // PadAdded/PadRemoved: the pad index, 0..kMaxWindowPads-1
};
// Pads beyond this many are not reported.
constexpr int32_t kMaxWindowPads = 4;

// Takes the next queued event; false when the queue is empty.
bool PollWindowEvent(WindowEvent& out);
// Queues a Quit event.
void PostQuitEvent();
// Queues any event behind those already taken from the window system (tests
// and scripted input drive the game this way).
void QueueWindowEvent(const WindowEvent& event);

void SetCursorClip(WindowHandle window, bool clipped);
void SetCursorVisible(bool visible);
void WarpCursor(WindowHandle window, int32_t x, int32_t y);

enum class MessageBoxKind : uint8_t { Warning, Error };
// Shows a modal message box with one OK button. Headless, or when no box can
// be shown, prints "caption: text" to stderr.
void ShowMessageBox(const char* caption, const char* text, MessageBoxKind kind, WindowHandle parent);
// Shows a box with several buttons; returns the index of the chosen one, -1
// when the box was closed without a choice. Headless it prints and returns
// `defaultButton`.
int32_t ShowChoiceBox(const char* caption, const char* text, const std::vector<std::string>& buttons,
                      int32_t defaultButton, WindowHandle parent);

}  // namespace qel
