// The "AtCoverCrouch" behaviour (type id 1 once a built tree holds it):
// crouches a suppressed enemy behind a low cover (under an AtCover) or
// wherever it is, while its target's sense has a clear shot at it.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_AtCoverCrouch final : public EnemyBehaviorClass<EnemyBehavior_AtCoverCrouch> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
};
