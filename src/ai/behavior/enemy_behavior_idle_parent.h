// The "IdleParent" behaviour (type id 19 once a built tree holds it): groups
// the flying creature's idle children; always enterable.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_IdleParent final : public EnemyBehaviorClass<EnemyBehavior_IdleParent> {
public:
    bool CanEnter(Instance* instance) override;
};
