// The route follower of EnemyRouting and the services beside it.
#include "ai/enemy_route_follow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_registry.h"
#include "ai/enemy_services.h"
#include "ai/managed_links.h"
#include "ai/point_blocker.h"
#include "ai/route_points.h"
#include "core/math/vector.h"
#include "instance/record/instance.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
constexpr float kDefaultBlockRadius = 316.05f;
constexpr float kDefaultBlockHeight = 1264.2f;
// A jump link is waited for only this near (along +Z and across).
constexpr float kLinkWaitReach = 1000.0f;
constexpr float kSlopeLimitDegrees = 50.0f;

// The cursor's steering values for one owner. They stay 0 when the owner has no object data
// record.
struct FollowTuning {
    float lookAhead = 0.0f;
    float lateralGain = 0.0f;
    float pull = 0.0f;
};

// Reads the values afresh on each call, so a change of offNavState takes effect at once: the
// carrot's pull is dropped to 0 while that state is set.
FollowTuning TuningOf(const EnemyRouting& routing, const Instance* owner) {
    FollowTuning t;
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(owner);
    if (data == nullptr) return t;
    t.lookAhead = data->lookAhead;
    t.lateralGain = data->lateralGain;
    t.pull = routing.offNavState != 0 ? 0.0f : data->carrotPull;
    return t;
}

// Removes the part of `v` along `axis`, which must have unit length: (3, 4, 5) with axis (0, 0, 1)
// gives (3, 4, 0). A longer axis would take away too much.
qel::Vector3 Flatten(const qel::Vector3& v, const qel::Vector3& axis) {
    return qel::Vector3DiffXYZ(v, qel::Vector3ScaledXYZ(axis, qel::Vector3Dot(v, axis)));
}

// Set while a wait-chain query is being forwarded: how deep it went.
int32_t s_waitChainDepth = 0;

// Walks the whole registry on each call. ENEMY_AnswerWaitChain uses the count as the limit on how
// far a query may be forwarded.
int32_t RegisteredEnemyCount() {
    int32_t n = 0;
    EnemyIterator it;
    for (it.Begin(); !it.AtEnd(); it.Next()) ++n;
    return n;
}

}  // namespace

// ---- routing ----

void EnemyRouting::SetRoute(const RoutePointBuffer& from, float arrival) {
    // The count is clamped before the copy so that a bad one cannot run past the fixed arrays.
    // Entries beyond it keep old data, so readers must stay below `count`.
    route.count = std::clamp(from.count, 0, RoutePointBuffer::kCapacity);
    for (int32_t i = 0; i < route.count; ++i) {
        route.points[i] = from.points[i];
        route.areas[i] = from.areas[i];
        route.links[i] = from.links[i];
        route.normals[i] = from.normals[i];
        route.kinds[i] = from.kinds[i];
    }
    route.ComputeSegments();
    // The cursor keeps a pointer to this object's route, so the points and segments are filled in
    // first, and a routing block copied elsewhere needs its cursor reset.
    cursor.Reset(&route);
    arrivalDistance = arrival;
    // An empty route is still marked present, with the failed bit added. That is why the readers
    // below test `count` as well as the flag.
    routeFlags = route.count > 0 ? kRoutePresent : (kRoutePresent | kRouteFailed);
    linkFlag = 0;
}

// Does nothing unless the cursor's target is a link point, so a repeated call cannot skip ordinary
// points. After passing the link, the cursor is advanced at once with a turn radius of -1, the
// value FollowRoute also uses when it has none.
void EnemyRouting::AdvancePastLink() {
    const int32_t at = cursor.target;
    if (route.count <= 0 || at < 0 || at >= route.count || !RoutePointIsLink(route.kinds[at])) return;
    cursor.PassLink();
    if (const Instance* owner = Owner()) {
        const FollowTuning tuning = TuningOf(*this, owner);
        cursor.Advance(owner, tuning.lookAhead, tuning.lateralGain, tuning.pull, -1.0f, 0.0f);
    }
    linkFlag = 0;
}

bool EnemyRouting::HasArrived() const {
    const Instance* owner = Owner();
    if (owner == nullptr || route.count <= 0) return false;
    // Measured to the last point, whichever point the cursor is on, and with a tenth taken off the
    // distance: an arrival distance of 100 is tested as 90.
    return !ENEMY_IsPointOutOfReach(owner, owner->position, route.points[route.count - 1], 0.9f * arrivalDistance);
}

