/*
 * Answers the interface's questions about the pointer, the mouse buttons and typed characters.
 * Pointer and buttons come from the shared mouse state. Typed characters come from one installed
 * callback with two readers, and the keyboard-text switch silences the ordinary one.
 */
#include "input/ui_input.h"

#include "input/input_device.h"
#include "input/mouse_state.h"
#include "input/player_devices.h"

namespace {
uint16_t (*s_typedSource)() = nullptr;
uint8_t s_pointerShown = 0;
bool s_keyboardText = false;
}  // namespace

bool IsPointerEnabled() { return INPUT_GetMouseState().present; }

void GetPointerPositionNdc(float* x, float* y) {
    const MouseState& m = INPUT_GetMouseState();
    // Maps 0..1 to -1..1: a cursor at 0.25 gives -0.5.
    if (x != nullptr) *x = m.cursorX * 2.0f - 1.0f;
    if (y != nullptr) *y = m.cursorY * 2.0f - 1.0f;
}

uint32_t INPUT_GetMouseButtonState(int32_t button, bool clear) {
    if (button != 0 && button != 1) return 0;
    MouseState& m = INPUT_GetMouseState();
    const uint32_t bit = 1u << button;
    uint32_t state = 0;
    if (m.clicked & bit) state |= kMouseButtonClicked;
    if (m.buttons & bit) state |= kMouseButtonHeld;
    // Clears this button's click only; the other button's click and the held bits stay. A right
    // button clicked and still held returns 0xA, and 0x8 on the next read.
    if (clear) m.clicked &= ~bit;
    return state;
}

int32_t MouseWheelDelta() { return 0; }

uint16_t PopTypedCharacter() { return !s_keyboardText && s_typedSource != nullptr ? s_typedSource() : 0; }
void INPUT_SetTypedCharacterSource(uint16_t (*source)()) { s_typedSource = source; }

void KeyboardTextInput(bool on) {
    s_keyboardText = on;
    InputSetKeyboardEnabled(!on);
}
bool INPUT_IsKeyboardTextInput() { return s_keyboardText; }
uint16_t PopKeyboardTextCharacter() { return s_typedSource != nullptr ? s_typedSource() : 0; }

uint8_t& PointerShownFlag() { return s_pointerShown; }

int32_t IconMap_Action(int32_t) { return -1; }
int32_t IconMap_KeyNameBinding(int32_t) { return -1; }

bool INPUT_IsButtonValid(InputDevice* device, int32_t binding) {
    return device != nullptr && binding >= 0 && binding < device->GetButtonCount();
}
