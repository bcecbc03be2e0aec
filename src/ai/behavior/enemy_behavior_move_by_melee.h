// The "MoveByMelee" behaviour (type id 32 once a built tree holds it). Least form: never a
// candidate and otherwise the interface's defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_MoveByMelee final : public EnemyBehaviorClass<EnemyBehavior_MoveByMelee> {
public:
    // Not built yet: never a candidate, so the built behaviours decide.
    int32_t GetPriority(Instance*) override { return -1; }
};
