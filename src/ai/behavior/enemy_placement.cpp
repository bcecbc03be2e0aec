/*
 * Works out target points for enemy movement: a place on an orbit, a meeting point with a moving
 * target, and a despawn point with its start pose. For an orbit, CirclePoint supplies the centre,
 * FindFreeCirclePosition sweeps around it and pushes it away from obstacles, and PlaceOnOrbit
 * turns the result into a point on the ring. PredictInterceptPoint gathers a velocity and a speed,
 * hands them to SolveIntercept and probes the walk when the answer lies far off. FindDespawnPoint
 * yields the point and orientation that AlignDespawnPoint can then shift in place. Nothing is kept
 * between calls, but the random draws come from the global generator, so repeated calls can
 * differ.
 */
#include "ai/behavior/enemy_placement.h"

#include <algorithm>
#include <cmath>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/character_motion.h"
#include "ai/state/enemy_nav_probe.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_records.h"
#include "anim/animation_data.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "data/stream/level_record.h"
#include "instance/messages/instance_query.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"
#include "physics/collision_ray.h"
#include "platform/nav/nav_kit.h"

namespace {

constexpr float kUnset = 3.4028235e38f;
constexpr float kDegrees = 0.0174533f;
constexpr float kFlyerStandOff = 31.605f;
constexpr float kFallbackDistanceSquared = 399550.456f;   // 632.1 squared
constexpr float kNearInterceptSquared = 2497190.25f;      // 1580.25 squared
// Compared with a time found as distance over velocity, so it is in the same time unit as the
// velocities passed to SolveIntercept.
constexpr float kInterceptMaxTime = 600.0f;
constexpr float kDefaultCharacterRadius = 31.605f;
constexpr int32_t kQueryNotLed = 328;
constexpr int32_t kQueryDespawnPoints = 369;
// The flyer's clearance ring: eight rays 45 degrees apart against solid
// geometry.
constexpr float kClearanceStep = 0.7853982f;
constexpr int32_t kClearanceRays = 8;
constexpr uint32_t kFlyerSolidMask = 0x042C11ABu;

// Rotates about the z axis and leaves the height alone: (1, 0) turned by a quarter turn becomes
// (0, 1). The w component comes out as 0.
qel::Vector3 Turned(const qel::Vector3& v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return qel::Vector3(v.x * c - v.y * s, v.x * s + v.y * c, v.z, 0.0f);
}

qel::Vector3 Horizontal(const qel::Vector3& v) { return qel::Vector3(v.x, v.y, 0.0f, 0.0f); }

// v normalised; `fallback` when it cannot be.
qel::Vector3 NormalisedOr(const qel::Vector3& v, const qel::Vector3& fallback) {
    const float length = qel::Vector3Length(v);
    // The negated comparison also catches a NaN length, which a plain "length <= epsilon" would
    // let through to the division.
    if (!(length > qel::kVectorZeroEpsilon) || !std::isfinite(length)) return fallback;
    return v * (1.0f / length);
}

bool IsFlyer(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && block->mover != nullptr;
}

// The flying volume's free point nearest `point`. The kit's flying volume is
// the open space its collider leaves: every point is taken as free.
qel::Vector3 NearestFreeFlyingPoint(const qel::Vector3& point) { return point; }

// A ray through the flying volume: the point it reached; true when blocked.
bool FlyingRay(const qel::Vector3& from, const qel::Vector3& to, qel::Vector3& reached) {
    const float a[3] = {from.x, from.y, from.z};
    // The cast takes this end point as a writable array and leaves the hit position in it, so b is
    // read back only after a hit.
    float b[3] = {to.x, to.y, to.z};
    const bool hit = NAVKIT_CastRay(a, b);
    reached = hit ? qel::Vector3(b[0], b[1], b[2], 0.0f) : to;
    return hit;
}

qel::Vector3 Facing(const Instance* instance) {
    qel::Matrix4 rotation;
    qel::Matrix4BuildRotationZYX(rotation, instance->rotation);
    qel::Vector3 f;
    qel::Matrix4TransformVector(f, rotation, qel::kWorldForward);
    return f;
}

}  // namespace

qel::Vector3 UnsetPoint() { return qel::Vector3(kUnset, kUnset, kUnset, 0.0f); }

