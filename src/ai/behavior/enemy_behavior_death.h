// The "Death" behaviour (type id 13 once a built tree holds it): turns an
// enemy without health (or a dying one) into its death through ENEMY_Kill,
// once no death, regeneration, dive, jump, corner or fall state runs or is
// pending.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Death final : public EnemyBehaviorClass<EnemyBehavior_Death> {
public:
    int32_t GetPriority(Instance* instance) override;
    void Enter(Instance* instance) override;
};
