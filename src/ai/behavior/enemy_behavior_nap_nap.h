// The "Nap_Nap" behaviour (type id 35 once a built tree holds it). Least form: the interface's
// defaults until its own code fills it. It joins its tree's message list.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Nap_Nap final : public EnemyBehaviorClass<EnemyBehavior_Nap_Nap> {
public:
    bool WantsMessages() const override { return true; }
};
