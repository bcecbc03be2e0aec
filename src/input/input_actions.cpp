/*
 * Keeps a byte of state per player and action in a zeroed static table behind range checks, beside
 * a single registry built on first use.
 */
#include "input/input_actions.h"

#include <cstring>

namespace {
// Column 0 stays unused, so actions 1..146 index directly.
uint8_t s_states[2][kInputActionCount + 1] = {};
}  // namespace

uint8_t INPUT_GetActionState(int32_t player, int32_t action) {
    if (player < 0 || player > 1 || action < 1 || action > kInputActionCount) return 0;
    return s_states[player][action];
}

void INPUT_SetActionState(int32_t player, int32_t action, uint8_t state) {
    if (player < 0 || player > 1 || action < 1 || action > kInputActionCount) return;
    s_states[player][action] = state;
}

void INPUT_ClearActionStates() { std::memset(s_states, 0, sizeof s_states); }

InputValueRegistry& INPUT_GetValueRegistry() {
    static InputValueRegistry s_registry;
    return s_registry;
}
