// The "AtCoverDiveToCover" behaviour (type id 3 once a built tree holds it):
// an enemy not yet in its cover (suppressed, or not placed yet) dives to its
// spot when the way there is clear, with the at-cover data's near or far
// dive animation for a low or high cover.
#pragma once

#include "ai/behavior/enemy_behavior.h"
#include "ai/enemy_object_data.h"
#include "core/math/vector.h"

class EnemyBehavior_AtCoverDiveToCover final : public EnemyBehaviorClass<EnemyBehavior_AtCoverDiveToCover> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;

    const AnimRef* anim = nullptr;
    qel::Vector3 landingPoint;
    uint8_t lowCover = 0;
};
