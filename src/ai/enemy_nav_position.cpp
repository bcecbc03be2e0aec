/*
 * Keeps an enemy's navmesh position up to date and pulls a body that has strayed back along the
 * mesh edge it crossed. UpdateNavPosition picks the nearest walkable area, clamps the body's
 * position to it and compares the result with the closest point inside that area. Depending on the
 * distance it stores the position or sets offNavState to 1 or 2. In those two states, while the
 * enemy moves or a snap is requested, ProbeBetween finds the edge in between and
 * RecoverOntoNavmesh moves the instance and its physics proxy.
 */
#include "ai/enemy_nav_position.h"

#include <cmath>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_route_follow.h"
#include "ai/enemy_services.h"
#include "ai/route_points.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_nav_probe.h"
#include "ai/state/enemy_state_anim.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "physics/physics_proxy.h"
#include "platform/nav/nav_kit.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSearchRadius = 632.1f;
constexpr int32_t kCandidates = 8;
constexpr float kDefaultRadius = 31.605f;
constexpr float kWalkableDegrees = 50.0f;
// A probe end this close to its goal counts as reaching it.
constexpr float kReachEpsilon = 1e-3f;

qel::Vector3 ToVector(const float p[3]) { return qel::Vector3(p[0], p[1], p[2], 0.0f); }

}  // namespace

// Asks the kit for the nearest area, gathers the areas reachable from it, then keeps the closest
// one that is not too steep. outArea is cleared first, so each failing return leaves it empty.
bool ENEMY_FindClosestWalkableArea(AreaHandle& outArea, const Instance* instance, float maxAngleDeg) {
    outArea = AreaHandle();
    if (instance == nullptr) return false;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const int32_t layer = block != nullptr ? block->navLayer.layer : 0;
    const float at[3] = {instance->position.x, instance->position.y, instance->position.z};
    NavSearchParams params;
    NavAreaRef nearest;
    float closest[3];
    if (!NAVKIT_ClosestArea(layer, at, params, nearest, closest)) return false;
    NavAreaRef candidates[kCandidates];
    int32_t count = NAVKIT_ReachableAreas(nearest, at, kSearchRadius, params, candidates, kCandidates);
    // With no reachable areas the nearest one stands in as sole candidate, provided its closest
    // point is within the radius: 600 units away passes, 700 does not.
    if (count <= 0) {
        if (qel::Vector3LengthSquared(qel::Vector3DiffXYZ(ToVector(closest), instance->position)) >
            kSearchRadius * kSearchRadius)
            return false;
        candidates[0] = nearest;
        count = 1;
    }
    const qel::Vector3 up = ENEMY_LocalToWorld(instance, qel::kWorldUp);
    // Comparing cosines spares an acos: for 50 degrees the bound is about 0.643, so an area tilted
    // 30 degrees (0.866) passes and one at 60 (0.5) is skipped.
    const float minCos = std::cos(maxAngleDeg * kPi / 180.0f);
    float best = 3.4028235e38f;
    for (int32_t i = 0; i < count; ++i) {
        float normal[3], point[3];
        if (!NAVKIT_AreaValid(candidates[i]) || !NAVKIT_AreaNormal(candidates[i], normal)) continue;
        if (qel::Vector3Dot(ToVector(normal), up) < minCos) continue;
        if (!NAVKIT_ClosestPointInArea(candidates[i], at, point)) continue;
        const float d = qel::Vector3LengthSquared(qel::Vector3DiffXYZ(ToVector(point), instance->position));
        if (d < best) {
            best = d;
            outArea = AreaHandle(candidates[i]);
        }
    }
    return outArea.IsValid();
}

qel::Vector3 NavClampToArea(const AreaHandle& area, const qel::Vector3& point, const qel::Vector3& up,
                            float halfHeight) {
    if (!area.IsValid()) return point;
    qel::Vector3 normal;
    area.GetNormal(normal);
    float centre[3];
    if (!NAVKIT_AreaCentre(area.Area(), centre)) return point;
    const qel::Vector3 a = qel::Vector3DiffXYZ(point, qel::Vector3ScaledXYZ(up, halfHeight));
    const qel::Vector3 b = qel::Vector3SumXYZ(point, qel::Vector3ScaledXYZ(up, halfHeight));
    qel::Vector3 out = point;
    if (!SegmentPlaneIntersection(out, a, b, up, qel::Vector3Dot(normal, ToVector(centre)))) return point;
    return out;
}

