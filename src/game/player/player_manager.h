// The player manager and the players' inventories: the least the engine's
// shared services use of them until the player code is built. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/inventory.h"
#include "game/player/player_score.h"
#include "game/player/player_progress.h"

class Player {
public:
    static constexpr int32_t kSCPropertyCount = 512;
    static constexpr uint32_t kControlPlayerLight = 0x800;   // the player's light setting is on

    // A state-control property of one of the player's two agents (0 or 1);
    // false for properties or agents it does not have. Least form: a table the
    // state code sets until it exists.
    bool GetSCPropertyBool(int32_t property, int32_t agent) const {
        if (property < 0 || property >= kSCPropertyCount || agent < 0 || agent > 1) return false;
        return m_scProperties[agent][property] != 0;
    }
    void SetSCPropertyBool(int32_t property, int32_t agent, bool value) {
        if (property < 0 || property >= kSCPropertyCount || agent < 0 || agent > 1) return;
        m_scProperties[agent][property] = value ? 1 : 0;
    }

    // Raises an animation event on the player's character (key 255: none).
    // Least form: the last event is kept for the state code to come.
    void TriggerAnimEvent(int32_t event, int32_t key, int32_t flags) {
        m_lastAnimEvent = event;
        static_cast<void>(key);
        static_cast<void>(flags);
    }
    int32_t LastAnimEvent() const { return m_lastAnimEvent; }

    Instance* instance = nullptr;   // the player's character, or null
    qel::Vector3 aimPoint;          // where the player aims, in the world
    int32_t padIndex = 0;
    uint32_t flags = 0;   // 0x208: the inventory's display instances stay hidden
    uint32_t controlFlags = 0;   // kControl...
    Inventory inventory;
    PlayerScore score;
    LevelResult levelResult;

private:
    uint8_t m_scProperties[2][kSCPropertyCount] = {};
    int32_t m_lastAnimEvent = -1;
};

class PlayerManager {
public:
    static constexpr int32_t kMaxPlayers = 2;
    // Creates the manager (once) with no players; returns it.
    static PlayerManager* Create();
    static void Destroy();
    // Null before Create.
    static PlayerManager* Get();
    // The player at an index of the player list; null past its count or
    // without a manager.
    static Player* GetPlayer(int32_t index);
    // The number of players the game is set up for (0 without a manager).
    static int32_t GetSessionPlayerCount();
    // The mean position of the players' instances; zero without any.
    static qel::Vector3 GetAveragePlayerPosition();
    // Sets up `count` players (0-2), player i on pad i.
    void SetSessionPlayerCount(int32_t count);

private:
    Player m_players[kMaxPlayers];
    int32_t m_count = 0;
};
