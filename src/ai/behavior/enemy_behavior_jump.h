// The "Jump" behaviour (type id 24 once a built tree holds it): takes the
// jump the data block holds prepared through the jump states, with the
// close tuning's movement definition.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Jump final : public EnemyBehaviorClass<EnemyBehavior_Jump> {
public:
    void Enter(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
};
