// The "SearchToPossiblePos" behaviour (type id 57 once a built tree holds
// it): moves to a likely hiding point (a flyer above the target, a ground
// enemy to the possible search position), hands the side, centre and radius
// it chose back to Search, and after a finished move turns the search
// direction by one degree to the side and changes the radius by a random
// step in [-1000, 2000] (never below 0).
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "core/math/vector.h"

class EnemyBehavior_SearchToPossiblePos final : public EnemyBehaviorClass<EnemyBehavior_SearchToPossiblePos> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag,
              EnemyBehavior* newLeaf, bool leaving) override;

    qel::Vector3 goal;
    qel::Vector3 centreBack;
    int32_t area = 0;
    float radiusBack = 0.0f;
    const void* moveDef = nullptr;
    uint8_t sideBack = 0;
    float reachDistance = 0.0f;
};
