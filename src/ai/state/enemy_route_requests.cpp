/*
 * Finds a goal for a moving enemy, starts the path probe towards it and decides when the route
 * must be laid again. ENEMY_RequestRoute only starts the probe in the enemy's data block;
 * ENEMY_EnsureRoute, called again later, turns the finished probe into a route and afterwards
 * tests one reason after another for a new request. Both work on the same EnemyMoveData, whose
 * goal point and goal motion are the values later checks compare with. A request without a usable
 * goal halts the enemy and reports failure.
 */
#include "ai/state/enemy_route_requests.h"

#include "ai/behavior/enemy_placement.h"
#include "ai/state/enemy_state_flyer_move.h"

#include <cmath>
#include <cstring>

#include "ai/character_motion.h"
#include "ai/attach_point.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_nav_position.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_move_goals.h"
#include "ai/state/enemy_state_anim.h"
#include "instance/record/instance.h"
#include "physics/collision_ray.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kGroundRayFlags = 0x042C11ABu;
constexpr uint32_t kGoalGroundRayFlags = 0x442C11E3u;
constexpr float kGroundReach = 500.0f;
// Goal-motion changes below this (per unit of time) keep the route.
constexpr float kMotionChange = 5.2675f;
constexpr float kStartAreaDegrees = 70.0f;
// The route radius of the object data is the float at +128.
constexpr size_t kObjectRouteRadius = 128;

float ArrivalOf(const EnemyMoveSwitchData& payload) {
    // A negative distance means the move definition decides, while 0 is a real value. With a
    // definition of 30, a payload of -1 gives 30 and a payload of 0 gives 0.
    if (payload.arrivalDistance >= 0.0f) return payload.arrivalDistance;
    const EnemyMoveDef* def = EnemyMoveDef::From(payload.moveDef);
    return def != nullptr ? static_cast<float>(def->arrivalDistance) : 0.0f;
}

// The probe has served: its goal is kept as the previous one and it is idle.
void Consume(PathProbe& probe) {
    probe.previousGoal = probe.goal;
    // Leaving the done state keeps the next ENEMY_EnsureRoute call from starting the same route
    // again.
    ENEMY_SetRouteState(probe, PathProbe::kIdle);
}

float ObjectRouteRadius(const Instance* instance) {
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    if (data == nullptr) return 0.0f;
    float radius;
    // The copy reads the float without breaking aliasing or alignment rules; the record must reach
    // at least 132 bytes.
    std::memcpy(&radius, reinterpret_cast<const uint8_t*>(data) + kObjectRouteRadius, sizeof radius);
    return radius;
}

// Returns false in every case, so callers can halt, report and leave in a single statement.
bool Fail(Instance* instance, const EnemyMoveData& data) {
    const auto* set = static_cast<const MoveAnimSet*>(ENEMY_ChooseMoveAnimSet(instance, data.request.moveDef));
    const AnimRef* halt = ENEMY_GetHaltAnim(instance, set);
    if (halt != nullptr && halt->IsSet()) {
        ENEMY_RequestMoveHaltAnim(instance, 0, *halt);
    } else {
        ENEMY_RequestMoveHalt(instance, 0);
    }
    ENEMY_ReportStateResult(instance, false);
    return false;
}

}  // namespace

