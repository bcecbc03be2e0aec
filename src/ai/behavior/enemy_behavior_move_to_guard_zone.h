// The "MoveToGuardZone" behaviour (type id 33 once a built tree holds it):
// brings an enemy that strayed outside its guard zones back into the zone
// its movement tuning names, to a point towards its target (or, without
// one, a random point of the zone's first quadrant) that a navigation probe
// from the zone's centre reaches. It keeps the goal's area handle, which its
// registry entry's destroy function releases.
#pragma once

#include "ai/area_handle.h"
#include "ai/behavior/enemy_behavior.h"
#include "core/math/vector.h"

struct EnemyMoveDef;

class EnemyBehavior_MoveToGuardZone final : public EnemyBehaviorClass<EnemyBehavior_MoveToGuardZone> {
public:
    // The probe's limits: how far off its area the centre may lie and the
    // link angle (the whole half turn).
    static constexpr float kOffAreaLimit = 31.605f;
    static constexpr float kLinkAngleDegrees = 180.0f;

    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Relocate(const qel::Vector3& offset) override;
    // Its registry entry's destroy function: the area handle goes.
    static void Destroy(EnemyBehavior* node);

    qel::Vector3 goal;
    AreaHandle area;
    const EnemyMoveDef* moveDef = nullptr;
};
