#include "input/control_names.h"

#include <cstdio>

namespace {
char s_names[2][kControlNameKeys][64];
bool s_set[2][kControlNameKeys];

bool Valid(int32_t player, int32_t key) { return player >= 0 && player < 2 && key >= 0 && key < kControlNameKeys; }
}  // namespace

void INPUT_SetButtonName(int32_t player, int32_t key, const char* text) {
    if (!Valid(player, key)) return;
    std::snprintf(s_names[player][key], sizeof s_names[player][key], "%s", text ? text : "");
    s_set[player][key] = true;
}

const char* INPUT_GetButtonName(int32_t player, int32_t key) {
    return Valid(player, key) && s_set[player][key] ? s_names[player][key] : nullptr;
}

void INPUT_ClearButtonNames() {
    for (auto& p : s_set)
        for (bool& b : p) b = false;
}
