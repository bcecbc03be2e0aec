// The mouse wheel's movement of one frame, as the window's messages brought
// it: the shell hands it down once a frame (its own mouse record lives above
// the input layer), the scope camera zooms by it. Main thread only.
#pragma once

// Notches, positive away from the user; a non-finite value counts as none.
void INPUT_SetFrameWheelMovement(float notches);
// The last frame's movement (MouseState::wheel).
float INPUT_GetFrameWheelMovement();
