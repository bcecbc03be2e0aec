/*
 * Behaviours act through these helpers: they turn a decision into a state-machine request, keep
 * one background path probe per enemy, and test points against guard zones and the navigation.
 * Nearly everything is read from or written to the enemy's data block, and a missing block usually
 * ends the call early. For travel, UpdatePathProbe is called until it answers true, then
 * RequestMove asks for the movement state, hands the finished path to the routing and idles the
 * probe for the next goal. The point tests change nothing in the enemy, so they may be called in
 * any order.
 */
#include "ai/behavior/enemy_behavior_helpers.h"

#include <cmath>
#include <cstring>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_requests.h"
#include "ai/enemy_nav_position.h"
#include "ai/enemy_routing.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_registry.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"

namespace {

// The steepest area a path probe starts on, in degrees from the enemy's up.
constexpr float kProbeStartAreaDegrees = 70.0f;
// What an instance stands on: a player answers its support's markup item.
constexpr int32_t kQuerySupport = 328;

// Shared body of the typed request functions: the payload's type selects the
// EnemyStateSwitchRequestFor overload, so animation and crouch requests differ only in what they
// pass in.
template <class T>
bool RequestOn(Instance* instance, const char* stateName, const T& payload, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    // Layer 0 goes through the call that takes no layer argument; the others must name theirs.
    if (layer == 0)
        return block->stateMachine.RequestStateByName(instance, block->behaviorContext, stateName, &request,
                                                      EnemyStateMachine::kReplace);
    return block->stateMachine.RequestNamedState(instance, block->behaviorContext, layer, stateName, &request,
                                                 EnemyStateMachine::kReplace);
}

// Compares by text, not by pointer. A null state or a state without a name matches nothing, so
// callers can pass a layer's current state unchecked.
bool Named(const EnemyState* state, const char* name) {
    return state != nullptr && state->name != nullptr && std::strcmp(state->name, name) == 0;
}

}  // namespace

EnemyAnimationSwitchData MakeAnimationRequest(const AnimRef* anim, int32_t duration) {
    EnemyAnimationSwitchData payload{};
    payload.anim = anim;
    payload.duration = duration;
    payload.alignment = EnemyAnimDriver::Alignment{};
    return payload;
}

bool RequestAnimationState(Instance* instance, const char* stateName, const EnemyAnimationSwitchData& payload,
                           int32_t layer) {
    return RequestOn(instance, stateName, payload, layer);
}

bool RequestCrouchState(Instance* instance, const char* stateName, const EnemyCrouchSwitchData& payload,
                        int32_t layer) {
    return RequestOn(instance, stateName, payload, layer);
}

bool RequestPlainState(Instance* instance, const char* stateName) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // The null request pointer is what makes this a request without payload. The block test must
    // stay first, since the right-hand side dereferences it.
    return block != nullptr && block->stateMachine.RequestStateByName(instance, block->behaviorContext, stateName,
                                                                      nullptr, EnemyStateMachine::kReplace);
}

bool RequestMove(Instance* instance, const qel::Vector3& goalPoint, const void* moveDef) {
    // Checked here because the position is read below, before the other overload gets to look up
    // the data block.
    if (instance == nullptr) return false;
    EnemyMoveSwitchData payload{};
    payload.goalPoint = goalPoint;
    payload.startPoint = instance->position;
    payload.moveDef = moveDef;
    return RequestMove(instance, payload);
}

EnemyMoveSwitchData MakeBehaviorMoveRequest(const Instance* instance, const qel::Vector3& goalPoint,
                                            const void* moveDef) {
    EnemyMoveSwitchData payload{};
    payload.goalPoint = goalPoint;
    payload.moveDef = moveDef;
    // Without an instance the start point keeps its default, and the payload is still returned
    // with its other fields filled.
    if (instance != nullptr) payload.startPoint = instance->position;
    payload.facingTolerance = -1.0f;
    payload.engageWhileMoving = 1;
    payload.stepDistance = EnemyMoveSwitchData::kDefinitionStep;
    // Below zero means "not given": RequestMove replaces it with the definition's arrival
    // distance, or with 0 when there is no definition.
    payload.arrivalDistance = -1.0f;
    payload.routeRadius = -1.0f;
    payload.playStopAnim = 1;
    payload.allowStandAnim = 1;
    payload.timeLimit = -1;
    return payload;
}

