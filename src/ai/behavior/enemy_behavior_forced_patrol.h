// The "ForcedPatrol" behaviour (type id 17 once a built tree holds it): holds
// the enemy on its patrol path at its high priority while the current
// waypoint is of a forced kind (1-3), and lets go four behaviour-process
// intervals after Patrol last ran.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_ForcedPatrol final : public EnemyBehaviorClass<EnemyBehavior_ForcedPatrol> {
public:
    int32_t GetPriority(Instance* instance) override;
    int32_t GetActivePriority(Instance* instance) override;
};