bool EnemyRouting::IsWithinLinkTrigger(const RouteFollowResult& result, int32_t index) const {
    const Instance* owner = Owner();
    if (owner == nullptr || index < 0 || index >= route.count) return false;
    const qel::Vector3 local = ENEMY_WorldToLocal(owner, qel::Vector3DiffXYZ(route.points[index], owner->position));
    // The height test is off when triggerVertical is 0 or less, and it limits only points above
    // the owner, in the owner's own frame; a point far below still passes. Across, the limit
    // itself counts as inside: (120, 160) is 200 away and passes a trigger of 200.
    if (result.triggerVertical > 0.0f && local.z > result.triggerVertical) return false;
    return !(std::sqrt(local.x * local.x + local.y * local.y) > result.triggerHorizontal);
}

// Fills the link fields of `result` only when the target is a link within its trigger. The point
// after it is the link's far end, so a link as the last point is never reported. Any kind that is
// not a corner walk or corner jump becomes a jump, split by whether the end lies higher in z than
// the start.
bool EnemyRouting::DetectLink(RouteFollowResult& result) const {
    result.markupItem = nullptr;
    const Instance* owner = Owner();
    const int32_t i = cursor.target;
    if (owner == nullptr || i < 0 || i + 1 >= route.count || !RoutePointIsLink(route.kinds[i])) return false;
    if (!IsWithinLinkTrigger(result, i)) return false;
    result.linkStart = route.points[i];
    result.linkEnd = route.points[i + 1];
    result.startNormal = route.normals[i];
    result.endNormal = route.normals[i + 1];
    const qel::Vector3 along = qel::Vector3DiffXYZ(result.linkEnd, result.linkStart);
    result.direction = along;
    qel::Vector3Normalize(result.direction);
    const uint8_t kind = route.kinds[i];
    if (kind == kRoutePointCornerWalk) {
        result.kind = RouteFollowResult::kCornerWalk;
    } else if (kind == kRoutePointCornerJump) {
        result.kind = RouteFollowResult::kCornerJump;
    } else {
        result.kind = along.z > 0.0f ? RouteFollowResult::kJumpUp : RouteFollowResult::kJump;
    }
    return true;
}

void EnemyRouting::GetCarrotPoint(qel::Vector3& out) const {
    const Instance* owner = Owner();
    const FollowTuning t = TuningOf(*this, owner);
    out = cursor.GetCarrot(owner, t.lookAhead, t.lateralGain, t.pull, true);
}

bool EnemyRouting::GetCurrentPoint(qel::Vector3& out) const {
    if ((routeFlags & kRoutePresent) == 0 || route.count <= 0) return false;
    out = route.points[std::clamp(cursor.target, 0, route.count - 1)];
    return true;
}

qel::Vector3 EnemyRouting::GetSegmentDirection(int32_t index) const {
    if ((routeFlags & kRoutePresent) == 0) return {};
    return cursor.SegmentDirection(index);
}

// Counts the rest of the segment at the look-ahead index, then the segments after it. The factor
// is held at 0 or more, so a cursor with t = 1.2 does not subtract length.
float EnemyRouting::GetRemainingRouteLength() const {
    if (route.count <= 0 || cursor.lookAhead >= route.count - 1) return 0.0f;
    const float u = std::max(0.0f, 1.0f - cursor.t);
    float length = u * route.segLen3D[cursor.lookAhead];
    for (int32_t i = cursor.lookAhead + 1; i < route.count; ++i) length += route.segLen3D[i];
    return length;
}

// Distance left along the route, seen on the plane across `axis`, which must have unit length:
// owner to carrot, carrot to target, then the remaining points.
float EnemyRouting::GetRemainingDistance(const qel::Vector3& axis) const {
    const Instance* owner = Owner();
    if (owner == nullptr || route.count <= 0) return 0.0f;
    qel::Vector3 carrot;
    GetCarrotPoint(carrot);
    const qel::Vector3& target = route.points[std::clamp(cursor.target, 0, route.count - 1)];
    const qel::Vector3 toCarrot = Flatten(qel::Vector3DiffXYZ(carrot, owner->position), axis);
    const qel::Vector3 carrotToTarget = Flatten(qel::Vector3DiffXYZ(target, carrot), axis);
    float total = qel::Vector3Length(toCarrot);
    const float leg = qel::Vector3Length(carrotToTarget);
    // When the carrot has run past the target, the leg back is subtracted so the overshoot is not
    // counted. With the carrot 300 ahead and the target 200 ahead, the sum is 300 - 100 = 200.
    total += qel::Vector3Dot(toCarrot, carrotToTarget) < 0.0f ? -leg : leg;
    for (int32_t i = std::max(cursor.target, 0); i + 1 < route.count; ++i) {
        total += qel::Vector3Length(Flatten(qel::Vector3DiffXYZ(route.points[i + 1], route.points[i]), axis));
    }
    return total;
}

