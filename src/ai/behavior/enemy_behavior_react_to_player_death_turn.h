// The "ReactToPlayerDeath_Turn" behaviour (type id 51 once a built tree
// holds it): under ReactToPlayerDeath, turns the enemy towards the dead
// player ("AnimTurn" with the tuning's turns) when it faces more than the
// tuning's least angle away.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_ReactToPlayerDeath_Turn final
    : public EnemyBehaviorClass<EnemyBehavior_ReactToPlayerDeath_Turn> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
};
