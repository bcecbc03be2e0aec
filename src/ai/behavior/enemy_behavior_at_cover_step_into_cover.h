// The "AtCoverStepIntoCover" behaviour (type id 5 once a built tree holds
// it): under an AtCover, a suppressed enemy that sees its target steps back
// into its shelter. It requests no state: leaving it puts its parent in
// mode 4 (crouched), else 1 at a low cover, else 5.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_AtCoverStepIntoCover final : public EnemyBehaviorClass<EnemyBehavior_AtCoverStepIntoCover> {
public:
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
};
