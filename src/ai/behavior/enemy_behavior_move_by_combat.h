// The "MoveByCombat" behaviour (type id 30 once a built tree holds it). Least form: never a
// candidate and otherwise the interface's defaults until its own code fills it. It joins its tree's
// message list.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_MoveByCombat final : public EnemyBehaviorClass<EnemyBehavior_MoveByCombat> {
public:
    // Not built yet: never a candidate, so the built behaviours decide.
    int32_t GetPriority(Instance*) override { return -1; }
    bool WantsMessages() const override { return true; }
};
