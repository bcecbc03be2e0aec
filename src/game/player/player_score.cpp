#include "game/player/player_score.h"

void PlayerScore_AddPenaltyIncrement(PlayerScore* score) {
    if (score == nullptr || score->increment == nullptr) return;
    score->penalty += static_cast<uint32_t>(*score->increment);
}

void PlayerScore_ApplyDeathPenalty(PlayerScore* score, Player* /*player*/) {
    if (score == nullptr) return;
    // The player's animation event for the pending notice joins with the
    // player's animation code; the notice is consumed either way.
    score->pendingEvent = 0;
    score->score = score->score > score->penalty ? score->score - score->penalty : 0;
    score->value = 0.0f;
    score->changed = 1;
}

PlayerMultiplierTable& PLAYER_GetMultiplierTable() {
    static PlayerMultiplierTable table;
    return table;
}
