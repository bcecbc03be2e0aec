// The "Attack" behaviour (type id 7 once a built tree holds it). Least form: never a candidate and
// otherwise the interface's defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Attack final : public EnemyBehaviorClass<EnemyBehavior_Attack> {
public:
    // Not built yet: never a candidate, so the built behaviours decide.
    int32_t GetPriority(Instance*) override { return -1; }
};
