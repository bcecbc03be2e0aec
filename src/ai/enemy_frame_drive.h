// What the enemy's process handler drives besides the state machine
// (ai/state/enemy_state_machine.h) and the behaviour chains (ai/behavior):
// the synchronisation of a flying enemy with its 3D mover and the debug text
// drawn at an enemy. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The instance follows its mover (while the mover drives it) or hands the
// mover its pose, through the quarter turn between their axes.
void ENEMY_UpdateMover3D(Instance* instance);
// Debug text at the instance's position plus `offset` (or at `offset` alone
// without an instance), moved by (x, y) on the screen; drawn only in front of
// the camera's near distance.
void ENEMY_DebugPrintAt(Instance* instance, const qel::Vector3* offset, float x, float y, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Whether the enemy debug display is on (health printed at every enemy).
bool& ENEMY_DebugDisplay();