bool RequestMove(Instance* instance, const EnemyMoveSwitchData& payload) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    // An enemy with a mover flies and gets its own movement state; the payload is the same for
    // both.
    const EnemyState* state = EnemyStateRegistry::FindState(block->mover != nullptr ? "FlyerMove" : "MoveIdle");
    // A refusal returns before the probe or the routing is touched, so a finished path is still
    // there for the next attempt.
    if (!ENEMY_RequestNavMove(instance, state, payload, EnemyStateMachine::kReplace)) return false;
    PathProbe& probe = block->routeRequest;
    float arrival = payload.arrivalDistance;
    const EnemyMoveDef* def = EnemyMoveDef::From(payload.moveDef);
    // For example, a payload of -1 with a definition of 40 arrives at 40, while a payload of 0 is
    // kept as 0 because only negative values fall through to the definition.
    if (arrival < 0.0f) arrival = def != nullptr ? static_cast<float>(def->arrivalDistance) : 0.0f;
    // This has to run before the probe is idled below: the stored path is handed over only while
    // the state is still kDone, and otherwise the route starts with a null path.
    block->routing.StartRoute(probe.state == PathProbe::kDone ? &block->routing.path : nullptr, arrival);
    probe.previousGoal = probe.goal;
    ENEMY_SetRouteState(probe, PathProbe::kIdle);
    return true;
}

bool UpdatePathProbe(Instance* instance, const void* moveDef, const qel::Vector3& goal) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    PathProbe& probe = block->routeRequest;
    // The goal is read only when the probe is idle. While it is pending or done, the answer
    // concerns the goal it was issued with, and done persists across calls until something such as
    // an accepted RequestMove idles it.
    switch (probe.state) {
    // Issuing never answers true in the same call; the result is picked up by a later one. The -1
    // radius selects the object data's tolerance.
    case PathProbe::kIdle: IssuePathProbe(instance, moveDef, instance->position, goal, -1.0f); return false;
    case PathProbe::kPending: return false;
    case PathProbe::kDone: return true;
    default:
        probe.previousGoal = probe.goal;
        ENEMY_SetRouteState(probe, PathProbe::kIdle);
        return false;
    }
}

bool IssuePathProbe(Instance* instance, const void* moveDef, const qel::Vector3& from, const qel::Vector3& to,
                    float radius) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    PathProbe& probe = block->routeRequest;
    // A pending probe keeps its own goal and start; the new request is dropped, not queued behind
    // it.
    if (probe.state == PathProbe::kPending) return false;
    // Written as a negation so that a NaN radius also takes the default. A radius of -1 is
    // replaced, while -0.5 or 0 is passed on as given.
    if (!(radius > -1.0f)) {
        const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
        const auto* nav = data != nullptr ? static_cast<const EnemyNavSettings*>(data->navLayerSettings.Get()) : nullptr;
        radius = nav != nullptr ? nav->horizontalTolerance : 0.0f;
    }
    // The start area is the closest walkable one whose slope the enemy can
    // stand on; the route service finds the goal's.
    AreaHandle start;
    ENEMY_FindClosestWalkableArea(start, instance, kProbeStartAreaDegrees);
    probe.Start(start, AreaHandle(), from, to, ENEMY_RouteAvoidFlags(instance, moveDef), radius);
    return probe.state == PathProbe::kPending;
}

// Compares squares to avoid the root. The test is strict: an offset of (3, 4, 0) has square 25, so
// it fails for d = 5 and passes for d = 5.1. With d = 0 even equal points fail.
bool IsWithinDistance3D(const qel::Vector3& a, const qel::Vector3& b, float d) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z < d * d;
}

bool IsWithinDistance2D(const qel::Vector3& a, const qel::Vector3& b, float d) {
    const float x = a.x - b.x, y = a.y - b.y;
    return x * x + y * y < d * d;
}

namespace {

const EnemyGuardZones* ZonesOf(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? &block->combat.guardZones : nullptr;
}

// A guard zone's band along the world up axis.
constexpr float kGuardZoneHeight = 320.0f;

}  // namespace

