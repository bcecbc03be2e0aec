// The "ReactToPlayerDeath_React" behaviour (type id 50 once a built tree holds it). Least form:
// never a candidate and otherwise the interface's defaults until its own code fills it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_ReactToPlayerDeath_React final
    : public EnemyBehaviorClass<EnemyBehavior_ReactToPlayerDeath_React> {
public:
    // Not built yet: never a candidate, so the built behaviours decide.
    int32_t GetPriority(Instance*) override { return -1; }
};
