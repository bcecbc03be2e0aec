// Players for tests that need the player list without a level: each player
// is made by the manager on an instance of its own (a record kept here, or
// one the test gives), as the player set-up would.
#pragma once
#include <cstdint>

#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"

namespace test_players {

// Records the stand-in players live on, one per player place.
inline Instance* StandIns() {
    static Instance s_standIns[PlayerManager::kMaxPlayers];
    return s_standIns;
}

// The manager (made when missing) then holds exactly `count` players (0-2)
// and is set up for `count` local players; players already there stay. A
// new player i reads input controller i, as a placed character does.
inline PlayerManager* SetPlayers(int32_t count) {
    PlayerManager* manager = PlayerManager::Create();
    count = count < 0 ? 0 : (count > PlayerManager::kMaxPlayers ? PlayerManager::kMaxPlayers : count);
    while (PlayerManager::GetPlayerCount() > count) {
        Player* last = PlayerManager::GetPlayer(PlayerManager::GetPlayerCount() - 1);
        manager->RemovePlayer(last->m_instance);
    }
    while (PlayerManager::GetPlayerCount() < count) {
        Instance* standIn = &StandIns()[PlayerManager::GetPlayerCount()];
        if (standIn->extra != nullptr) standIn->extra->player = nullptr;
        if (Player* player = manager->AddPlayer(standIn, 0)) player->m_inputSlot = PlayerManager::GetPlayerCount() - 1;
    }
    manager->SetLocalPlayerCount(count);
    return manager;
}

// Player `index` now belongs to `instance` (its extra block names it); null
// leaves the player on its stand-in.
inline Player* Place(int32_t index, Instance* instance) {
    Player* player = PlayerManager::GetPlayer(index);
    if (player == nullptr) return nullptr;
    if (player->m_instance != nullptr && player->m_instance->extra != nullptr)
        player->m_instance->extra->player = nullptr;
    player->m_instance = instance != nullptr ? instance : &StandIns()[index];
    INSTANCE_EnsureExtraBlock(player->m_instance)->player = player;
    return player;
}

}  // namespace test_players
