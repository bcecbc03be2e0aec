// The "RangedCombat" behaviour (type id 45 once a built tree holds it):
// shooting from where the enemy stands. It keeps the ranged attack request
// its Attack child carries out, choosing again every evaluation.
#pragma once

#include "ai/behavior/enemy_attack_request.h"
#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_RangedCombat final : public EnemyBehaviorClass<EnemyBehavior_RangedCombat> {
public:
    EnemyBehavior_RangedCombat() { attackRequest.ranged = true; }
    void Init(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    bool CanContinue(Instance* instance) override { return CanEnter(instance); }
    void Update(Instance* instance) override { UpdateAttackRequest(instance, attackRequest); }
    // No Close child under an AtCover parent.
    bool AllowChild(Instance* instance, EnemyBehavior* child, bool childActive) override;

    AttackRequest attackRequest;
};
