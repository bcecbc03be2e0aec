// Progress record operations that read other tables: the characters' unlock
// bits. Main thread only.
#pragma once
#include <cstdint>

// Sets (on) or clears the unlock bit of character `id` in player `player`'s
// progress table: the bit is the index of the character bank's last entry
// with the id. Nothing when no entry has it (or the player has no table).
void PlayerCharacter_SetUnlocked(int32_t id, int32_t player, bool on);
