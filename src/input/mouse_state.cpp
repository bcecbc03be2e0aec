/*
 * Gathers player 0's mouse movement and buttons into one record and passes the position on to the
 * drawn cursor. INPUT_UpdateMouseState reads the controller, and INPUT_UpdateMouseStateFrom
 * applies the values. The wheel is set by a call of its own and left alone by both.
 */
#include "input/mouse_state.h"

#include <algorithm>
#include <cmath>

#include "input/input_controller.h"
#include "input/input_devices.h"
#include "input/mouse_cursor.h"
#include "input/player_devices.h"
#include "input/scripted_input.h"
#include "input/ui_input.h"

namespace {

MouseState s_mouse;

// A NaN would pass through the clamp and stay in the summed cursor position.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

MouseState& INPUT_GetMouseState() { return s_mouse; }

void INPUT_UpdateMouseStateFrom(float deltaX, float deltaY, uint32_t buttons, bool present) {
    MouseState& m = s_mouse;
    m.present = present;
    m.deltaX = Finite(deltaX);
    m.deltaY = Finite(deltaY);
    // Must come before the next line, as it needs the old buttons: with 1 held and 3 now, bit 2 is
    // added to clicked.
    m.clicked |= buttons & ~m.buttons;
    m.buttons = buttons;
    if (m.deltaX != 0.0f || m.deltaY != 0.0f) PointerShownFlag() = 1;
    m.cursorX = std::clamp(m.cursorX + m.deltaX, 0.0f, 1.0f);
    m.cursorY = std::clamp(m.cursorY + m.deltaY, 0.0f, 1.0f);
    MouseCursorState& cursor = GetMouseCursorState();
    // Maps 0..1 to -1..1, so 0.75 becomes 0.5.
    cursor.x = m.cursorX * 2.0f - 1.0f;
    cursor.y = m.cursorY * 2.0f - 1.0f;
}

void INPUT_UpdateMouseState() {
    const InputController* controller = gInputControllers[0];
    if (controller == nullptr) {
        INPUT_UpdateMouseStateFrom(0.0f, 0.0f, 0, false);
        return;
    }
    PCCommonGamepadDevice* device = InputGetPlayerDevice(false);
    const bool present = (device != nullptr && device->Mouse() != nullptr) || INPUT_ScriptedInputNamesMouse();
    float dx = 0.0f, dy = 0.0f;
    if (controller->axisCount > static_cast<uint32_t>(kMouseAxisBase + 1)) {
        dx = controller->GetAxisValue(kMouseAxisBase);
        dy = controller->GetAxisValue(kMouseAxisBase + 1);
    }
    uint32_t buttons = 0;
    for (int32_t i = 0; i < kMouseButtonSlots; ++i) {
        const uint32_t index = static_cast<uint32_t>(kMouseButtonBase + i);
        if (index < controller->buttonCount && controller->buttons[index].value > 0.5f) buttons |= 1u << i;
    }
    INPUT_UpdateMouseStateFrom(dx, dy, buttons, present);
}

void INPUT_SetFrameWheelMovement(float notches) { s_mouse.wheel = Finite(notches); }
float INPUT_GetFrameWheelMovement() { return s_mouse.wheel; }

void INPUT_ResetMouseState() {
    s_mouse = MouseState{};
    MouseCursorState& cursor = GetMouseCursorState();
    // Only the position is reset, to the centre; shown, alpha and kind stay.
    cursor.x = cursor.y = 0.0f;
}
