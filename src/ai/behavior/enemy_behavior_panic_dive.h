// The "PanicDive" behaviour (type id 38 once a built tree holds it): once a
// dive panic of the data block's panic record is due and its threat still
// exists, throws the enemy aside from the threat and clears the record.
#pragma once

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_PanicDive final : public EnemyBehaviorClass<EnemyBehavior_PanicDive> {
public:
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
};
