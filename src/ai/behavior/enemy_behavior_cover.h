// The "Cover" behaviour (type id 12 once a built tree holds it). Least form: the interface's
// defaults until its own code fills it. It joins its tree's message list.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Cover final : public EnemyBehaviorClass<EnemyBehavior_Cover> {
public:
    bool WantsMessages() const override { return true; }
};
