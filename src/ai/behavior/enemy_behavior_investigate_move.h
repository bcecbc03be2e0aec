// The "InvestigateMove" behaviour (type id 22 once a built tree holds it):
// walks with the investigate tuning's walk definition to the sensed target,
// or else to Investigate's stored point, kept inside the guard zones unless
// the placement options let the investigation leave them, once the point is
// out of reach and its background path probe finds the way. While the probe
// is pending it holds the sequence's place without a request.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "core/math/vector.h"

struct EnemyMoveDef;

class EnemyBehavior_InvestigateMove final : public EnemyBehaviorClass<EnemyBehavior_InvestigateMove> {
public:
    void Init(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Activate(Instance*, EnemyBehavior*, bool) override {}

    qel::Vector3 targetPoint;
    int32_t area = -1;
    const EnemyMoveDef* moveDef = nullptr;
    uint8_t waitingForRoute = 0;   // entered while the probe is pending: no request
};
