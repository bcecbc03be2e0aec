#include <cmath>

#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_score.h"
#include "instance/record/instance.h"

namespace {
constexpr int32_t kAnimMultiplierAward = 149;
constexpr uint32_t kAwardMultiplier = 3;
}  // namespace

void PlayerScore::TryActivateRelicPower(Player& player) {
    if (awardFlag != 0 || player.m_inventory == nullptr || player.m_inventory->relicSlot.id < 0) return;
    if (multiplier < kAwardMultiplier) return;
    player.TriggerAnimEvent(kAnimMultiplierAward, 255, 0);
    // The player's score tuning gives the power's length; a player without
    // one takes the multiplier table's.
    const float seconds = tuning != nullptr ? tuning->relicPowerSeconds : PLAYER_GetMultiplierTable().duration;
    if (player.m_instance != nullptr && player.m_instance->health != nullptr)
        player.m_instance->health->SetExpiryAfter(static_cast<int32_t>(std::lround(seconds * 1000.0f)));
    awardFlag = 1;
}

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
    score.TryActivateRelicPower(*player);
    if (score.multiplier >= kAwardMultiplier) score.multiplierProgress = 0.0f;
}
