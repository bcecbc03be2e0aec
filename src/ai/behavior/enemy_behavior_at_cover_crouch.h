// The "AtCoverCrouch" behaviour (type id 1 once a built tree holds it). Least form: never a
// candidate and otherwise the interface's defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_AtCoverCrouch final : public EnemyBehaviorClass<EnemyBehavior_AtCoverCrouch> {
public:
    // Not built yet: never a candidate, so the built behaviours decide.
    int32_t GetPriority(Instance*) override { return -1; }
};
