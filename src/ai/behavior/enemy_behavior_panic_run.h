// The "PanicRun" behaviour (type id 39 once a built tree holds it): once a
// run panic of the data block's panic record is due, runs to its goal point
// with its movement definition, tracking the threat.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_PanicRun final : public EnemyBehaviorClass<EnemyBehavior_PanicRun> {
public:
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
};
