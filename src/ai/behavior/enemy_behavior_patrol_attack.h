// The "PatrolAttack" behaviour (type id 42 once a built tree holds it):
// strikes at the target from an attack waypoint (kinds 2 and 3) with the
// patrol tuning's attack record of that kind.
//
// Its timing gate: the patrol attack goes on only while the later of the
// shared and the kind-0 attack-timing stamps does not lie after now, as the
// combat behaviours gate their attacks.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_PatrolAttack final : public EnemyBehaviorClass<EnemyBehavior_PatrolAttack> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
};