bool ENEMY_RequestRoute(Instance* instance, EnemyMoveData& data, int32_t layer) {
    (void)layer;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    qel::Vector3 goal = data.request.goalPoint;
    Instance* goalInstance = data.request.goalInstance.Get();
    // A goal instance that still exists overrides the stored goal point.
    if (goalInstance != nullptr) goal = goalInstance->position;
    // A reserved place around the target is the goal while it is granted; a
    // place lost since the route was laid ends the move.
    bool slotGoal = false;
    TargetSlot* slot = data.request.useCombatSlot != 0 ? ENEMY_GetTargetSlot(instance) : nullptr;
    if (slot != nullptr && slot->IsHolderValid()) {
        const bool lost = !slot->IsAssigned() && slot->changed != 0;
        // The mark is read first and then cleared, so the same change does not trigger another
        // request in check e of ENEMY_EnsureRoute.
        slot->changed = 0;
        if (lost) return Fail(instance, data);
        if (slot->IsAssigned() && ReservedSlotPosition(*slot, goal)) {
            slotGoal = true;
            // Taking over the slot's target as goal instance lets the later checks follow it,
            // since most of them need one.
            if (goalInstance == nullptr) {
                data.request.goalInstance = slot->target;
                goalInstance = slot->target.Get();
            }
        }
    }
    // A reserved place is used as it is; only a bare goal instance gets a point picked beside it.
    if (goalInstance != nullptr && !slotGoal) {
        if (!FLYER_PickOffsetPoint(goal, instance, goalInstance->position, data.request.sideOffset)) {
            return Fail(instance, data);
        }
    }
    // Keeps NaN and infinite coordinates out of the ray cast and the probe.
    if (!std::isfinite(goal.x) || !std::isfinite(goal.y) || !std::isfinite(goal.z)) return Fail(instance, data);
    CollisionHit hit;
    const qel::Vector3 above(goal.x, goal.y, goal.z + kGroundReach), below(goal.x, goal.y, goal.z - kGroundReach);
    // The goal is dropped onto the ground hit by a vertical ray: for a goal at height 40 it runs
    // from 540 down to -460. No ground in that span fails the request.
    if (!CollisionRayCast(kGroundRayFlags, above, below, hit, instance)) return Fail(instance, data);
    goal = qel::Vector3(hit.position.x, hit.position.y, hit.position.z, 0.0f);
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    if (goalInstance != nullptr && def != nullptr && (def->flags & 1u) != 0) {
        // The pursuit tuning's lead, in hundredths, is both the lead time and
        // the speed; without one the intercept takes animation 1's speed.
        const auto* pursuit =
            ENEMY_FindComponentAs<EnemyPursuitTuning>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotPursuit);
        const float f = pursuit != nullptr ? static_cast<float>(pursuit->leadPercent) / 100.0f : 0.0f;
        goal = PredictInterceptPoint(instance, goalInstance, goal, 1, f != 0.0f, f, f);
    }
    const int32_t flags = ENEMY_RouteAvoidFlags(instance, data.request.moveDef);
    data.flags &= ~EnemyMoveData::kFlagWithinStep;
    // Any radius above -1 is taken as given, 0 included; -1 or less falls back to the object data.
    const float radius = data.request.routeRadius > -1.0f ? data.request.routeRadius : ObjectRouteRadius(instance);
    AreaHandle start;
    ENEMY_FindClosestWalkableArea(start, instance, kStartAreaDegrees);
    // True means the probe was started, not that a path exists. The outcome shows up in the
    // probe's state.
    block->routeRequest.Start(start, AreaHandle(), instance->position, goal, flags, radius);
    return true;
}

