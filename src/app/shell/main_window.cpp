/*
 * Feeds the game from the main window: once a frame PumpFrameMessages checks the pads and runs
 * PumpMessages, which drains the window events through MainWindowProc. Typed characters, mouse
 * state and wheel movement collect in file-level state that the accessors read between pumps. The
 * same loop watches the graphics device and, when the window is inactive or the device is lost,
 * can hold the game inside the pump with the sound paused. A Quit event makes PumpFrameMessages
 * return false from then on, until ResetMessagePumpState clears that.
 */
#include "app/shell/main_window.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "app/settings/registry_settings.h"
#include "app/settings/setup_dialog.h"
#include "app/shell/shell_text.h"
#include "core/fatal/fatal_error.h"
#include "input/input_devices.h"
#include "input/frame_wheel.h"
#include "input/pad_state.h"
#include "net/network_manager.h"
#include "platform/os/clock.h"
#include "platform/os/instance_lock.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "sound/sound_system.h"
#include "core/tracker/game_flow_state.h"
#include "ui/front_end_screens.h"

namespace {

CharacterRing g_ring;
MouseState g_mouse;
qel::WindowHandle g_window = nullptr;
bool g_windowOpenGL = false;
bool g_quitSeen = false;
// Whether the latest PumpMessages pass ended suspended and offline. It outlives the call, so the
// next pass can tell a lasting suspension from one that has just begun.
uint8_t g_inactive = 0;
MainWindowListener g_listener = nullptr;
int64_t g_lastPadPoll = 0;  // platform clock ticks
bool g_padsPolled = false;
uint8_t g_padConnected[4] = {};

constexpr float kMouseMax = 0.98f;

// Keeps a cursor coordinate, a fraction of the adapter's size, within 0 to 0.98.
float ClampMouse(float v) { return v > kMouseMax ? kMouseMax : (v < 0.0f ? 0.0f : v); }

void ReleaseClip() { qel::SetCursorClip(g_window, false); }

// The callers divide by these sizes, so an empty rectangle counts as failure, just like a missing
// device manager. w and h may be used only after true.
bool AdapterSize(int32_t& w, int32_t& h) {
    qel::PCDeviceManager* dm = qel::GetDeviceManager();
    qel::WindowRect rect;
    if (!dm || !dm->GetAdapterRect(GetRegistrySettings().device.adapterIndex, rect)) return false;
    w = rect.Width();
    h = rect.Height();
    return w > 0 && h > 0;
}

// Relative mode measures each move from the adapter's centre and then warps the cursor back there,
// so motion never stops at a screen edge. On a 1920x1080 adapter, x = 1152 gives dx = 192, passed
// on as 0.1 of the width. Absolute mode passes the position itself and leaves the cursor visible
// and unclipped.
void OnMouseMove(int32_t x, int32_t y) {
    if (IsRenderDeviceSuspended()) {
        ReleaseClip();
        return;
    }
    if (!g_mouse.recenterArmed) {
        // The move that re-centring caused is ignored.
        g_mouse.recenterArmed = 1;
        return;
    }
    int32_t w, h;
    if (!AdapterSize(w, h)) return;
    PCCommonGamepadDevice* device = InputGetPlayerDevice(false);
    if (device && device->relativeMouse) {
        qel::SetCursorVisible(false);
        qel::SetCursorClip(g_window, true);
        const int32_t dx = x - w / 2;
        const int32_t dy = y - h / 2;
        // Only a real offset warps the cursor and clears recenterArmed. Clearing it without a warp
        // would make the next genuine move the ignored one.
        if (dx != 0 || dy != 0) {
            MouseRelativeMotion(static_cast<float>(dx) / static_cast<float>(w), static_cast<float>(dy) / static_cast<float>(h));
            g_mouse.recenterArmed = 0;
            qel::WarpCursor(g_window, w / 2, h / 2);
        }
    } else {
        qel::SetCursorVisible(true);
        MouseAbsolutePosition(static_cast<float>(x) / static_cast<float>(w), static_cast<float>(y) / static_cast<float>(h));
        ReleaseClip();
    }
}

// A missing device manager counts as not unrestorable, so HandleLostDevice may pass null here
// after the dialog.
bool DeviceUnrestorable(const qel::PCDeviceManager* dm) {
    return dm != nullptr && (dm->State() == qel::PCDeviceManager::kStateLostNotResettable ||
                             dm->State() == qel::PCDeviceManager::kStateLostNotRestorable);
}

[[noreturn]] void EndWithLostDevice(const qel::PCDeviceManager* dm) {
    FatalError("The graphics device could not be restored: %s",
               dm != nullptr ? dm->FailureText().c_str() : "there is no device manager");
}

// Asks the user for other device settings and tries them once. The dialog edits a copy, so
// cancelling leaves the stored settings alone and posts a quit event instead. Accepted settings
// are written out before the device is tested again, so they are kept even if the program then
// ends with the fatal error.
void HandleLostDevice() {
    qel::PCDeviceManager* dm = qel::GetDeviceManager();
    // Without a display nobody can choose other settings, and the same ones
    // would only fail again, every 100 ms for ever.
    if (!SetupDialogCanAsk()) EndWithLostDevice(dm);
    qel::ShowNativeWindow(g_window, false);
    qel::ShowMessageBox(ShellText(5000), ShellText(kTextDeviceLost), qel::MessageBoxKind::Warning, g_window);
    RegistrySettings& settings = GetRegistrySettings();
    qel::PCDeviceManager::Settings record = settings.device;
    if (RunSetupDialog(record, g_window, settings.ExtendedDialog == 0)) {
        settings.device = record;
        qel::ShowNativeWindow(g_window, true);
        if (dm) dm->ResetDevice(record);
        WriteRegistrySettings();
        // The settings chosen were tried: a device that is still lost with
        // them is not asked for again.
        if (DeviceUnrestorable(dm)) EndWithLostDevice(dm);
    } else {
        qel::PostQuitEvent();
    }
}

}  // namespace

