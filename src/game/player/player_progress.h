// A player's progress data as a checkpoint writes it: the inventory snapshot,
// the level result and the session record's words. Least form: the
// progression code that lays these out in the profile is not built, so each
// player keeps them here. Main thread only.
#pragma once
#include <cstdint>

class Player;

class PlayerProgressData {
public:
    static constexpr int32_t kSessionWords = 34;   // the 136-byte session record
    static constexpr int32_t kInventoryLists = 10;

    // Word 1 of the session record: the player's health fraction.
    void SetPlayerStat1(float value);
    float GetPlayerStat1() const;

    int32_t session[kSessionWords] = {};
    int32_t inventoryCounts[kInventoryLists] = {};   // entries per inventory list
    int32_t levelResult = 0;
    int32_t writes = 0;                              // checkpoints that wrote it
};

// What a player achieved in the current level.
class LevelResult {
public:
    void StoreToProgress(PlayerProgressData& progress) const;
    int32_t value = 0;
};

// The player's index in the player manager's list; -1 for a player it does
// not hold.
int32_t PLAYER_GetResolvedIndex(const Player* player);
// The progress data of a player index (0 or 1); null otherwise.
PlayerProgressData* PLAYER_GetProgressData(int32_t index);