// The comparison is exact on all three axes, so the marker has to be passed along unchanged; a
// point with just one coordinate at that value still counts as set.
bool IsUnsetPoint(const qel::Vector3& p) { return p.x == kUnset && p.y == kUnset && p.z == kUnset; }

const EnemyBehaviorMoveTuning* FindBehaviorMoveTuning(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyBehaviorMoveTuning>(ENEMY_GetCurrentComponentSet(instance),
                                                          kEnemySlotBehaviorMove);
}

qel::Vector3 FlyerClearanceProbe(const Instance* instance, const qel::Vector3& point) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyBehaviorMoveTuning* tuning = FindBehaviorMoveTuning(instance);
    if (block == nullptr || block->mover == nullptr || tuning == nullptr) return qel::Vector3();
    // Dividing by cos 45 degrees makes the diagonal rays reach one orbit radius along each axis.
    // For a radius of 1000 the rays are about 1414 long, and a diagonal one ends 1000 across and
    // 1000 along.
    const float length = tuning->circle.orbitRadius / std::cos(kClearanceStep);
    // A zero, negative or NaN radius ends here. So does the unset point, because adding its three
    // coordinates overflows to infinity in single precision.
    if (!(length > 0.0f) || !std::isfinite(length) || !std::isfinite(point.x + point.y + point.z))
        return qel::Vector3();
    // The ring: how far the flyer can see along x and along y, each kept with
    // the side it was found on (the first of equal clearances wins).
    float clearX = 0.0f, clearY = 0.0f;
    auto* self = const_cast<Instance*>(instance);
    for (int32_t i = 0; i < kClearanceRays; ++i) {
        const qel::Vector3 end = point + Turned(qel::kWorldForward * length, static_cast<float>(i) * kClearanceStep);
        CollisionHit hit;
        const qel::Vector3 reached =
            CollisionRayCast(kFlyerSolidMask, point, end, hit, self)
                ? qel::Vector3(hit.position.x, hit.position.y, hit.position.z, 0.0f)
                : end;
        // The magnitudes are compared but the signed offset is stored, so the sign still tells
        // which side has the room. The two axes are judged separately and may come from different
        // rays.
        if (std::fabs(reached.x - point.x) > std::fabs(clearX)) clearX = reached.x - point.x;
        if (std::fabs(reached.y - point.y) > std::fabs(clearY)) clearY = reached.y - point.y;
    }
    // The mover flies straight: the corner of that clearance is where it
    // goes, or short of what stands in the way, by its stand-off.
    const qel::Vector3 corner(point.x + clearX, point.y + clearY, point.z, 0.0f);
    CollisionHit hit;
    // The corner needs its own cast, since it may lie on none of the eight rays. In open space
    // with a radius of 1000 the offsets are about 1414 on both axes, which puts the corner about
    // 2000 away, beyond the reach of the ring.
    if (!CollisionRayCast(kFlyerSolidMask, point, corner, hit, self)) return corner;
    const qel::Vector3 stop(hit.position.x, hit.position.y, hit.position.z, 0.0f);
    const qel::Vector3 back = point - stop;
    const float room = qel::Vector3Length(back);
    // With less room than the stand-off the flyer stays where it is. This also keeps a room of 0
    // out of the division below. With a room of 200 the answer lies 31.605 back from the hit,
    // about 168 from the start.
    if (room <= kFlyerStandOff) return point;
    return stop + back * (kFlyerStandOff / room);
}

void BoundingBox::Extend(const qel::Vector3& p) {
    min = qel::Vector3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z), 0.0f);
    max = qel::Vector3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z), 0.0f);
}

// ---- orbits ----

qel::Vector3 CirclePoint(const CircleRecord& record, Instance* instance) {
    // A fixed centre is returned as it is, without the random raise that a target's position gets
    // below.
    if (!IsUnsetPoint(record.centre)) return record.centre;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !block->targeting.current.IsValid()) return UnsetPoint();
    qel::Vector3 p = block->targeting.current.GetPosition();
    const EnemyBehaviorMoveTuning* tuning = FindBehaviorMoveTuning(instance);
    const float lo = tuning != nullptr ? tuning->flyHeightMin : 0.0f;
    const float hi = tuning != nullptr ? tuning->flyHeightMax : 0.0f;
    // The height is drawn anew on each call, so a caller that needs one steady centre must keep
    // the result. Without a tuning both bounds are 0 and the target's own height is used.
    p.z += qel::GlobalRandomGenerator().NextFloat(lo, hi);
    return p;
}

