// The "MeleeZombie" behaviour (type id 27 once a built tree holds it): chooses
// its own melee attack from the enemy's second melee attack list and starts
// it as Melee does.
#pragma once

#include "ai/behavior/enemy_attack_request.h"
#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_MeleeZombie final : public EnemyBehaviorClass<EnemyBehavior_MeleeZombie> {
public:
    EnemyBehavior_MeleeZombie() { ClearAttackRequest(attackRequest); }
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    bool CanContinue(Instance* instance) override;

    AttackRequest attackRequest;
};
