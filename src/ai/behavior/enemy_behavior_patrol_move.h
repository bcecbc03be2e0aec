// The "PatrolMove" behaviour (type id 43 once a built tree holds it): walks
// to the current waypoint (kept inside the guard zones unless the placement
// options let it leave them) once its background path probe finds the way,
// raises the patrol-move flag below kind 4 while it runs, and raises the
// script's waypoint-reached event when the move ends successfully.
#pragma once

#include "ai/behavior/enemy_behavior.h"
#include "core/math/vector.h"

struct EnemyMoveDef;

class EnemyBehavior_PatrolMove final : public EnemyBehaviorClass<EnemyBehavior_PatrolMove> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag,
              EnemyBehavior* newLeaf, bool leaving) override;

    qel::Vector3 targetPoint;
    const EnemyMoveDef* moveDef = nullptr;
};
