// The "Stand" behaviour (type id 60 once a built tree holds it): raises a
// crouching enemy ("CrouchToStand"). Under an AtCover at a low cover while
// suppressed it waits until the spot is settled and its hold is over, then
// stands by the cover data's chance (else the hold restarts).
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Stand final : public EnemyBehaviorClass<EnemyBehavior_Stand> {
public:
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
};
