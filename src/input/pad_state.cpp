/*
 * Keeps one record per pad in a file-local array; the setter and the query reach it through the
 * one bounds-checked lookup.
 */
#include "input/pad_state.h"

namespace {
PadState s_pads[kInputPadCount];
}

PadState* INPUT_GetPadState(int32_t pad) { return pad >= 0 && pad < kInputPadCount ? &s_pads[pad] : nullptr; }

void INPUT_SetPadActive(int32_t pad, bool active) {
    PadState* state = INPUT_GetPadState(pad);
    if (state == nullptr) return;
    // A removed pad holds no buttons down.
    if (!active) *state = PadState{};
    // Set after the wipe; a pad made active keeps its flags.
    state->active = active;
}

bool INPUT_IsPadActive(int32_t pad) {
    const PadState* state = INPUT_GetPadState(pad);
    return state != nullptr && state->active;
}

void INPUT_ResetPadStates() {
    for (PadState& pad : s_pads) pad = PadState{};
}
