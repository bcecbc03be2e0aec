// The "AtCoverDiveFromCover" behaviour (type id 2 once a built tree holds
// it): an enemy settled at its cover (mode 4 or 5) and not suppressed dives
// out past the cover's edge, to the side its target's sense found a clear
// peek on, with the at-cover data's dive animation for the distance, its
// stance and the landing point's direction.
#pragma once

#include "ai/behavior/enemy_behavior.h"
#include "ai/enemy_object_data.h"
#include "core/math/vector.h"

class EnemyBehavior_AtCoverDiveFromCover final : public EnemyBehaviorClass<EnemyBehavior_AtCoverDiveFromCover> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;

    const AnimRef* anim = nullptr;
    qel::Vector3 landingPoint;
    uint8_t lowCover = 0;
};

// The entry of `set` for the direction of `point` seen from the enemy's
// facing (45-degree sectors, turning left); null when it is not set.
const AnimRef* DiveAnimToward(const Instance* instance, const EnemyDiveAnimSet* set, const qel::Vector3& point);
