// Freezing the players' input around a pause: nested suspensions that every
// controller is told of, the analog state kept while suspended, and the
// clearing of new-press edges. Main thread only.
#pragma once
#include <cstdint>

// The players' analog input kept across a suspension.
struct InputAnalogState {
    float values[4] = {};
    int32_t words[4] = {};
};
// The live analog state the controllers write each frame.
InputAnalogState& INPUT_GetAnalogState();

// Keeps and clears the analog state, then gives the controllers the current
// suspend count and increases it.
void INPUT_Suspend();
// Decreases a positive suspend count (the controllers get the new count) and
// restores the kept analog state.
void INPUT_Resume();
int32_t INPUT_GetSuspendCount();
// Forgets every suspension (the count becomes 0; the kept analog state stays
// for a resume that still comes).
void INPUT_ResetSuspendCount();
// Clears the new-press byte of every held button pair of the players' input
// records (none are kept yet: nothing to clear).
void INPUT_ClearPressedEdges();
// Marks the input frozen (a pause) or not.
void INPUT_SetFrozen(bool on);
bool INPUT_IsFrozen();

// Flushes the controllers' pending input (a script asks before a cut): the
// new-press edges are cleared and the flush is counted for the controllers.
void InputFlushControllers();
int32_t INPUT_GetFlushCount();
