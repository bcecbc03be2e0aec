#include <cmath>

#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_score.h"
#include "instance/instance.h"

namespace {
constexpr int32_t kAnimMultiplierAward = 149;
constexpr uint32_t kAwardMultiplier = 3;
}  // namespace

void PLAYER_AddMultiplierProgress(Player* player, float amount) {
    if (player == nullptr) return;
    PlayerScore& score = player->m_score;
    const PlayerMultiplierTable& table = PLAYER_GetMultiplierTable();
    score.multiplierProgress += amount;
    // A progress that is not a number never reaches a whole step; one that is
    // infinite would never run out: it fills the multiplier and stops.
    if (std::isinf(score.multiplierProgress) && score.multiplierProgress > 0.0f) {
        score.multiplier = table.maximum;
        score.multiplierProgress = 0.0f;
    }
    while (score.multiplierProgress >= 1.0f) {
        score.multiplier += 1;
        score.multiplierProgress -= 1.0f;
        if (score.multiplier > table.maximum) score.multiplier = table.maximum;
    }
    if (score.awardFlag == 0 && player->m_inventory->equippedRelic >= 0 && score.multiplier >= kAwardMultiplier) {
        player->TriggerAnimEvent(kAnimMultiplierAward, 255, 0);
        if (player->m_instance != nullptr && player->m_instance->health != nullptr)
            player->m_instance->health->SetExpiryAfter(static_cast<int32_t>(std::lround(table.duration * 1000.0f)));
        score.awardFlag = 1;
    }
    if (score.multiplier >= kAwardMultiplier) score.multiplierProgress = 0.0f;
}
