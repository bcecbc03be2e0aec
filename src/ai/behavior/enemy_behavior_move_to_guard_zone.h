// The "MoveToGuardZone" behaviour (type id 33 once a built tree holds it). Least form: the
// interface's defaults until its own code fills it. It is the one class whose destroy function
// releases anything; the least form holds nothing to release.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_MoveToGuardZone final : public EnemyBehaviorClass<EnemyBehavior_MoveToGuardZone> {
public:
    // Its registry entry's destroy function.
    static void Destroy(EnemyBehavior*) {}
};
