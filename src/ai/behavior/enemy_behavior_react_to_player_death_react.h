// The "ReactToPlayerDeath_React" behaviour (type id 50 once a built tree
// holds it): under ReactToPlayerDeath, rolls the reaction's chance once for
// the enemy (a failed roll is final) and plays the reaction facing the dead
// player.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_ReactToPlayerDeath_React final
    : public EnemyBehaviorClass<EnemyBehavior_ReactToPlayerDeath_React> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
};
