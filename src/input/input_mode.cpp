/*
 * Decides each update whether the player is using a pad or keyboard and mouse, and whether the
 * cursor shows. Activity is read from the first controller, then applied to flags that persist
 * between updates.
 */
#include "input/input_mode.h"

#include "input/input_controller.h"
#include "input/input_device.h"

namespace {
InputModeFlags s_flags;
PointerDeviceState s_pointer;
uint8_t s_remoteInputShared = 0;
}  // namespace

InputModeFlags& INPUT_GetModeFlags() { return s_flags; }
PointerDeviceState& INPUT_GetPointerDevice() { return s_pointer; }

void INPUT_UpdateInputModeFrom(const InputActivity& activity) {
    InputModeFlags& f = s_flags;
    const bool pointerReady = s_pointer.present && s_pointer.available != 0 && s_pointer.reset == 0;
    // Starts over in gamepad mode when the cursor is not yet enabled, or is showing without a
    // ready pointer. Keyboard activity below can still undo that in the same update.
    if (!(f.cursorEnabled && pointerReady) && (f.cursorSeen || !f.cursorEnabled)) {
        f.cursorEnabled = 1;
        f.cursorSeen = 1;
        if (s_pointer.present) s_pointer.reset = 0;
        f.gamepadMode = 1;
    }
    f.constantWord = 1;
    bool keyboard = activity.keyboardOrMouse;
    const bool pad = !keyboard && activity.pad;
    // Mouse movement counts only when no button or pad is active, so a held stick wins over a
    // nudged mouse.
    if (!keyboard && !pad) keyboard = f.mouseMoved != 0;
    // With no activity the mode stays as it was.
    if (f.gamepadMode == 0) {
        if (pad || activity.remoteInput) f.gamepadMode = 1;
    } else if (keyboard) {
        f.gamepadMode = 0;
    }
    if (f.cursorSeen) {
        if (f.gamepadMode == 1) f.cursorSeen = 0;
    } else if (f.gamepadMode == 0) {
        f.cursorSeen = f.cursorEnabled;
    }
}

bool IsRemoteInputShared() { return s_remoteInputShared != 0; }
void SetRemoteInputShared(bool shared) { s_remoteInputShared = shared ? 1 : 0; }

InputActivity INPUT_ReadActivity(const InputController* controller) {
    InputActivity activity;
    activity.remoteInput = IsRemoteInputShared();
    if (controller == nullptr) return activity;
    activity.keyboardOrMouse =
        controller->AnyButtonFromSourcesInState(kButtonHeld, kInputSourceKeyboard | kInputSourceMouse);
    if (activity.keyboardOrMouse) return activity;
    // Any nonzero value counts; no threshold is applied here.
    for (uint32_t a = 0; a < 4 && a < controller->axisCount; ++a)
        if (controller->GetAxisValue(a) != 0.0f) activity.pad = true;
    if (!activity.pad) activity.pad = controller->AnyButtonFromSourcesInState(kButtonHeld, kInputSourcePad);
    return activity;
}

void INPUT_UpdateInputMode() { INPUT_UpdateInputModeFrom(INPUT_ReadActivity(gInputControllers[0])); }