bool GetGuardZone(const Instance* instance, int32_t index, qel::Vector3& centre, int32_t& radius,
                  int32_t& outerRadius) {
    const EnemyGuardZones* zones = ZonesOf(instance);
    // On false the three outputs are left as the caller had them.
    if (zones == nullptr || index < 0 || index >= zones->circleCount) return false;
    const EnemyGuardZones::Circle& circle = zones->circles[index];
    centre = circle.centre;
    radius = circle.radius;
    outerRadius = circle.outerRadius;
    return true;
}

bool AcceptTacticalCandidate(const Instance* instance, const qel::Vector3& point, int32_t tacticRecord,
                             int32_t secondRecord, int32_t key) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemyTacticalMemory::UsedPositions& used = block->combat.tactical.used;
    const bool useOuter = block->targeting.current.IsValid();
    // When a tactic record is given it decides alone, and secondRecord is not consulted even if
    // the used positions refuse the point.
    if (tacticRecord != -1) {
        if (used.HasWithBitClear(tacticRecord, key)) return false;
        return IsInGuardZone(instance, point, useOuter);
    }
    if (secondRecord != -1)
        return !used.HasWithBitSet(secondRecord, key) && IsInGuardZone(instance, point, useOuter);
    return false;
}

bool IsInGuardZone(const Instance* instance, const qel::Vector3& point, bool useOuter) {
    const EnemyGuardZones* zones = ZonesOf(instance);
    // An enemy with neither circles nor half-planes is unrestricted, so an empty set accepts every
    // point instead of refusing it.
    if (zones == nullptr || (zones->circleCount <= 0 && zones->halfPlaneCount <= 0)) return true;
    // The count is capped at the array's size so the loop cannot read past the last circle.
    const int32_t circles = zones->circleCount < EnemyGuardZones::kCircles ? zones->circleCount : EnemyGuardZones::kCircles;
    for (int32_t i = 0; i < circles; ++i) {
        const EnemyGuardZones::Circle& c = zones->circles[i];
        const float r = static_cast<float>(useOuter ? c.outerRadius : c.radius);
        // One matching circle is enough. The height band is strict and symmetric: 319 above or
        // below the centre passes, 320 does not.
        if (std::fabs(point.z - c.centre.z) < kGuardZoneHeight && IsWithinDistance2D(point, c.centre, r)) return true;
    }
    // Each half-plane is a boundary point and, next in the list, its normal.
    for (int32_t k = 0; k < zones->halfPlaneCount && k + 1 < EnemyGuardZones::kHalfPlaneVectors; ++k) {
        const qel::Vector3& at = zones->halfPlanes[k];
        const qel::Vector3& normal = zones->halfPlanes[k + 1];
        // The sign of the dot product gives the side, and z is ignored. With a boundary point at
        // (0, 0) and normal (1, 0), the point (5, 3) gives 5 and passes, while a point exactly on
        // the line gives 0 and does not.
        if ((point.x - at.x) * normal.x + (point.y - at.y) * normal.y > 0.0f) return true;
    }
    return false;
}

qel::Vector3 ClampToGuardZone(const Instance* instance, const qel::Vector3& point, bool useOuter, float scale,
                              int32_t index) {
    const EnemyGuardZones* zones = ZonesOf(instance);
    if (zones == nullptr || index < 0 || index >= zones->circleCount || index >= EnemyGuardZones::kCircles) return point;
    const EnemyGuardZones::Circle& c = zones->circles[index];
    const float r = static_cast<float>(useOuter ? c.outerRadius : c.radius);
    const float x = point.x - c.centre.x, y = point.y - c.centre.y, z = point.z - c.centre.z;
    const float distance = std::sqrt(x * x + y * y + z * z);
    // Points inside or exactly on the radius come back unchanged. For a radius of zero or more
    // this also keeps a zero distance away from the division below.
    if (!(distance > r)) return point;
    // Distance is measured in three dimensions, so height is pulled in as well. From a centre at
    // the origin with r = 250 and scale 0.9, the point (300, 400, 0) is 500 away, k is 225 / 500 =
    // 0.45, and the result is (135, 180, 0), which is 225 from the centre.
    const float k = r * scale / distance;
    return qel::Vector3(c.centre.x + x * k, c.centre.y + y * k, c.centre.z + z * k, point.w);
}

