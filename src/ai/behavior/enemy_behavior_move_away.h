// The "MoveAway" behaviour (type id 28 once a built tree holds it): a child
// of MoveByCombat that backs away from the plan's target to the plan's goal
// with the movement tuning's backing-away definition, while the plan is in
// state 3 and the goal lies farther from the target than the enemy does.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_MoveAway final : public EnemyBehaviorClass<EnemyBehavior_MoveAway> {
public:
    static constexpr int32_t kPlanned = 3;
    static constexpr int32_t kGivenUp = 6;

    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
};
