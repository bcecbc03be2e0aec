// The player manager and the players' inventories: the least the engine's
// shared services use of them until the player code is built. Main thread only.
#pragma once
#include <cstdint>

class Inventory {
public:
    // Sets (or clears) the hidden flag 0x200 on both live instances of every
    // entry of inventory list `list`. No list holds instances yet; the last
    // request is kept.
    void SetListInstancesFlag200(int32_t list, int32_t option);
    void ClearListInstancesFlag200(int32_t list);
    // Bit n set: list n's instances carry the flag.
    uint32_t HiddenLists() const { return m_hiddenLists; }

private:
    uint32_t m_hiddenLists = 0;
};

class Player {
public:
    int32_t padIndex = 0;
    Inventory inventory;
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
    // Sets up `count` players (0-2), player i on pad i.
    void SetSessionPlayerCount(int32_t count);

private:
    Player m_players[kMaxPlayers];
    int32_t m_count = 0;
};