// Without a route, or on a link point, the slope is not judged and the answer is true. Otherwise
// the normal at the look-ahead point is compared with the owner's up axis, not the world's.
bool EnemyRouting::IsSlopeCompatible() const {
    if ((routeFlags & kRoutePresent) == 0 || route.count <= 0) return true;
    const int32_t i = std::clamp(cursor.lookAhead, 0, route.count - 1);
    if (RoutePointIsLink(route.kinds[i])) return true;
    return ENEMY_IsUpAxisWithin(Owner(), route.normals[i], kSlopeLimitDegrees);
}

void EnemyRouting::SetBlockingInstance(Instance* instance, const GameTime& stamp) {
    const EnemyDataBlock* other = ENEMY_GetData(instance);
    // Refuses to wait for an enemy that already waits for this one, so two enemies do not end up
    // blocking each other. The former blocker and its stamp then stay in place.
    if (other != nullptr && other->routing.blocker.Get() == Owner() && Owner() != nullptr) return;
    blocker.Set(instance);
    blockingStamp = stamp;
}

// The direction is set on each path that has an owner, but true comes back only for a heading
// flattened onto the owner's own plane, and only that one is kept in lastSteer. FollowRoute
// reports kWaiting on false, which includes a route of a single point.
bool EnemyRouting::Steer(qel::Vector3& outDirection) {
    const Instance* owner = Owner();
    if (owner == nullptr) return false;
    qel::Vector3 carrot;
    GetCarrotPoint(carrot);
    const qel::Vector3 delta = qel::Vector3DiffXYZ(carrot, owner->position);
    if (qel::Vector3IsZero(delta)) {
        outDirection = ENEMY_LocalToWorld(owner, qel::kWorldForward);
        return false;
    }
    qel::Vector3 unit = delta;
    qel::Vector3Normalize(unit);
    if (route.count < 2) {
        outDirection = unit;
        return false;
    }
    qel::Vector3 local = ENEMY_WorldToLocal(owner, delta);
    local.z = 0.0f;
    if (qel::Vector3IsZero(local)) {
        outDirection = unit;
        return false;
    }
    qel::Vector3Normalize(local);
    outDirection = ENEMY_LocalToWorld(owner, local);
    lastSteer = outDirection;
    return true;
}

