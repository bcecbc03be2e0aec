// The "InvestigateStart" behaviour (type id 23 once a built tree holds it):
// turns the enemy to the point of interest and plays the investigate
// tuning's start animation (none: never entered).
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_InvestigateStart final : public EnemyBehaviorClass<EnemyBehavior_InvestigateStart> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
};
