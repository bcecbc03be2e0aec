// Which kind of device the player is using (pad or keyboard and mouse) and
// whether the cursor shows, updated at the start of every gameplay frame.
#pragma once
#include <cstdint>

struct InputModeFlags {
    uint8_t cursorEnabled = 0;
    uint8_t cursorSeen = 0;     // copied from cursorEnabled by the cursor update
    uint8_t gamepadMode = 0;    // 1: the player is using a pad
    uint8_t mouseMoved = 0;     // raised by the cursor update past its threshold
    int32_t constantWord = 0;
};
InputModeFlags& INPUT_GetModeFlags();

// The pointer device's record (absent until devices report one).
struct PointerDeviceState {
    bool present = false;
    uint8_t available = 0;
    uint8_t reset = 0;
};
PointerDeviceState& INPUT_GetPointerDevice();

// Player 0's activity this frame: a held button on a keyboard or mouse device,
// and pad activity (an axis off centre or a held pad button).
struct InputActivity {
    bool keyboardOrMouse = false;
    bool pad = false;
    bool remoteInput = false;   // the network manager's remote-input byte
};
// Updates the flags from `activity`.
void INPUT_UpdateInputModeFrom(const InputActivity& activity);
// The global byte telling that a remote player's input is shared with this
// machine (set by the network code); the input-mode update counts it as pad use.
bool IsRemoteInputShared();
void SetRemoteInputShared(bool shared);
class InputController;
// A controller's activity: a button held (or just pressed) from the keyboard or
// mouse; else any of the first four axes off centre, or a button held from a
// pad. Null: none, only the remote-input byte.
InputActivity INPUT_ReadActivity(const InputController* controller);
// Updates the flags from player 0's controller and the remote-input byte.
void INPUT_UpdateInputMode();