bool SweepAround(qel::Vector3& push, BoundingBox& box, Instance* instance, const qel::Vector3& point, float length,
                 int32_t count, float step) {
    // The box starts as the single point, so it contains that point whatever the rays do, and
    // Extend has valid corners to grow from. A ground enemy gets this empty box and a zero push.
    box.min = box.max = point;
    push = qel::Vector3();
    if (!IsFlyer(instance)) return true;
    for (int32_t i = 0; i < count; ++i) {
        const qel::Vector3 d = Turned(qel::kWorldForward * length, static_cast<float>(i) * step);
        const qel::Vector3 end = point + d;
        qel::Vector3 reached;
        const bool hit = FlyingRay(point, end, reached);
        box.Extend(reached);
        // The difference points from the ray's intended end back to the obstacle, which is away
        // from the wall. A ray of 100 along +x stopped at 40 adds -60 on x.
        if (hit) push = push + (reached - end);
    }
    return qel::Vector3IsZero(push);
}

qel::Vector3 PlaceOnOrbit(const Instance* instance, const qel::Vector3& centre, const EnemyCircleDefinition& definition) {
    // The facing is flattened so that pitch does not influence the choice of side. A facing
    // straight up or down has no horizontal part and falls back to the world's forward direction.
    const qel::Vector3 f = NormalisedOr(Horizontal(Facing(instance)), qel::kWorldForward);
    qel::Vector3 g = instance->position - centre;
    g.w = 0.0f;
    float radius = definition.orbitRadius;
    if (qel::Vector3LengthXY(g) < definition.enterThreshold) {
        radius = definition.closeRadius;
        const float c = qel::Vector3Dot(f, g);
        // Solves for the distance along the facing at which the enemy would cross the close
        // circle. With g = (30, 0), facing (1, 0) and a close radius of 50, c is 30 and d is 2500,
        // so the enemy moves on by 50 - 30 = 20 and g becomes (50, 0). When d is not positive
        // there is no such crossing and g keeps its direction.
        const float d = c * c + radius * radius - qel::Vector3LengthSquared(g);
        if (d > 0.0f) g = g + f * (std::sqrt(d) - c);
    }
    const qel::Vector3 h = NormalisedOr(Horizontal(g), qel::kWorldForward);
    // Both turns are built and the one nearer the facing is taken. With h = (1, 0), facing (0, 1)
    // and a step of 30 degrees, the positive turn scores 0.5 and the negative one -0.5, so the
    // positive turn is used. Since h is horizontal, the result keeps the centre's height.
    const float step = definition.stepDegrees * kDegrees;
    const qel::Vector3 plus = Turned(h, step), minus = Turned(h, -step);
    // On a tie the turn by the negative angle wins.
    const qel::Vector3 winner = qel::Vector3Dot(plus, f) > qel::Vector3Dot(minus, f) ? plus : minus;
    return centre + winner * radius;
}

