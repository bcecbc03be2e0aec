// The "Idle" behaviour (type id 18 once a built tree holds it): stands the
// enemy in the "Idle" state with the idle data of the branch it sits in (a
// RangedCombat branch gives mode 1, else a CloseCombat branch mode 2, else 0).
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Idle final : public EnemyBehaviorClass<EnemyBehavior_Idle> {
public:
    void Init(Instance* instance) override;
    void Enter(Instance* instance) override;

    int32_t idleMode = 0;
};