bool IsOnActiveChain(const EnemyBehaviorTreeContext& context, const EnemyBehavior* behavior) {
    // Bounds the climb so that a loop in the parent links cannot hang it; 16 steps are allowed
    // when the context has no node count.
    int32_t limit = context.nodeCount > 0 ? context.nodeCount : 16;
    for (const EnemyBehavior* node = context.activeLeaf; node != nullptr && node != context.root && limit-- > 0;
         node = node->Parent())
        if (node == behavior) return true;
    return false;
}

bool IsActiveLeafType(const EnemyBehaviorTreeContext& context, int32_t typeId) {
    return context.activeLeaf != nullptr ? context.activeLeaf->GetTypeId() == typeId : typeId == -1;
}

bool IsDeadOrNapping(const Instance* instance) {
    // No instance counts as dead, but an instance without enemy data counts as alive unless its
    // dying flag is set.
    if (instance == nullptr || (instance->flags & kInstanceFlagDying) != 0) return true;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemyState* state = block->stateMachine.current[0];
    return Named(state, "RegenerateDeath") || Named(state, "Nap");
}

uint32_t ENEMY_TraversalMask(const Instance* instance) {
    const EnemyMovementComponent* movement = GetMovementComponent(instance);
    if (movement == nullptr) return 0;
    const uint32_t f = movement->flags;
    // Bit 0 overrides the table, so the other mover bits need not be looked at.
    if ((f & 0x1u) != 0) return 0xFFFFFFFFu;
    // Each mover bit of the movement flags to the support kinds it crosses.
    static constexpr struct {
        uint32_t mover, kinds;
    } kMap[] = {{0x2u, 0x8000u},      {0x8u, 0x10000u},     {0x10u, 0x20000u},    {0x80u, 0x400000u},
                {0x400u, 0x2000000u}, {0x800u, 0x4000000u}, {0x1000u, 0x40000000u}};
    uint32_t mask = 0;
    for (const auto& m : kMap)
        if ((f & m.mover) != 0) mask |= m.kinds;
    return mask;
}

bool CanReachTargetSupport(const Instance* instance, const Instance* target) {
    if (instance == nullptr || target == nullptr) return false;
    // The answer is the support's markup item; it is used only when it names
    // one of the markup pool's items (other instances answer this query with
    // other words).
    const VQMarkupManager* manager = GetMarkupManager();
    const uintptr_t answer = INSTANCE_Query(const_cast<Instance*>(target), kQuerySupport);
    if (manager == nullptr || answer == 0 || manager->Item(0) == nullptr) return false;
    const uintptr_t first = reinterpret_cast<uintptr_t>(manager->Item(0));
    // The lower bound comes first because the subtraction is unsigned and would wrap. The
    // remainder then rejects addresses that do not fall on the start of an item.
    if (answer < first || (answer - first) % sizeof(MarkupItem) != 0) return false;
    const MarkupItem* support = manager->Item(static_cast<int32_t>((answer - first) / sizeof(MarkupItem)));
    // The index was narrowed to 32 bits, so the item found must have exactly the address that was
    // answered before it is read.
    if (support == nullptr || reinterpret_cast<uintptr_t>(support) != answer) return false;
    // A support that can be walked: in use and not switched off.
    if (!support->inUse || (support->flags & kMarkupFlagDisabled) != 0) return false;
    // An enemy without a movement component has mask 0 and therefore reaches no support.
    return (support->flags & ENEMY_TraversalMask(instance)) != 0;
}

bool IsAirborneState(const EnemyState* state) {
    for (const char* name : {"Fall", "Splat", "Land", "Getup", "FallDead"})
        if (Named(state, name)) return true;
    return false;
}