bool NavProbeToPoint(const AreaHandle& area, const qel::Vector3& from, const qel::Vector3& to) {
    if (qel::Vector3LengthSquared(qel::Vector3DiffXYZ(to, from)) == 0.0f) return true;
    if (!area.IsValid()) return false;
    const float at[3] = {to.x, to.y, to.z};
    float point[3];
    if (!NAVKIT_ClosestPointInArea(area.Area(), at, point)) return false;
    return qel::Vector3LengthSquared(qel::Vector3DiffXYZ(ToVector(point), to)) <= kReachEpsilon * kReachEpsilon;
}

namespace {

constexpr float kSlideMinSquared = 27.7466f;
constexpr float kSlideStep = 5.2675f;

// The kit's probe from `from` (in `area`) to `to`, as a probe result: where
// it stopped, in which area and at which of that area's edges.
NavProbeResult ProbeBetween(const AreaHandle& area, const qel::Vector3& from, const qel::Vector3& to) {
    NavProbeResult out;
    out.point = from;
    out.area = area;
    qel::Vector3 d = qel::Vector3DiffXYZ(to, from);
    const float length = qel::Vector3Length(d);
    if (!area.IsValid() || !(length > 0.0f)) return out;
    const float start[3] = {from.x, from.y, from.z};
    const float direction[3] = {d.x / length, d.y / length, d.z / length};
    NavProbeHit hit;
    if (!NAVKIT_ProbeArea(area.Area(), start, direction, length, NavSearchParams{}, hit)) return out;
    out.point = ToVector(hit.point);
    if (NAVKIT_AreaValid(hit.area)) out.area = AreaHandle(hit.area);
    out.stopEdge = hit.stopEdge;
    out.remaining = hit.remaining;
    return out;
}

// Leaves v untouched when it returns false, for a zero, NaN or infinite length. The edge
// flattening in RecoverOntoNavmesh relies on that to keep its old direction.
bool Normalized(qel::Vector3& v) {
    const float l = qel::Vector3Length(v);
    if (!(l > 0.0f) || !std::isfinite(l)) return false;
    v = qel::Vector3(v.x / l, v.y / l, v.z / l, 0.0f);
    return true;
}

}  // namespace

