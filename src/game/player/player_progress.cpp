#include "game/player/player_progress.h"

#include <cstring>

#include "game/player/player_manager.h"

namespace {
PlayerProgressData s_progress[PlayerManager::kMaxPlayers];
}  // namespace

void PlayerProgressData::SetPlayerStat1(float value) { std::memcpy(&session[1], &value, sizeof value); }

float PlayerProgressData::GetPlayerStat1() const {
    float value;
    std::memcpy(&value, &session[1], sizeof value);
    return value;
}

void LevelResult::StoreToProgress(PlayerProgressData& progress) const { progress.levelResult = value; }

void Inventory::WriteToProgress(PlayerProgressData& progress) const {
    for (int32_t i = 0; i < kInventoryListCount && i < PlayerProgressData::kInventoryLists; ++i)
        progress.inventoryCounts[i] = static_cast<int32_t>(lists[i].entries.Count());
    ++progress.writes;
}

int32_t PLAYER_GetResolvedIndex(const Player* player) {
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i)
        if (player != nullptr && PlayerManager::GetPlayer(i) == player) return i;
    return -1;
}

PlayerProgressData* PLAYER_GetProgressData(int32_t index) {
    return index >= 0 && index < PlayerManager::kMaxPlayers ? &s_progress[index] : nullptr;
}
