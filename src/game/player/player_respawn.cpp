#include "game/player/player_respawn.h"

namespace {
PlayerRespawnRecord s_records[2];
}  // namespace

PlayerRespawnRecord* PLAYER_GetRespawnRecord(int32_t player) {
    return player >= 0 && player < 2 ? &s_records[player] : nullptr;
}

void PLAYER_ResetRespawnRecords() {
    for (PlayerRespawnRecord& r : s_records) r = PlayerRespawnRecord{};
}
