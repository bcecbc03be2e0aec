// The "AtCoverStepOutOfCover" behaviour (type id 6 once a built tree holds
// it): under an AtCover, an enemy that is not suppressed steps out of its
// shelter when it has no clear shot from it. It requests no state: leaving
// it puts its parent in mode 3 (crouched) or 2.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_AtCoverStepOutOfCover final : public EnemyBehaviorClass<EnemyBehavior_AtCoverStepOutOfCover> {
public:
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
};
