// The "Jump_Turn" behaviour (type id 25 once a built tree holds it): before
// a prepared jump, turns on the spot towards its target point when that lies
// more than 20 degrees off the enemy's facing.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Jump_Turn final : public EnemyBehaviorClass<EnemyBehavior_Jump_Turn> {
public:
    static constexpr float kMinTurnRadians = 0.3490658f;

    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
};
