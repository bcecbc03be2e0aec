#include "game/player/player_score.h"

#include "data/stream/script_unit_manager.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/score_popups.h"

namespace {

// The tuning's colour word, bytes B, G, R, A from the lowest, as 0-1 floats.
qel::Vector4 PopupColour(const ScoreTuning* tuning) {
    if (tuning == nullptr) return qel::Vector4(1.0f, 1.0f, 1.0f, 1.0f);
    const uint32_t c = tuning->popupColour;
    const auto lane = [c](int shift) { return static_cast<float>((c >> shift) & 0xFFu) / 255.0f; };
    return qel::Vector4(lane(16), lane(8), lane(0), lane(24));
}

}  // namespace

void PlayerScore::SetTuning(const ScoreTuning* block) {
    tuning = block;
    // The penalty's word is read as the signed increment it is added as.
    increment = block != nullptr ? reinterpret_cast<const int32_t*>(&block->deathPenalty) : nullptr;
}

void PlayerScore::AddEnemyKill(uint32_t points, const qel::Vector3& position) {
    ++enemyKills;
    score += points * multiplier;
    AddPopup(position, points, multiplier);
    NotifyScriptsOfPlayerTotal();
}

void PlayerScore::AddReward(uint32_t points, const qel::Vector3& position) {
    score += points;
    AddPopup(position, points, 1);
    ++rewardCount;
    NotifyScriptsOfPlayerTotal();
}

void PlayerScore::AddPopup(const qel::Vector3& position, uint32_t points, uint32_t popupMultiplier) {
    float lifetime = 0.0f;
    if (tuning != nullptr) {
        // Unsigned on purpose: a multiplier of 0 gives the longest popup
        // rather than a negative lifetime.
        const auto steps = static_cast<float>(popupMultiplier - 1u);
        lifetime = steps * tuning->popupStep + tuning->popupStep * 0.5f + tuning->popupOffsets[0] + tuning->popupOffsets[1];
    }
    ScorePopupList_Push(position, PopupColour(tuning), static_cast<int32_t>(points), static_cast<int32_t>(popupMultiplier),
                        lifetime, tuning);
}

void NotifyScriptsOfPlayerTotal() {
    uint32_t total = 0;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i)
        if (const Player* player = PlayerManager::GetPlayer(i)) total += player->m_score.score;
    VQScriptUnitManager::NotifyUnitsOfValue(static_cast<int32_t>(total));
}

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