// One step of following: check arrival, look for a link, advance the cursor, check whether a jump
// link is occupied, then steer. Without a move definition the trigger distances stay as the caller
// set them in `result`, and without an owner or a route the kind stays kNone.
void EnemyRouting::FollowRoute(RouteFollowResult& result, const void* moveDefBytes, float, float dt, int32_t,
                               int32_t) {
    const EnemyMoveDef* def = EnemyMoveDef::From(moveDefBytes);
    result.turnRadius = -1.0f;
    result.kind = RouteFollowResult::kNone;
    if (def != nullptr) {
        result.triggerHorizontal = def->linkTriggerHorizontal;
        result.triggerVertical = def->linkTriggerVertical;
    }
    result.pointIndex = cursor.target;
    Instance* owner = Owner();
    if (owner == nullptr || !HasRoute() || route.count <= 0) return;
    if (HasArrived()) {
        result.kind = RouteFollowResult::kDone;
        return;
    }
    bool linkFound = DetectLink(result);

    const qel::Vector3& targetPoint = route.points[std::clamp(cursor.target, 0, route.count - 1)];
    const qel::Vector3 delta = qel::Vector3DiffXYZ(targetPoint, owner->position);
    if (!qel::Vector3IsZero(delta)) {
        const qel::Vector3 forward = ENEMY_LocalToWorld(owner, qel::kWorldForward);
        qel::Vector3 unit = delta;
        qel::Vector3Normalize(unit);
        // Rounding can push the dot product of two unit vectors past 1.
        const float c = std::clamp(qel::Vector3Dot(forward, unit), -1.0f, 1.0f);
        result.turnRadius = JumpTurnRadius(delta, std::acos(c));
    }
    const qel::Vector3 velocity(owner->motion[kInstanceMotionVelocity], owner->motion[kInstanceMotionVelocity + 1],
                                owner->motion[kInstanceMotionVelocity + 2]);
    const float achievable =
        JumpTurnRadius(qel::Vector3ScaledXYZ(velocity, dt), def != nullptr ? def->turnRate * kDegrees : 0.0f);
    const FollowTuning tuning = TuningOf(*this, owner);
    // This can move the target on, so the index is read again below; result.pointIndex and
    // linkFound still belong to the target from before the call.
    cursor.Advance(owner, tuning.lookAhead, tuning.lateralGain, tuning.pull, result.turnRadius, achievable);

    bool waiting = false;
    const int32_t ti = std::clamp(cursor.target, 0, route.count - 1);
    const qel::Vector3& waitPoint = route.points[ti];
    const qel::Vector3 off = qel::Vector3DiffXYZ(waitPoint, owner->position);
    if (RoutePointIsJumpLink(route.kinds[ti]) && std::fabs(off.z) < kLinkWaitReach &&
        off.x * off.x + off.y * off.y < kLinkWaitReach * kLinkWaitReach) {
        float radius = 0.0f, height = 0.0f;
        ENEMY_GetBlockRadius(owner, radius, height);
        Instance* found = nullptr;
        // Our path-finding kit's links carry no passable bit: every jump link
        // is checked for a character standing at it.
        bool blocked = ENEMY_FindPointBlocker(&found, waitPoint, owner, radius, height);
        // The landing point is tested only when the start is free, and only when the route has a
        // point after the link.
        if (!blocked && ti + 1 < route.count) {
            blocked = ENEMY_FindPointBlocker(&found, route.points[ti + 1], owner, radius, height);
        }
        bool cycle = false;
        // Asks the blocker whether its own chain of waiting leads back to this enemy. The query
        // lives on the stack and is read right after the call, so it must be answered before
        // ENEMY_HandleMessage returns. A blocker without enemy data cannot be part of such a ring.
        if (blocked && found != nullptr && found != owner && ENEMY_GetData(found) != nullptr) {
            EnemyWaitChainQuery query;
            query.askerId = ENEMY_WaitChainId(owner);
            EnemyMessage message;
            message.sender = owner;
            message.id = kMessageWaitChain;
            message.data = reinterpret_cast<uintptr_t>(&query);
            ENEMY_HandleMessage(found, message);
            cycle = query.answer == query.askerId;
        }
        // In a ring of waiting enemies this one stops waiting and goes on, since otherwise none of
        // them would move.
        if (!blocked || cycle) {
            SetBlockingInstance(nullptr, g_enemyTime);
        } else {
            result.kind = RouteFollowResult::kWaiting;
            linkFound = false;
            waiting = true;
            if (found != owner) {
                SetBlockingInstance(found, g_enemyTime);
                const qel::Vector3 after = ti + 1 < route.count ? route.points[ti + 1] : waitPoint;
                LinkUseRegistry::Register(route.links[ti], waitPoint, after, LinkUseRegistry::kModeWait, owner,
                                          found);
                result.kind = RouteFollowResult::kDone;
                return;
            }
        }
    }
    if (!linkFound) {
        const bool steered = Steer(result.direction);
        // Steer runs even while waiting, so the direction stays current although the kind says
        // kWaiting.
        result.kind = steered && !waiting ? RouteFollowResult::kMoving : RouteFollowResult::kWaiting;
    } else {
        linkFlag = 1;
    }
    if (EnemyDataBlock* block = ENEMY_GetData(owner)) {
        // The support check is off only while the target is a corner jump and is switched back on
        // for other kinds. The early returns above leave the flag as the last full step set it.
        if (route.kinds[std::clamp(cursor.target, 0, route.count - 1)] == kRoutePointCornerJump) {
            block->grounding.flags &= ~EnemyGrounding::kFlagSupportCheck;
        } else {
            block->grounding.flags |= EnemyGrounding::kFlagSupportCheck;
        }
    }
}

// ---- services ----

int32_t ENEMY_WaitChainId(const Instance* instance) {
    return instance != nullptr ? static_cast<int32_t>(instance->serial) : 0;
}

