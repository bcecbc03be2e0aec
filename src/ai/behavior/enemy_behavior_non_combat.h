// The "NonCombat" behaviour (type id 37 once a built tree holds it): the
// peaceful branch (patrol, guard zone, idle); newly active, it puts the senses
// in their default mode.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_NonCombat final : public EnemyBehaviorClass<EnemyBehavior_NonCombat> {
public:
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
};
