// The "Combat" behaviour (type id 11 once a built tree holds it): the top of
// the enemy's fighting branch, a candidate while the target is valid (and,
// when sensed, seen). It selects the combat senses while active; leaving it
// gives back the enemy's slots around its target and resumes the patrol.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Combat final : public EnemyBehaviorClass<EnemyBehavior_Combat> {
public:
    // No candidate while a weapon the enemy carries has no object yet.
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    bool CanContinue(Instance* instance) override { return CanEnter(instance); }
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag,
              EnemyBehavior* newLeaf, bool leaving) override;
};
