// The "Attack" behaviour (type id 7 once a built tree holds it): carries out
// the ranged attack its RangedCombat parent chose. A candidate only while the
// ranged-ready flag (0x20) is clear; it holds the flag while it runs. Under
// any other parent it is never a candidate.
#pragma once

#include "ai/behavior/enemy_behavior.h"

struct AttackRequest;

class EnemyBehavior_Attack final : public EnemyBehaviorClass<EnemyBehavior_Attack> {
public:
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag,
              EnemyBehavior* newLeaf, bool leaving) override;

private:
    AttackRequest* ParentRequest() const;
};
