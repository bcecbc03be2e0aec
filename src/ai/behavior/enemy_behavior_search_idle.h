// The "SearchIdle" behaviour (type id 54 once a built tree holds it): looks
// around through the "SearchIdle" state with the search record, facing the
// search's stimulus point when one is set.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_SearchIdle final : public EnemyBehaviorClass<EnemyBehavior_SearchIdle> {
public:
    int32_t GetPriority(Instance* instance) override;
    void Enter(Instance* instance) override;
};
