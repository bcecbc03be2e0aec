// The "InvestigateEnd" behaviour (type id 21 once a built tree holds it):
// plays the investigate tuning's end animation (none: never entered).
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_InvestigateEnd final : public EnemyBehaviorClass<EnemyBehavior_InvestigateEnd> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
};
