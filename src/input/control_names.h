// Names of controls as menus show them: per player, a localised text by button
// key (the mouse buttons get theirs at start-up). Main thread only.
#pragma once
#include <cstdint>

inline constexpr int32_t kControlNameKeys = 256;

// Stores a copy of `text` (cut to 63 bytes) for the player's button key; keys
// outside 0..255 and players other than 0 and 1 are ignored.
void INPUT_SetButtonName(int32_t player, int32_t key, const char* text);
// The stored name, or null.
const char* INPUT_GetButtonName(int32_t player, int32_t key);
void INPUT_ClearButtonNames();