qel::Vector3 FindFreeCirclePosition(Instance* instance, const qel::Vector3& given) {
    const EnemyBehaviorMoveTuning* tuning = FindBehaviorMoveTuning(instance);
    if (tuning == nullptr) return UnsetPoint();
    const EnemyCircleDefinition& circle = tuning->circle;
    qel::Vector3 point = given;
    if (IsFlyer(instance)) {
        const qel::Vector3 free = NearestFreeFlyingPoint(given);
        if (qel::Vector3Differs(free, given)) point = free + NormalisedOr(free - given, qel::Vector3()) * kFlyerStandOff;
    }
    const float width = circle.orbitRadius / std::cos(1.5707964f * 0.5f);
    if (tuning->sweep == 0) return PlaceOnOrbit(instance, point, circle);
    qel::Vector3 push;
    BoundingBox box;
    // Each pass tests the point as moved by the pass before and stops at the first sweep without a
    // push. SweepAround restarts the box every time, so after the loop the box describes the fifth
    // sweep alone.
    for (int32_t pass = 0; pass < 5; ++pass) {
        if (SweepAround(push, box, instance, point, width, 4, 1.5707964f)) return PlaceOnOrbit(instance, point, circle);
        point = point + push;
    }
    const float halfX = (box.max.x - box.min.x) * 0.5f, halfY = (box.max.y - box.min.y) * 0.5f;
    // The longer half side of the box as a share of the ray length. With an orbit radius of 1000
    // the rays are about 1414 long, and a box of 1200 by 800 gives 600 / 1414, about 0.42. A
    // preferred clearance of 300 makes q 0.3, so the orbit is used despite the obstacles.
    const float extent = (halfX >= halfY ? halfX : halfY) / width;
    // A negative preferred clearance selects the ready-made ratio instead. So does an orbit radius
    // of 0, which could not serve as a divisor.
    float q = tuning->preferredClearance >= 0.0f && circle.orbitRadius != 0.0f
                  ? tuning->preferredClearance / circle.orbitRadius
                  : tuning->alternativeRatio;
    q = std::clamp(q, 0.0f, 1.0f);
    if (extent > q) return PlaceOnOrbit(instance, point, circle);
    // From here on the orbit centre is given up and the search starts at the enemy's own position.
    // The probe's answer counts only when it leads at least 632.1 away; otherwise a random
    // direction at one orbit radius is taken.
    const qel::Vector3 probe = FlyerClearanceProbe(instance, instance->position);
    if (qel::Vector3LengthSquared(probe - instance->position) >= kFallbackDistanceSquared) return probe;
    const float angle = qel::GlobalRandomGenerator().NextFloat(0.0f, 6.2831855f);
    return instance->position + Turned(qel::kWorldForward * circle.orbitRadius, angle);
}

void FillCircleMoveRequest(Instance* instance, EnemyMoveSwitchData& moveData, const CircleRecord& record) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block != nullptr) moveData.trackInstance.Set(block->targeting.current.GetInstance());
    moveData.startPoint = record.startPoint;
    moveData.goalPoint = record.goal;
    moveData.moveDef = record.moveDef;
    moveData.calloutKind = 5;
    moveData.stepDistance = -1.0f;
    const EnemyBehaviorMoveTuning* tuning = FindBehaviorMoveTuning(instance);
    // Without a positive tuned radius the payload keeps the value it was built with, which is why
    // the caller has to pass one with its defaults in place.
    if (tuning != nullptr && tuning->routeRadius > 0.0f) moveData.routeRadius = tuning->routeRadius;
}

// ---- intercepting ----

bool SolveIntercept(qel::Vector3& out, const qel::Vector3& start, const qel::Vector3& velocity,
                    const qel::Vector3& pursuer, float speed, float maxTime) {
    if (!(speed > 0.0f)) return false;
    const float vt = qel::Vector3Length(velocity);
    // A target that stands still is met where it is. This branch returns before the time limit is
    // looked at, and it keeps the zero speed out of the divisions below.
    if (vt == 0.0f) {
        out = start;
        return true;
    }
    const qel::Vector3 u = velocity * (1.0f / vt);
    const qel::Vector3 r = pursuer - start;
    const float c = qel::Vector3Dot(u, r);
    const float d2 = qel::Vector3LengthSquared(r);
    float x;
    if (std::fabs(speed - vt) >= 0.001f) {
        const float ratio = speed / vt;
        // x is the distance the target covers before the meeting, during which the pursuer covers
        // ratio * x; equating the two gives k*x*x + 2*c*x - d2 = 0. For a target at the origin
        // moving at (10, 0) and a pursuer at (30, 0) with speed 20, k is 3, c is 30 and the root
        // is 60, so x is 10 and they meet after one time unit.
        const float k = ratio * ratio - 1.0f;
        const float disc = c * c + k * d2;
        // This can only happen to a slower pursuer, where k is negative: the target gets away on
        // any course.
        if (disc < 0.0f) return false;
        const float root = std::sqrt(disc);
        const float s1 = (root - c) / k, s2 = (-c - root) / k;
        if (s1 >= 0.0f && s2 >= 0.0f) x = std::min(s1, s2);
        else if (s1 >= 0.0f) x = s1;
        else if (s2 >= 0.0f) x = s2;
        else return false;
    } else {
        // At nearly equal speeds k is close to 0 and the quadratic shrinks to 2*c*x = d2. A
        // meeting then needs the target to move towards the pursuer's side; with c = 30 and d2 =
        // 900 each covers 15.
        if (c <= 0.0f) return false;
        x = d2 / (2.0f * c);
    }
    if (x / vt > maxTime) return false;
    out = start + u * x;
    out.w = start.w;
    return true;
}