CharacterRing& GetCharacterRing() { return g_ring; }

// The free slot lies count places after start, wrapping at the ring's size. A full ring refuses
// the new character and keeps the older ones.
bool PushCharacter(uint16_t code) {
    if (g_ring.count >= kCharacterRingSize) return false;
    g_ring.codes[(g_ring.start + g_ring.count) % kCharacterRingSize] = code;
    ++g_ring.count;
    return true;
}

// Takes the oldest character first. On an empty ring it returns false and leaves code unchanged.
bool PopCharacter(uint16_t& code) {
    if (g_ring.count <= 0) return false;
    code = g_ring.codes[g_ring.start];
    g_ring.start = (g_ring.start + 1) % kCharacterRingSize;
    --g_ring.count;
    return true;
}

MouseState& GetMouseState() { return g_mouse; }

// Returns the state as it was before clearing. A press stores 10, so the first clearing read
// returns 10 and later ones 8 (10 without bit 2), until the release stores 0. Buttons other than 0
// and 1 read as 0.
int32_t GetMouseButtonState(int32_t button, bool clear) {
    if (button != 0 && button != 1) return 0;
    const int32_t state = g_mouse.buttons[button];
    if (clear) g_mouse.buttons[button] &= ~2;
    return state;
}

void MouseRelativeMotion(float dx, float dy) {
    dx *= g_mouse.sensitivity;
    dy *= g_mouse.sensitivity;
    g_mouse.x = ClampMouse(g_mouse.x + dx);
    g_mouse.y = ClampMouse(g_mouse.y + dy);
    // The test uses the scaled motion, not the change after clamping, so pushing against an edge
    // still counts: from x = 0.95 a dx of 0.1 stops at 0.98 with moved set to 1. Each call
    // overwrites the flag, so a tiny move clears it.
    g_mouse.moved = (std::fabs(dx) >= 0.01f || std::fabs(dy) >= 0.01f) ? 1 : 0;
    g_mouse.inputSeen = 1;
}

void MouseAbsolutePosition(float x, float y) {
    x = ClampMouse(x);
    y = ClampMouse(y);
    if (x != g_mouse.x || y != g_mouse.y) g_mouse.moved = 0;
    g_mouse.x = x;
    g_mouse.y = y;
    g_mouse.inputSeen = 1;
}

