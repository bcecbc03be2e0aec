// The "MoveByMelee" behaviour (type id 32 once a built tree holds it):
// strikes in passing with the plan's attack once the enemy has run far
// enough, holds its slots and has the target in the attack's arc.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_MoveByMelee final : public EnemyBehaviorClass<EnemyBehavior_MoveByMelee> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
};