bool ENEMY_EnsureRoute(Instance* instance, EnemyMoveData& data, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    PathProbe& probe = block->routeRequest;
    EnemyRouting& routing = block->routing;
    const Instance* goalInstance = data.request.goalInstance.Get();
    switch (probe.state) {
    // Returning before the checks keeps a running probe from being restarted on each call.
    case PathProbe::kPending: return true;
    case PathProbe::kDone:
        routing.StartRoute(&routing.path, ArrivalOf(data.request));
        data.request.startPoint = probe.start;
        // This position is the reference from which check c measures how far the goal has moved.
        data.request.goalPoint = goalInstance != nullptr ? goalInstance->position : probe.goal;
        Consume(probe);
        return true;
    // A failed probe is not reported here; the checks below may ask for a route again.
    case PathProbe::kFailed: Consume(probe); break;
    default: break;
    }
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    const Instance* owner = instance;
    // a: off the route.
    if (def != nullptr && routing.HasRoute() &&
        qel::Vector3Length(qel::Vector3DiffXYZ(owner->position, routing.cursor.projected)) >
            static_cast<float>(def->rerouteDistance)) {
        return ENEMY_RequestRoute(instance, data, layer);
    }
    // b: a moving goal changed its motion.
    if ((data.flags & EnemyMoveData::kFlagMovingGoal) != 0 && goalInstance != nullptr) {
        const qel::Vector3 motion = INSTANCE_GetCharacterMotion(goalInstance);
        // A goal that has stopped gets one new route and loses the flag, which hands it over to
        // check c from then on.
        if (qel::Vector3LengthSquared(motion) == 0.0f) {
            data.flags &= ~EnemyMoveData::kFlagMovingGoal;
            return ENEMY_RequestRoute(instance, data, layer);
        }
        const qel::Vector3 old = data.request.goalMotion;
        const float dt = block->stateMachine.GetUpdateInterval();
        const float a = qel::Vector3Length(motion), b = qel::Vector3Length(old);
        // The allowed change grows with the update interval: at 0.5 the speeds may differ by about
        // 2.63.
        bool fires = std::fabs(a - b) > dt * kMotionChange;
        // Fires on a turn of more than 5 degrees. The test of b prevents a division by zero, and a
        // cannot be zero because a resting goal returned above.
        if (!fires && b != 0.0f && qel::Vector3Dot(motion, old) / (a * b) < std::cos(5.0f * kPi / 180.0f)) fires = true;
        // Stored even when nothing fires, so each comparison is with the motion of the previous
        // check and a slow drift does not add up.
        data.request.goalMotion = motion;
        if (fires) return ENEMY_RequestRoute(instance, data, layer);
    }
    // c: the goal moved.
    if ((data.flags & EnemyMoveData::kFlagMovingGoal) == 0 && goalInstance != nullptr && def != nullptr) {
        const qel::Vector3 up = ENEMY_LocalToWorld(instance, qel::kWorldUp);
        const qel::Vector3 d = qel::Vector3DiffXYZ(data.request.goalPoint, goalInstance->position);
        const float along = qel::Vector3Dot(d, up);
        const float v = std::fabs(along);
        const float m = qel::Vector3Length(qel::Vector3DiffXYZ(d, qel::Vector3ScaledXYZ(up, along)));
        // The goal's shift is split along the enemy's up axis (v) and across it (m), and both must
        // pass. With up (0, 0, 1) a shift of (3, 4, 2) gives v = 2 and m = 5. Negative follow
        // limits mean no limit, and a negative regoalDistance turns the check off.
        if (v >= def->regoalHeight && (def->followHeightLimit < 0 || v < def->followHeightLimit) &&
            def->regoalDistance >= 0 && m >= def->regoalDistance && (def->followLimit < 0 || m <= def->followLimit)) {
            return ENEMY_RequestRoute(instance, data, layer);
        }
    }
    // d: the kit no longer holds the stored path (its unit's graphs went).
    if (routing.HasRoute() && routing.path.count > 0 && !NavHandleIsValid(routing.path))
        return ENEMY_RequestRoute(instance, data, layer);
    // e: the place reserved around the goal moved or was lost.
    if (data.request.useCombatSlot != 0 && goalInstance != nullptr) {
        TargetSlot* slot = ENEMY_GetTargetSlot(instance);
        if (slot != nullptr && slot->target.Get() == goalInstance && slot->changed != 0) {
            slot->changed = 0;
            return ENEMY_RequestRoute(instance, data, layer);
        }
    }
    // f: the slope ahead no longer suits the enemy.
    if (!routing.IsSlopeCompatible()) return ENEMY_RequestRoute(instance, data, layer);
    // The present route stands. A failed request also returns false, but has already halted the
    // enemy and reported it.
    return false;
}

void ENEMY_CheckGroundAhead(Instance* instance, const EnemyMoveData& data) {
    if (data.request.checkGroundAtGoal == 0) return;
    const EnemyObjectDataRecord* object = ENEMY_GetObjectDataRecord(instance);
    const float up = object != nullptr ? static_cast<float>(object->groundReachAbove) : 0.0f;
    const float down = object != nullptr ? static_cast<float>(object->groundReachBelow) : 0.0f;
    const qel::Vector3& g = data.request.goalPoint;
    CollisionHit hit;
    // Casts at the goal point, not in front of the enemy: a goal at height 10 with reaches 2 and 5
    // is tested from 12 down to 5. Missing ground only reports failure; no halt is requested here.
    if (!CollisionRayCast(kGoalGroundRayFlags, qel::Vector3(g.x, g.y, g.z + up), qel::Vector3(g.x, g.y, g.z - down),
                          hit, instance)) {
        ENEMY_ReportStateResult(instance, false);
    }
}
