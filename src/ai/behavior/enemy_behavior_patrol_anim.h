// The "PatrolAnim" behaviour (type id 41 once a built tree holds it). Least form: never a candidate
// and otherwise the interface's defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_PatrolAnim final : public EnemyBehaviorClass<EnemyBehavior_PatrolAnim> {
public:
    // Not built yet: never a candidate, so the built behaviours decide.
    int32_t GetPriority(Instance*) override { return -1; }
};
