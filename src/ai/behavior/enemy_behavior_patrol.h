// The "Patrol" behaviour (type id 40 once a built tree holds it). Least form: the interface's
// defaults until its own code fills it. It joins its tree's message list.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Patrol final : public EnemyBehaviorClass<EnemyBehavior_Patrol> {
public:
    bool WantsMessages() const override { return true; }
};