void ENEMY_GetBlockRadius(const Instance*, float& outRadius, float& outHeight) {
    outRadius = kDefaultBlockRadius;
    outHeight = kDefaultBlockHeight;
}

// Passes the question along the chain of blockers. With A waiting for B, B for C and C for A, a
// query from A goes through B and C back to A, whose id matches, and the answer travels back
// through the copies. An enemy that waits for nobody, or for something without enemy data, ends
// the chain unanswered, even if it is the asker.
void ENEMY_AnswerWaitChain(EnemyWaitChainQuery& query, Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    Instance* waitedFor = block->routing.blocker.Get();
    if (waitedFor == nullptr || ENEMY_GetData(waitedFor) == nullptr) return;
    if (ENEMY_WaitChainId(instance) == query.askerId) {
        query.answer = query.askerId;
        return;
    }
    // A ring that does not contain the asker would otherwise be followed without end. With three
    // registered enemies the query is forwarded at most three times; with none, once.
    if (s_waitChainDepth >= std::max(RegisteredEnemyCount(), 1)) return;
    EnemyWaitChainQuery forwarded = query;
    EnemyMessage message;
    message.sender = instance;
    message.id = kMessageWaitChain;
    message.data = reinterpret_cast<uintptr_t>(&forwarded);
    ++s_waitChainDepth;
    ENEMY_HandleMessage(waitedFor, message);
    --s_waitChainDepth;
    // Only a positive answer lower than the present one is taken over, so an unanswered copy of
    // the query changes nothing.
    if (forwarded.answer > 0 && forwarded.answer < query.answer) query.answer = forwarded.answer;
}

// Each link has at most one record: a second call for the same link returns false and leaves the
// first as it was. New records are appended until the table is full; from then on the first with
// kind 0 is reused, and if there is none, the call fails.
bool LinkUseRegistry::Register(NavLinkHandle link, const qel::Vector3& start, const qel::Vector3& end, int32_t mode,
                               Instance*, Instance*) {
    if (link == 0 || !NAVKIT_LinkExists(link)) return false;
    ManagedLinkTable& table = NAV_GetManagedLinks();
    for (int32_t i = 0; i < table.count; ++i) {
        if (table.records[i].link == link) return false;
    }
    ManagedLink* slot = nullptr;
    if (table.count < kManagedLinkCapacity) {
        slot = &table.records[table.count++];
    } else {
        for (int32_t i = 0; i < table.count && slot == nullptr; ++i) {
            if (table.records[i].kind == 0) slot = &table.records[i];
        }
        if (slot == nullptr) return false;
    }
    slot->Clear();
    slot->kind = mode;
    slot->retry = GameTime{};
    slot->link = link;
    slot->start = start;
    slot->end = end;
    // Done last, so the link is disabled only once a record of it exists; the failing paths above
    // leave it untouched.
    if (mode == kModeWait) NAVKIT_EnableLink(link, false);
    return true;
}

// Numbers the movement's direction relative to the facing in eight sectors of 45 degrees, 1 to 8,
// with sector 1 centred on straight ahead. A turn of -90 degrees is -0.25, wraps to 0.75, gives
// 6.5 and so sector 7. At 350 degrees the rounding reaches 8, which the modulo brings back to
// sector 1.
int32_t ENEMY_StepSector(const Instance* instance, const qel::Vector3& facing, const qel::Vector3& movement) {
    const qel::Vector3 f = ENEMY_WorldToLocal(instance, facing);
    const qel::Vector3 m = ENEMY_WorldToLocal(instance, movement);
    const float turn = (qel::Vector3ToYaw(m) - qel::Vector3ToYaw(f)) / (2.0f * kPi);
    const float frac = turn - std::floor(turn);
    const int32_t sector = static_cast<int32_t>(std::floor(frac * 8.0f + 0.5f)) % 8;
    return sector + 1;
}

bool ENEMY_IsUpAxisWithin(const Instance* instance, const qel::Vector3& normal, float degrees) {
    qel::Vector3 n = normal;
    n.w = 0.0f;
    if (!qel::Vector3CanNormalize(n)) return false;
    qel::Vector3Normalize(n);
    const qel::Vector3 up = ENEMY_LocalToWorld(instance, qel::kWorldUp);
    // A smaller angle has a larger cosine, hence >=: for 50 degrees the dot product must be at
    // least about 0.643. A normal too short to normalize has already returned false.
    return qel::Vector3Dot(up, n) >= std::cos(degrees * kDegrees);
}
