// The "SearchStart" behaviour (type id 55 once a built tree holds it): plays
// the search tuning's start animation while the target lies at least the
// near distance away.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_SearchStart final : public EnemyBehaviorClass<EnemyBehavior_SearchStart> {
public:
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
};