float AnimationRootSpeed(qel::Vector3* out, const Instance* instance, int32_t animation) {
    // Cleared before any test, so each early return leaves a zero velocity along with the zero
    // speed.
    if (out != nullptr) *out = qel::Vector3();
    if ((animation & 0x8000) != 0) return 0.0f;
    const AnimationData* data = INSTANCE_GetAnimRecord(instance, animation);
    if (data == nullptr) return 0.0f;
    const float length = static_cast<float>(data->keyCount) * static_cast<float>(data->frameTime);
    if (!(length > 0.0f)) return 0.0f;
    const qel::Vector3 root(data->rootTranslation[0], data->rootTranslation[1], data->rootTranslation[2], 0.0f);
    // The travel is divided by the animation's length after scaling. With 30 keys of frame time
    // 100 the length is 3000 and the divisor 30, so a root travel of 60 gives a speed of 2.
    const float speed = qel::Vector3Length(root) / (length / 3000.0f * 30.0f);
    if (out != nullptr && speed > 0.0f) *out = NormalisedOr(root, qel::Vector3()) * speed;
    return speed;
}

qel::Vector3 PredictInterceptPoint(Instance* instance, Instance* target, const qel::Vector3& point, int32_t animation,
                                   bool useMotion, float leadTime, float speed) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || target == nullptr || INSTANCE_Query(target, kQueryNotLed) != 0) return point;
    qel::Vector3 v = useMotion ? INSTANCE_GetCharacterMotion(target) : INSTANCE_GetStoredVelocity(target);
    if (leadTime > 0.0f) {
        // leadTime acts as a spread, not as a time: it is capped at 1 and scales the velocity at
        // random. A value of 0.2 gives a factor between 0.8 and 1.2.
        const float a = std::max(0.0f, std::min(1.0f, leadTime));
        v = v * (1.0f + qel::GlobalRandomGenerator().NextFloat(-a, a));
    }
    float s = speed;
    // A speed of exactly 0 asks for a substitute: first the animation's root speed, then the
    // enemy's own current speed. A negative speed skips both and ends at the test below.
    if (s == 0.0f) s = AnimationRootSpeed(nullptr, instance, animation);
    if (s == 0.0f)
        s = qel::Vector3Length(useMotion ? INSTANCE_GetCharacterMotion(instance) : INSTANCE_GetStoredVelocity(instance));
    if (!(s > 0.0f)) return point;
    qel::Vector3 solution;
    if (!SolveIntercept(solution, point, v, instance->position, s, kInterceptMaxTime)) return point;
    // A solution within 1580.25 of the given point is taken without a probe. A farther one must be
    // reachable in a straight walk over its full length, or the unled point is returned.
    if (qel::Vector3LengthSquared(solution - point) <= kNearInterceptSquared) return solution;
    const qel::Vector3 direction = solution - instance->position;
    const float length = qel::Vector3Length(direction);
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    const float radius = data != nullptr && data->radius > 0.0f ? data->radius : kDefaultCharacterRadius;
    qel::Matrix4 rotation;
    qel::Matrix4BuildRotationZYX(rotation, instance->rotation);
    qel::Vector3 up;
    qel::Matrix4TransformVector(up, rotation, qel::kWorldUp);
    NavSearchParams walkable;
    NavProbeResult probe;
    if (NavProbeFromPosition(probe, instance->position, direction, up, length, block->navLayer.layer, walkable,
                             radius, 60.0f) &&
        probe.distance >= length)
        return solution;
    return point;
}

// ---- despawn points ----

