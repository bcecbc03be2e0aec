// Freezing the players' input around a pause: the controllers save their
// state into the slot of the current depth when play pauses and get it back
// when it resumes, so a button held across the pause reads as held, not as
// newly pressed. Main thread only.
#pragma once
#include <cstdint>

// Saves both controllers into slot gInputStateDepth and raises the depth (at
// most 2 states are kept: a deeper suspension saves nothing).
void INPUT_Suspend();
// When the depth is above 0: lowers it, restores both controllers from that
// slot and updates each twice.
void INPUT_Resume();
int32_t INPUT_GetSuspendCount();
// Clears the new-press byte of every held button pair of the players' input
// records (none are kept yet: nothing to clear).
void INPUT_ClearPressedEdges();
// Marks the input frozen (a pause) or not.
void INPUT_SetFrozen(bool on);
bool INPUT_IsFrozen();
