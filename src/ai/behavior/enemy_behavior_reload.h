// The "Reload" behaviour (type id 52 once a built tree holds it): reloads
// while the ranged-ready flag (0x20) is set, with the reload the parent's
// chosen ranged attack prefers, else the enemy's own.
#pragma once

#include "ai/behavior/enemy_behavior.h"

struct AnimRef;

class EnemyBehavior_Reload final : public EnemyBehaviorClass<EnemyBehavior_Reload> {
public:
    int32_t GetPriority(Instance* instance) override;
    int32_t GetActivePriority(Instance* instance) override;
    void Enter(Instance* instance) override;

    // The reload record: the parent RangedCombat's chosen definition's when
    // it names one, else the first reload component along the enemy's chain
    // that does; null when there is none.
    const AnimRef* GetReloadData(Instance* instance) const;
};