bool FindDespawnPoint(qel::Vector3& outPoint, qel::Quat& outOrientation, int32_t& outArea, Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !block->targeting.current.IsValid()) return false;
    const qel::Vector3 t = block->targeting.current.GetPosition();
    Instance* spawner = block->despawn.requester.Get();
    if (spawner == nullptr) return false;
    const qel::Vector3 toTarget = Horizontal(t - instance->position);
    const qel::Vector3 dir = NormalisedOr(toTarget, qel::Vector3());
    // When the target stands right above or below the enemy, half is 0 and dir is zero, so the 0 <
    // 0 test turns down every candidate and the search fails.
    const float half = qel::Vector3Length(toTarget) * 0.5f;
    float best = -1e30f;
    bool found = false;
    auto consider = [&](const qel::Vector3& position, const qel::Quat& orientation) {
        // Measures how far the candidate lies towards the target. With the target 1000 away, one
        // that lies 600 ahead is refused, one 400 ahead passes, and one behind the enemy passes at
        // any distance.
        if (!(qel::Vector3Dot(position - instance->position, dir) < half)) return;
        const float score = -qel::Vector3LengthSquared(position - instance->position);
        // Scores are negated squared distances, so the highest is the nearest. A tie keeps the
        // earlier candidate, and the spawner itself is considered first.
        if (!(score > best)) return;
        best = score;
        outPoint = position;
        outOrientation = orientation;
        found = true;
    };
    qel::Matrix4 m;
    qel::Quat q;
    qel::Matrix4BuildRotationZYX(m, spawner->rotation);
    qel::QuatFromMatrix4(q, m);
    consider(spawner->position, q);
    // The spawner answers with the address of its current row's entry,
    // written through the query's data word; the entry's points were checked
    // against their level section when the spawner loaded.
    const SpawnerEntry* row = nullptr;
    if (INSTANCE_QueryWithData(spawner, kQueryDespawnPoints, reinterpret_cast<uintptr_t>(&row)) != 0 &&
        row != nullptr) {
        const SpawnerPosition* positions = row->positions.Get();
        for (uint32_t i = 0; positions != nullptr && i < row->positionCount; ++i) {
            const SpawnerPositionRecord* e = positions[i].record.Get();
            if (e == nullptr) continue;
            // These angles are applied in XYZ order while the spawner's own rotation above uses
            // ZYX; swapping the builders would turn the points wrongly.
            qel::Matrix4BuildRotationXYZ(m, qel::Vector3(e->angles[0], e->angles[1], e->angles[2], 0.0f));
            qel::QuatFromMatrix4(q, m);
            consider(qel::Vector3(e->position[0], e->position[1], e->position[2], 0.0f), q);
        }
    }
    if (!found) return false;
    const EnemyDataBlock* spawnerBlock = ENEMY_GetData(spawner);
    // The area comes from the spawner even when one of its listed points won.
    outArea = spawnerBlock != nullptr ? spawnerBlock->navLayer.layer : 0;
    return true;
}

bool AlignDespawnPoint(qel::Vector3& point, qel::Quat& orientation, const Instance* instance) {
    const EnemySpawnComponent* spawn = GetSpawnComponent(instance);
    if (spawn == nullptr || spawn->despawnAnim.kind != 1 || !spawn->despawnAnim.IsSet()) return false;
    const AnimationData* data = INSTANCE_GetAnimRecord(instance, spawn->despawnAnim.id);
    qel::Quat rootTurn;
    if (data == nullptr || !INSTANCE_GetBoneListPosition(rootTurn, instance, spawn->despawnAnim.id)) return false;
    qel::Matrix4 a, c, h, inverse, m, step;
    qel::Matrix4FromQuatAndPosition(
        a, rootTurn, qel::Vector3(data->rootTranslation[0], data->rootTranslation[1], data->rootTranslation[2], 0.0f));
    qel::Matrix4FromQuatAndPosition(c, orientation, point);
    qel::Matrix4FromAxisAngle(h, qel::kWorldUp, 3.1415927f);
    qel::Matrix4InvertRigid(inverse, a);
    // Row vectors: a point goes through inverse(A) first, then H, then C.
    qel::Matrix4Multiply(step, h, inverse);
    // Playing the animation from m must end on the given pose after a half turn, so m undoes the
    // root's movement first. With a root travel of (0, -100), no root turn and the pose at the
    // origin unrotated, m lies at (0, -100) facing backwards, and the travel from there leads back
    // to the origin.
    qel::Matrix4Multiply(m, c, step);
    point = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], point.w);
    qel::QuatFromMatrix4(orientation, m);
    return true;
}
