// A player's score record: the level's score and multiplier, the kills and
// rewards that raise it (each with a floating popup where it was earned), the
// relic power, and the death penalty charged on a death reset.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Player;

struct ScoreTuning;   // player_object_data.h

struct PlayerScore {
    uint32_t score = 0;
    int32_t changed = 0;
    uint32_t penalty = 0;
    float value = 0.0f;
    uint8_t pendingEvent = 0;
    const int32_t* increment = nullptr;   // what each death adds to the penalty; none: 0
    const ScoreTuning* tuning = nullptr;  // the player's object data's; none: popups last 0 s

    // ---- The multiplier and the award ----
    uint32_t multiplier = 1;
    float multiplierProgress = 0.0f;
    int32_t enemyKills = 0;    // AddEnemyKill adds one
    int32_t rewardCount = 0;   // AddReward adds one
    uint8_t flagByte = 0;
    uint8_t awardFlag = 0;     // the award started once
    // kills + 1 and score += points x multiplier; a popup of (points,
    // multiplier) at the position; the scripts are told the players' total.
    void AddEnemyKill(uint32_t points, const qel::Vector3& position);
    // score += points whatever the multiplier; a popup of (points, 1);
    // rewards + 1; the scripts are told the total.
    void AddReward(uint32_t points, const qel::Vector3& position);
    // Pushes a popup that lasts (multiplier - 1) x step + step / 2 + both
    // offsets, the multiplier taken unsigned; nothing when the pool is empty.
    void AddPopup(const qel::Vector3& position, uint32_t points, uint32_t multiplier);
    // The tuning block of the player's object data, and the penalty increment
    // that is its first word.
    void SetTuning(const ScoreTuning* block);
    // The damage the player took (what the level results count).
    int32_t damageTaken = 0;
    void CountDamage(int32_t amount) { damageTaken += amount > 0 ? amount : 0; }
    // A new level starts the player's record of it: no kills, rewards or
    // damage yet. The score and multiplier run on (the profile carries them).
    void ResetLevelCounts() {
        enemyKills = 0;
        rewardCount = 0;
        damageTaken = 0;
    }
    // The relic power (awardFlag) starts when it is not on yet, the player
    // has a relic equipped and the multiplier is at least 3: animation event
    // 149 and the invulnerability for the tuning's relic-power seconds (the
    // multiplier table's duration without a tuning).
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

// The sum of every player's score handed to the script units.
void NotifyScriptsOfPlayerTotal();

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
