// The "MoveByIdle" behaviour (type id 31 once a built tree holds it): while
// the plan's target stands inside the move-by distance band, the enemy waits
// in "Idle" with its idle data.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_MoveByIdle final : public EnemyBehaviorClass<EnemyBehavior_MoveByIdle> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
};
