// The "AtCoverIdle" behaviour (type id 4 once a built tree holds it): idles
// the enemy at its cover with its idle data.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_AtCoverIdle final : public EnemyBehaviorClass<EnemyBehavior_AtCoverIdle> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
};
