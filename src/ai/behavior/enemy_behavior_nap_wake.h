// The "Nap_Wake" behaviour (type id 36 once a built tree holds it). Least form: the interface's
// defaults until its own code fills it. It joins its tree's message list.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Nap_Wake final : public EnemyBehaviorClass<EnemyBehavior_Nap_Wake> {
public:
    bool WantsMessages() const override { return true; }
};