uint32_t ENEMY_PlacementOptions(const Instance* instance) {
    // The argument is the offset just past the four option bytes that are copied below.
    const uint8_t* intro = ENEMY_GetIntroRecord(instance, kEnemyIntroFlags + 4);
    if (intro == nullptr) return 0;
    uint32_t options;
    // Copied bytewise because the record is a plain byte pointer, which promises neither alignment
    // nor a uint32_t object at that offset.
    std::memcpy(&options, intro + kEnemyIntroFlags, sizeof options);
    return options;
}

// ---- points on the navigation ----

bool SnapToNavArea(qel::Vector3& out, const qel::Vector3& point, int32_t layer) {
    const float at[3] = {point.x, point.y, point.z};
    NavAreaRef area;
    float closest[3];
    // On failure `out` is untouched. On success it may be the same vector as `point`, since the
    // coordinates were copied first and w is read before the assignment.
    if (!NAVKIT_ClosestArea(layer, at, NavSearchParams{}, area, closest)) return false;
    out = qel::Vector3(closest[0], closest[1], closest[2], point.w);
    return true;
}

namespace {

// The offset split along `up`: within `horizontal` across it and within
// `vertical` along it (both strictly).
bool OffsetWithin(const qel::Vector3& offset, const qel::Vector3& up, float horizontal, float vertical) {
    // Expects `up` to be of unit length, otherwise the split is off. With up (0, 0, 1), the offset
    // (3, 4, 2) gives 2 along and (3, 4, 0) across, so it needs `horizontal` above 5 and
    // `vertical` above 2.
    const float along = qel::Vector3Dot(offset, up);
    const qel::Vector3 across = offset - up * along;
    return qel::Vector3LengthSquared(across) < horizontal * horizontal && std::fabs(along) < vertical;
}

}  // namespace

bool IsPointOnNavigation(const Instance* instance, const qel::Vector3& from, const qel::Vector3& point,
                         const AreaHandle& area, float horizontal, float vertical, qel::Vector3& out) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    if (block->mover != nullptr) {
        out = point;
        // The nearest place is the point itself, so there is no offset and only the limits matter:
        // a zero limit still refuses the point, although `out` has been written.
        return OffsetWithin(qel::Vector3(), qel::kWorldUp, horizontal, vertical);
    }
    if (!area.IsValid()) return false;
    const float at[3] = {point.x, point.y, point.z};
    float projected[3];
    if (!NAVKIT_ClosestPointInArea(area.Area(), at, projected)) return false;
    out = qel::Vector3(projected[0], projected[1], projected[2], point.w);
    qel::Vector3 normal;
    area.GetNormal(normal);
    // The offset test precedes the search for reachable areas, so a point too far off the area is
    // refused without that query. `out` already holds the projection by then, so callers should
    // rely on it only when the answer is true.
    if (!OffsetWithin(qel::Vector3DiffXYZ(out, point), normal, horizontal, vertical)) return false;
    NavAreaRef start;
    const EnemyRouting::NavPosition& tracked = block->routing.navPosition;
    // The tracked area wins when it is valid, and `from` is then unused; it matters only for the
    // lookup in the other branch.
    if (tracked.area.IsValid()) {
        start = tracked.area.Area();
    } else {
        const float origin[3] = {from.x, from.y, from.z};
        float closest[3];
        if (!NAVKIT_ClosestArea(block->navLayer.layer, origin, NavSearchParams{}, start, closest)) return false;
    }
    // The areas the kit reaches from there that touch the projected point.
    constexpr int32_t kAreas = 8;
    NavAreaRef reached[kAreas];
    // The search uses the projected point because that one lies on the area, whereas the original
    // may float above or below it.
    const int32_t n = NAVKIT_ReachableAreas(start, projected, 1.0f, NavSearchParams{}, reached, kAreas);
    const NavAreaRef goal = area.Area();
    for (int32_t i = 0; i < n; ++i)
        if (reached[i] == goal) return true;
    return false;
}

// Fields are reset one by one, so a field added to the record keeps its old value until it is
// cleared here too.
void ClearPanicRecord(EnemyPanicRecord& record) {
    record.kind = EnemyPanicRecord::kNone;
    record.moveDef = nullptr;
    record.extra = 0;
    record.threat = qel::InstanceHandle{};
    record.second = qel::InstanceHandle{};
    record.time = GameTime{};
}
