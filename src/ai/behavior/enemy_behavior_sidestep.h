// The "Sidestep" behaviour (type id 58 once a built tree holds it): dodges
// sideways when the target comes within the sidestep data's trigger
// distance, then waits out a cooldown before dodging again. It needs cover
// tactics, a behaviour movement tuning, firm ground and a free state word.
#pragma once

#include "ai/behavior/enemy_behavior.h"
#include "ai/game_time.h"

class EnemyBehavior_Sidestep final : public EnemyBehaviorClass<EnemyBehavior_Sidestep> {
public:
    int32_t GetPriority(Instance* instance) override;
    int32_t GetActivePriority(Instance* instance) override { return GetPriority(instance); }
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;

    // Before this no new dodge is considered.
    GameTime cooldownEnd{};
};
