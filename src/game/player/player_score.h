// A player's score record and the death penalty charged on a death reset.
#pragma once
#include <cstdint>

class Player;

struct PlayerScore {
    uint32_t score = 0;
    int32_t changed = 0;
    uint32_t penalty = 0;
    float value = 0.0f;
    uint8_t pendingEvent = 0;
    const int32_t* increment = nullptr;   // what each death adds to the penalty; none: 0

    // ---- The multiplier and the award ----
    uint32_t multiplier = 1;
    float multiplierProgress = 0.0f;
    int32_t enemyKills = 0;    // AddEnemyKill adds one
    int32_t rewardCount = 0;   // AddReward adds one
    uint8_t flagByte = 0;
    uint8_t awardFlag = 0;     // the award started once
    void AddEnemyKill() { ++enemyKills; }
    void AddReward() { ++rewardCount; }
    // The damage the player took (what the level results count).
    int32_t damageTaken = 0;
    void CountDamage(int32_t amount) { damageTaken += amount > 0 ? amount : 0; }
    // The relic power (awardFlag) starts when it is not on yet, the player
    // has a relic equipped and the multiplier is at least 3: animation event
    // 149 and the invulnerability for the multiplier table's duration.
    void TryActivateRelicPower(Player& player);
    // The score state from score slot p of the first profile: a stored
    // multiplier of 0 reads 1, a negative (or not a number) float 0. Nothing
    // changes for p outside 0-1 or without the save buffers.
    void InitFromProgress(int32_t player);
};

// The multiplier table of the player tuning: the highest multiplier and how
// long (seconds) the award keeps the player invulnerable. Least form: the
// tuning loader has not got its values yet, so the defaults stand.
struct PlayerMultiplierTable {
    uint32_t maximum = 4;
    float duration = 10.0f;
};
PlayerMultiplierTable& PLAYER_GetMultiplierTable();

// penalty += the increment (nothing without one).
void PlayerScore_AddPenaltyIncrement(PlayerScore* score);
// Takes the penalty from the score, never below 0; clears the float and marks
// the score changed. A pending event is raised on the player first.
void PlayerScore_ApplyDeathPenalty(PlayerScore* score, Player* player);

// Adds to the player's multiplier progress: each whole step raises the
// multiplier (held at the table's maximum). At a multiplier of 3 or more the
// progress is dropped, and once per score, with a relic equipped, the award
// starts: animation event 149 and the player's invulnerability for the
// table's duration. Null does nothing.
void PLAYER_AddMultiplierProgress(Player* player, float amount);