// Replaces the last step with a slide along the edge it crossed. Works from the probe alone;
// without a stop edge or a valid area nothing moves.
void EnemyRouting::RecoverOntoNavmesh(const AreaHandle&, const qel::Vector3&, const NavProbeResult& probe) {
    Instance* owner = Owner();
    EnemyDataBlock* block = ENEMY_GetData(owner);
    if (owner == nullptr || block == nullptr || probe.stopEdge < 0 || !probe.area.IsValid()) return;
    // 1. The movement over the last frame.
    const qel::Vector3 previous = block->motionHistory.lastPosition;
    qel::Vector3 m = qel::Vector3DiffXYZ(owner->position, previous) * block->stateMachine.GetUpdateInterval();
    m.w = 0.0f;
    qel::Vector3 unit = m;
    if (!Normalized(unit)) return;
    // 2. Across the stop edge?
    float a[3], b[3], normal[3];
    NavAreaRef neighbour;
    if (!NAVKIT_AreaEdge(probe.area.Area(), probe.stopEdge, a, b, &neighbour) ||
        !NAVKIT_AreaNormal(probe.area.Area(), normal))
        return;
    const qel::Vector3 start = ToVector(a), end = ToVector(b), n = ToVector(normal);
    qel::Vector3 e = qel::Vector3DiffXYZ(end, start);
    if (!Normalized(e)) return;
    // o is e cross n: in the area's plane and square to the edge. With e = (1,0,0) and n = (0,0,1)
    // it is (0,-1,0), outward for an area on the +y side. Movement that does not go that way needs
    // no recovery.
    const qel::Vector3 o(e.y * n.z - e.z * n.y, e.z * n.x - e.x * n.z, e.x * n.y - e.y * n.x, 0.0f);
    if (!(qel::Vector3Dot(m, o) > 0.0f)) return;
    // 3. The edge flattened against the body's up axis, the slide along it.
    const qel::Vector3 u = ENEMY_LocalToWorld(owner, qel::kWorldUp);
    qel::Vector3 flat = e - u * qel::Vector3Dot(e, u);
    flat.w = 0.0f;
    if (Normalized(flat)) e = flat;
    // Drops the part of m that crosses the edge. With e = (1,0,0) and n = (0,0,1), m = (6,-4,0)
    // gives (6,0,0), squared length 36, which is kept; (3,-4,0) gives 9 and takes the fixed step
    // below.
    qel::Vector3 slide = n * qel::Vector3Dot(m, n) + e * qel::Vector3Dot(m, e);
    slide.w = 0.0f;
    // 4. Too small a slide takes a step along the edge, toward its nearer end.
    if (qel::Vector3LengthSquared(slide) < kSlideMinSquared) {
        slide = e * kSlideStep;
        const float toStart = qel::Vector3LengthSquared(qel::Vector3DiffXYZ(start, owner->position));
        const float toEnd = qel::Vector3LengthSquared(qel::Vector3DiffXYZ(end, owner->position));
        // e runs from start to end, so the step is reversed when start is nearer.
        if (toStart < toEnd) slide = slide * -1.0f;
        slide.w = 0.0f;
    }
    // 5.
    qel::Vector3 check = slide;
    if (!Normalized(check)) return;
    // Builds on the previous position, so the step that crossed the edge is undone before the
    // slide is applied.
    const qel::Vector3 moved(previous.x + slide.x, previous.y + slide.y, previous.z + slide.z, owner->position.w);
    INSTANCE_StorePosition(owner, moved, "navmesh recovery");
    // The proxy is moved along with the instance; otherwise it would keep the pose from before the
    // recovery.
    if (PhysicsProxy* proxy = owner->physicsProxy) {
        qel::Matrix4 r;
        qel::Matrix4BuildRotationZYX(r, owner->rotation);
        qel::Quat q;
        qel::QuatFromMatrix4(q, r);
        proxy->SetOrientation(q);
        proxy->SetPosition(moved);
        proxy->Update();
    }
}

void EnemyRouting::UpdateNavPosition() {
    Instance* owner = Owner();
    if (owner == nullptr || (owner->flags & 0x100000u) != 0) return;
    EnemyDataBlock* block = ENEMY_GetData(owner);
    if (block != nullptr && block->mover != nullptr) return;
    AreaHandle found;
    if (!ENEMY_FindClosestWalkableArea(found, owner, kWalkableDegrees)) {
        navPosition.valid = 0;
        return;
    }
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(owner);
    const float r = data != nullptr && data->radius > 0.0f ? data->radius : kDefaultRadius;
    const float inner = r * 0.4f;
    const qel::Vector3 up = ENEMY_LocalToWorld(owner, qel::kWorldUp);
    const qel::Vector3 c = NavClampToArea(found, owner->position, up, r * 3.0f);
    const float at[3] = {c.x, c.y, c.z};
    float closest[3];
    // If the kit gives no closest point, p stays equal to c; the probe below then has zero length
    // and succeeds.
    qel::Vector3 p = c;
    if (NAVKIT_ClosestPointInArea(found.Area(), at, closest)) p = ToVector(closest);
    if (NavProbeToPoint(found, p, c)) {
        navPosition.point = p;
        navPosition.area = found;
        navPosition.valid = 1;
        offNavState = 0;
    } else {
        const float t = qel::Vector3LengthSquared(qel::Vector3DiffXYZ(p, c));
        // With the default radius, 40 units off gives 1600 against 998.9 and state 2; 20 units
        // gives 400, above 159.8, and state 1. Both leave navPosition as it was. At 10 units (100)
        // the mesh point is still accepted.
        if (t > r * r) {
            offNavState = 2;
        } else if (t > inner * inner) {
            offNavState = 1;
        } else {
            navPosition.point = p;
            navPosition.area = found;
            navPosition.valid = 1;
        }
    }
    if (((snapRequest != 0 && !ENEMY_IsInJumpOrCornerJump(owner)) || ENEMY_IsInMoveState(owner, 0) ||
         ENEMY_IsInCornerWalk(owner)) &&
        (offNavState == 1 || offNavState == 2)) {
        // Probing from the mesh point out to the body's point yields the edge between them, which
        // the recovery needs.
        RecoverOntoNavmesh(found, p, ProbeBetween(found, p, c));
    }
}