bool CreateMainWindow() {
    qel::PCDeviceManager* dm = qel::GetDeviceManager();
    // These 800x600 bounds serve when there is no device manager to ask for the adapter's
    // rectangle.
    qel::WindowRect rect{0, 0, 800, 600};
    if (dm) dm->GetAdapterRect(GetRegistrySettings().device.adapterIndex, rect);
    // The null graphics device never draws through OpenGL, so its window is a
    // plain one: a screenless video driver then loads no GL driver at all.
    const bool nullDevice = dm && dm->System() && std::strcmp(dm->System()->BackendName(), "null") == 0;
    g_window = qel::CreateNativeWindow(kMainWindowTitle, rect, !nullDevice, &g_windowOpenGL);
    if (!g_window) return false;
    qel::ShowNativeWindow(g_window, true);
    qel::WarpCursor(g_window, rect.Width() / 2, rect.Height() / 2);
    qel::SetCursorClip(g_window, true);
    // The listener hears of the window once it exists, and in DestroyMainWindow before it goes, so
    // GetMainWindow returns a live handle during both calls.
    if (g_listener) g_listener(true);
    return true;
}

void DestroyMainWindow() {
    if (!g_window) return;
    if (g_listener) g_listener(false);
    qel::DestroyNativeWindow(g_window);
    g_window = nullptr;
    g_windowOpenGL = false;
}

qel::WindowHandle GetMainWindow() { return g_window; }
bool MainWindowIsOpenGL() { return g_windowOpenGL; }
void SetMainWindowListener(MainWindowListener listener) { g_listener = listener; }

// Handles one event; PumpMessages ignores the result. Most cases only record state for later
// readers, and focus changes go to the device manager, whose state IsRenderDeviceSuspended then
// reports.
bool MainWindowProc(const qel::WindowEvent& e) {
    using K = qel::WindowEventKind;
    switch (e.kind) {
        case K::Close:
            // The window stays; the main loop ends after this pass.
            SetQuitRequest(true);
            return true;
        case K::KeyUp:
            // Escape is queued on release, so holding the key down adds a single 27.
            if (e.key == qel::kKeyEscape) PushCharacter(27);
            return false;
        case K::Char:
            PushCharacter(e.character);
            return false;
        case K::SysKeyDown:
            // Alt with any key but F4 is the game's; Alt+F4 closes the window.
            if (e.key == qel::kKeyF4) {
                SetQuitRequest(true);
                return true;
            }
            return true;
        case K::MouseMove:
            OnMouseMove(e.x, e.y);
            return false;
        case K::ButtonDown:
        case K::ButtonUp:
            if (e.button == 0 || e.button == 1) g_mouse.buttons[e.button] = e.kind == K::ButtonDown ? 10 : 0;
            return false;
        case K::Wheel:
            g_mouse.wheelTotal += e.wheel;
            g_mouse.wheelAccumulator += e.wheel;
            return false;
        case K::PadAdded:
        case K::PadRemoved:
            // The pause check sees an unplugged pad through its activity.
            INPUT_SetPadActive(e.pad, e.kind == K::PadAdded);
            return false;
        case K::FocusGained:
        case K::FocusLost:
            if (qel::PCDeviceManager* dm = qel::GetDeviceManager()) dm->SetWindowActive(e.kind == K::FocusGained);
            return false;
        default:
            return false;
    }
}

// Besides answering, this frees the cursor whenever the device is not running, so the user can
// leave the window. Without a device manager nothing counts as suspended.
bool IsRenderDeviceSuspended() {
    qel::PCDeviceManager* dm = qel::GetDeviceManager();
    if (!dm || dm->State() == qel::PCDeviceManager::kStateRunning) return false;
    ReleaseClip();
    return true;
}

