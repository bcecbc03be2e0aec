#include "input/input_freeze.h"

namespace {
InputAnalogState s_live;
InputAnalogState s_kept;
int32_t s_suspendCount = 0;
bool s_frozen = false;
}  // namespace

InputAnalogState& INPUT_GetAnalogState() { return s_live; }

void INPUT_Suspend() {
    s_kept = s_live;
    s_live = InputAnalogState{};
    ++s_suspendCount;
}

void INPUT_Resume() {
    if (s_suspendCount > 0) --s_suspendCount;
    s_live = s_kept;
}

int32_t INPUT_GetSuspendCount() { return s_suspendCount; }
void INPUT_ResetSuspendCount() { s_suspendCount = 0; }
void INPUT_ClearPressedEdges() {}
void INPUT_SetFrozen(bool on) { s_frozen = on; }
bool INPUT_IsFrozen() { return s_frozen; }

namespace {
int32_t s_flushes = 0;
}  // namespace

void InputFlushControllers() {
    INPUT_ClearPressedEdges();
    ++s_flushes;
}

int32_t INPUT_GetFlushCount() { return s_flushes; }
