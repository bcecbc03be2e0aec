/*
 * Saves and restores the controllers' state in nested slots and keeps a separate frozen flag,
 * which neither step reads or sets.
 */
#include "input/input_freeze.h"

#include "input/input_controller.h"

namespace {
bool s_frozen = false;
}  // namespace

void INPUT_Suspend() {
    if (gInputStateDepth < 0 || gInputStateDepth > 1) return;
    for (InputController* c : gInputControllers)
        if (c != nullptr) c->SaveState(gInputStateDepth);
    ++gInputStateDepth;
}

void INPUT_Resume() {
    if (gInputStateDepth <= 0) return;
    // Lowered first because INPUT_Suspend saved before raising: depth 2 restores slot 1, then slot
    // 0.
    --gInputStateDepth;
    for (InputController* c : gInputControllers) {
        if (c == nullptr) continue;
        c->RestoreState(gInputStateDepth);
        c->Update();
        c->Update();
    }
}

int32_t INPUT_GetSuspendCount() { return gInputStateDepth; }
void INPUT_ClearPressedEdges() {}
void INPUT_SetFrozen(bool on) { s_frozen = on; }
bool INPUT_IsFrozen() { return s_frozen; }
