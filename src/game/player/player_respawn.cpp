/*
 * Holds the respawn records of the two player slots and a separate mode word, which resetting the
 * records leaves as it was.
 */
#include "game/player/player_respawn.h"

namespace {
PlayerRespawnRecord s_records[2];
uint32_t s_modeWord = 0;
}  // namespace

PlayerRespawnRecord* PLAYER_GetRespawnRecord(int32_t player) {
    return player >= 0 && player < 2 ? &s_records[player] : nullptr;
}

void PLAYER_ResetRespawnRecords() {
    for (PlayerRespawnRecord& r : s_records) r = PlayerRespawnRecord{};
}

uint32_t PLAYER_GetRespawnModeWord() { return s_modeWord; }
void PLAYER_SetRespawnModeWord(uint32_t word) { s_modeWord = word; }
