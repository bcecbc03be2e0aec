// The "SearchToLastKnownPos" behaviour (type id 56 once a built tree holds
// it): goes to the search's stimulus point, or to where the target is when
// it lies at least the near distance away (a flyer at a random height above
// it), kept inside the guard zones unless the placement options let the
// search leave them.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "core/math/vector.h"

class EnemyBehavior_SearchToLastKnownPos final : public EnemyBehaviorClass<EnemyBehavior_SearchToLastKnownPos> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Activate(Instance*, EnemyBehavior*, bool) override {}
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag,
              EnemyBehavior* newLeaf, bool leaving) override;

    qel::Vector3 targetPoint;
    int32_t area = -1;
    const void* moveDef = nullptr;
    float reachDistance = 0.0f;
};