// Returns 1 only for a Quit event; a quit request alone returns 0. The first suspended pass merely
// sets g_inactive and returns, so one more frame runs. The next call finds it already set and,
// with DontSleepOnFocusLoss at 0, loops here every 100 ms until the device runs again or a quit
// arrives. An online session or a join in progress, sampled once on entry, prevents the hold.
int PumpMessages() {
    NetworkManagerPC* net = GetNetworkManager();
    const bool online = net && (net->IsInOnlineSession() || net->IsJoiningSession());
    const RegistrySettings& settings = GetRegistrySettings();
    bool pausedHere = false;
    int result = 0;
    for (;;) {
        qel::PCDeviceManager* dm = qel::GetDeviceManager();
        // Not while the submission job draws or presents: it owns the device then.
        qel::PCRenderDevice* device = qel::GetPCRenderDevice();
        if (dm && !(device && (device->inPresent.load() || device->JobPending()))) dm->CheckDevice();
        bool suspended = IsRenderDeviceSuspended();
        // With this setting on, the loop below doesn't hold, so this sleep is what slows a
        // suspended offline game to at most about ten passes a second.
        if (!online && suspended && settings.DontSleepOnFocusLoss)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (qel::ConsumeRaiseRequest()) qel::RaiseNativeWindow(g_window);

        qel::WindowEvent e;
        bool quit = false;
        while (qel::PollWindowEvent(e)) {
            if (e.kind == qel::WindowEventKind::Quit) {
                quit = true;
                break;
            }
            MainWindowProc(e);
        }
        if (quit) {
            result = 1;
            break;
        }
        // A quit request ends the hold of an inactive window or a lost device
        // too: the pass goes on to the main loop's test.
        if (IsQuitRequested()) break;

        suspended = IsRenderDeviceSuspended();
        const uint8_t previous = g_inactive;
        g_inactive = (suspended && !online) ? 1 : 0;
        if (previous) {
            if (!g_inactive) break;
            if (settings.DontSleepOnFocusLoss == 0) {
                // Sound that was already paused is left out of pausedHere, so the resume at the
                // end undoes only this function's own pause.
                if (!pausedHere && !SOUND_IsAllPaused()) {
                    SOUND_PauseAll();
                    pausedHere = true;
                }
                SOUND_UpdateWhileInactive(0);
                dm = qel::GetDeviceManager();
                if (DeviceUnrestorable(dm)) HandleLostDevice();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (!(g_inactive && previous && settings.DontSleepOnFocusLoss == 0)) break;
    }
    // Also on the quit path: the output must not stay paused.
    if (pausedHere) SOUND_ResumeAll();
    return result;
}

// Polls at most twice a second, the first time at once, and returns true when any of the four pads
// changed. All start as unconnected, so a pad plugged in from the beginning is reported by the
// first poll.
bool PollPadConnections() {
    if (!XInputAvailable()) return false;
    // On the platform clock, so a driven (headless) run polls on the same passes every time.
    const int64_t now = qel::QueryClockTicks();
    if (g_padsPolled && now - g_lastPadPoll < qel::QueryClockFrequency() / 2) return false;
    g_padsPolled = true;
    g_lastPadPoll = now;
    bool changed = false;
    for (int pad = 0; pad < 4; ++pad) {
        const uint8_t connected = XInputGetState(pad) ? 1 : 0;
        if (connected != g_padConnected[pad]) changed = true;
        g_padConnected[pad] = connected;
    }
    return changed;
}

bool PumpFrameMessages(float) {
    if (g_quitSeen) return false;
    // Devices are refreshed before the events are pumped, because mouse moves look up the player's
    // device.
    if (PollPadConnections()) RefreshPlayerDevices();
    g_mouse.wheelTotal = 0.0f;
    // wheelTotal restarts each frame, while the accumulator keeps its signed fraction: 2.5 becomes
    // 0.5 and -1.25 becomes -0.25. Partial wheel steps thus add up across frames.
    g_mouse.wheelAccumulator = std::fmod(g_mouse.wheelAccumulator, 1.0f);
    const int32_t pumped = PumpMessages();
    // The cameras read the frame's wheel through the input layer.
    INPUT_SetFrameWheelMovement(g_mouse.wheelTotal);
    if (pumped == 1) {
        g_quitSeen = true;
        return false;
    }
    return true;
}

// Clears the quit latch, the hold state and the pending input. The window, its listener and the
// pad polling state stay as they are.
void ResetMessagePumpState() {
    g_quitSeen = false;
    g_inactive = 0;
    g_ring = CharacterRing{};
    g_mouse = MouseState{};
}
