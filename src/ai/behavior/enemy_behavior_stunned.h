// The "Stunned" behaviour (type id 61 once a built tree holds it): holds a
// stunned enemy in the "Stunned" state while its stun lasts.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Stunned final : public EnemyBehaviorClass<EnemyBehavior_Stunned> {
public:
    int32_t GetPriority(Instance* instance) override;
    void Enter(Instance* instance) override;
};
