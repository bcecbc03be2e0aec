// The mouse as gameplay reads it: whether player 1 has one, the cursor on
// the screen (0..1 across and down, starting at the centre), this frame's
// movement (the device's motion with the mouse sensitivity applied) and the
// buttons held. Updated once per gameplay frame from player 1's controller:
// its mouse axes (16 across, 17 down) and buttons (96 on), so a scripted
// input line naming "axis16" or "button97" moves and presses it as the real
// mouse does, and such a script counts as a mouse being present. Main thread
// only.
#pragma once
#include <cstdint>

#include "input/frame_wheel.h"

struct MouseState {
    bool present = false;
    float cursorX = 0.5f, cursorY = 0.5f;   // 0..1
    float deltaX = 0.0f, deltaY = 0.0f;     // this frame's movement
    uint32_t buttons = 0;                   // bit n: mouse button n held
    uint32_t clicked = 0;                   // bit n: went down since the UI last read it
    float wheel = 0.0f;                     // this frame's wheel movement in notches, positive away
};
// The left and the right button are the two aim buttons.
constexpr uint32_t kMouseAimButtons = 0x3;

MouseState& INPUT_GetMouseState();
// One frame: the cursor moves by the movement (a non-finite one counts as
// none) and stays on the screen; the buttons and presence are taken as given.
// The overlay's cursor (-1..1) follows it.
void INPUT_UpdateMouseStateFrom(float deltaX, float deltaY, uint32_t buttons, bool present);
// The frame step: player 1's controller's mouse axes and buttons; present
// when player 1's device holds a mouse or the running script names a mouse
// control. Without a controller the mouse is absent and still.
void INPUT_UpdateMouseState();
// Absent, still, no button, the cursor centred (a new game, tests).
void INPUT_ResetMouseState();
