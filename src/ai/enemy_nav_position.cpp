#include "ai/enemy_nav_position.h"

#include <cmath>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_route_follow.h"
#include "ai/enemy_services.h"
#include "ai/route_points.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_state_anim.h"
#include "instance/record/instance.h"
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
    if (count <= 0) {
        if (qel::Vector3LengthSquared(qel::Vector3DiffXYZ(ToVector(closest), instance->position)) >
            kSearchRadius * kSearchRadius)
            return false;
        candidates[0] = nearest;
        count = 1;
    }
    const qel::Vector3 up = ENEMY_LocalToWorld(instance, qel::kWorldUp);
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
    if (!SegmentPlaneIntersect(out, a, b, up, qel::Vector3Dot(normal, ToVector(centre)))) return point;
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

void EnemyRouting::RecoverOntoNavmesh(const AreaHandle&, const qel::Vector3&) {}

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
    qel::Vector3 p = c;
    if (NAVKIT_ClosestPointInArea(found.Area(), at, closest)) p = ToVector(closest);
    if (NavProbeToPoint(found, p, c)) {
        navPosition.point = p;
        navPosition.area = found;
        navPosition.valid = 1;
        offNavState = 0;
    } else {
        const float t = qel::Vector3LengthSquared(qel::Vector3DiffXYZ(p, c));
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
    if ((snapRequest != 0 && !ENEMY_IsInJumpOrCornerJump(owner)) || ENEMY_IsInMoveState(owner, 0) ||
        ENEMY_IsInCornerWalk(owner)) {
        RecoverOntoNavmesh(found, p);
    }
}
