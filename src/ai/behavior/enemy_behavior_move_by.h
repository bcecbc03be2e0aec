// The "MoveBy" behaviour (type id 29 once a built tree holds it): runs to
// its MoveByCombat parent's goal beside the target while the plan is
// moving, and records the arrival in the data block's move-by result.
#pragma once

#include "ai/behavior/enemy_behavior.h"

struct MoveByPlan;

// The goal is reached: without a reservable slot at the target, within the
// movement definition's stop distance; with one, once the reservation is
// granted for the target in the plan's kind and the holder stands in it.
bool IsMoveByGoalReached(const MoveByPlan& plan, const Instance* instance);

class EnemyBehavior_MoveBy final : public EnemyBehaviorClass<EnemyBehavior_MoveBy> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
};
