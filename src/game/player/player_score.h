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
};

// penalty += the increment (nothing without one).
void PlayerScore_AddPenaltyIncrement(PlayerScore* score);
// Takes the penalty from the score, never below 0; clears the float and marks
// the score changed. A pending event is raised on the player first.
void PlayerScore_ApplyDeathPenalty(PlayerScore* score, Player* player);
