/*
 * Builds, renews and drops the box that stands for an object in navigation. NAVOBSTACLE_Init
 * prepares a record; NAVOBSTACLE_Update then uses the rest test and the record's two timers to
 * decide when to rebuild or destroy. NAVOBSTACLE_Rebuild gathers the body's geometries into local
 * bounds, shapes a world box from them in one of three ways and passes it to the create hook. The
 * hooks are shared by all records, and the handle they return stays in the record until
 * NAVOBSTACLE_Destroy gives it back.
 */
#include "objects/family/nav_obstacle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "physics/body.h"
#include "physics/physics_proxy.h"

namespace {

constexpr float kSmall = 1.0e-6f;
NavObstacleHooks s_hooks;

// The difference is unsigned, so a stored time later than now wraps to a huge value and the
// interval counts as over. One second, 1,000,000 microseconds, gives 30 units.
float Elapsed(uint64_t now, uint64_t since) {
    return static_cast<float>(static_cast<double>(now - since) * kNavObstacleTimeScale);
}

// Starts inside out, so the first point added sets both ends and Valid stays false until then.
struct Bounds {
    qel::Vector3 min{FLT_MAX, FLT_MAX, FLT_MAX};
    qel::Vector3 max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    void Add(const qel::Vector3& p) {
        min = qel::Vector3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = qel::Vector3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
    bool Valid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }
    // Bits 0, 1 and 2 of the index pick max over min for x, y and z: corner 5 is max x, min y, max
    // z.
    qel::Vector3 Corner(int32_t i) const {
        return qel::Vector3(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z);
    }
};

// The footprint bounds in the body's own frame, from its geometries (their
// positions are offsets in that frame).
bool FootprintBounds(const Body* body, Bounds& out) {
    // Without a body, or with no sphere or box among its geometries, the answer is false and
    // callers must not use the bounds.
    if (body == nullptr) return false;
    for (const Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) {
        if (g->type == Geometry::kTypeSphere) {
            const qel::Vector3 r(g->radius, g->radius, g->radius);
            out.Add(g->localPosition - r);
            out.Add(g->localPosition + r);
        } else if (g->type == Geometry::kTypeBox) {
            const qel::Vector3 h(g->size.x * 0.5f, g->size.y * 0.5f, g->size.z * 0.5f);
            out.Add(g->localPosition - h);
            out.Add(g->localPosition + h);
        }
    }
    return out.Valid();
}

void* Create(const NavObstacleBox& box, int32_t id) {
    if (s_hooks.create == nullptr) return nullptr;
    NavObstacleParams params;
    params.id = id;
    return s_hooks.create(box, params);
}

// Twice the signed area of the triangle o, a, b seen from above: positive for a left turn, zero
// for points in line. (0,0), (1,0), (1,1) gives 1.
float Cross2(const qel::Vector3& o, const qel::Vector3& a, const qel::Vector3& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

// The hooks are copied. An obstacle is given back through the destroy hook installed at that
// moment, so swapping hooks while records hold handles passes old handles to the new hook.
void NAVOBSTACLE_SetHooks(const NavObstacleHooks& hooks) { s_hooks = hooks; }

void* NAVOBSTACLE_CreateBox(const NavObstacleBox& box, const NavObstacleParams& params) {
    return s_hooks.create != nullptr ? s_hooks.create(box, params) : nullptr;
}

Body* PHYSOBJ_FindBody(Instance* instance) {
    return instance != nullptr ? static_cast<Body*>(instance->rigidBody) : nullptr;
}

qel::Vector3 PHYSOBJ_GetVelocity(Instance* instance) {
    if (const Body* body = PHYSOBJ_FindBody(instance)) return body->GetLinearVelocity();
    // Without a body the speed comes from how far the root matrix moved between the two buffers.
    // The root lies one entry before the first bone, hence index -1, and row 3 holds its
    // translation.
    if (instance == nullptr || instance->boneMatrices == nullptr || instance->prevBoneMatrices == nullptr) return {};
    // A zero frame time would divide by zero; 1 stands in for it. A move from x 10 to 13 over 1.5
    // frame units gives 2.
    const float dt = gGT.frameTime > 0.0f ? gGT.frameTime : 1.0f;
    const qel::Matrix4& now = instance->boneMatrices[-1];
    const qel::Matrix4& before = instance->prevBoneMatrices[-1];
    return qel::Vector3((now.m[3][0] - before.m[3][0]) / dt, (now.m[3][1] - before.m[3][1]) / dt,
                        (now.m[3][2] - before.m[3][2]) / dt);
}

bool PHYSOBJ_IsAtRest(Instance* instance) {
    if (const Body* body = PHYSOBJ_FindBody(instance)) return body->IsAsleep();
    // The limit is on the squared speed, so anything slower than 0.001 counts as at rest.
    return qel::Vector3LengthSquared(PHYSOBJ_GetVelocity(instance)) < kSmall;
}

void NAVOBSTACLE_Init(NavObstacleRecord* record, Instance* instance, bool hullMode, int32_t obstacleId) {
    if (record == nullptr || instance == nullptr) return;
    record->flags = hullMode ? kNavObstacleHull : 0;
    // Cleared without calling the destroy hook, and needed before NAVOBSTACLE_Rebuild, which
    // destroys whatever handle it finds. A record that still holds an obstacle must go through
    // NAVOBSTACLE_Destroy before it is set up again.
    record->obstacle = nullptr;
    record->lastBuild = 0;
    record->obstacleId = obstacleId;
    if (PHYSOBJ_IsAtRest(instance)) {
        NAVOBSTACLE_Rebuild(record, instance, qel::Vector3(), obstacleId);
        record->flags |= kNavObstacleMoving | kNavObstacleExists;
    } else {
        record->flags = (record->flags & ~kNavObstacleExists) | kNavObstacleMoving;
    }
    // The footprint size is the diagonal of the local bounds, so turning the body does not change
    // it: sides 3, 4 and 12 give 13. Without usable geometry the field keeps its value.
    Bounds bounds;
    if (FootprintBounds(PHYSOBJ_FindBody(instance), bounds))
        record->footprintSize = qel::Vector3Length(bounds.max - bounds.min);
}

void NAVOBSTACLE_Update(NavObstacleRecord* record, Instance* instance) {
    if (record == nullptr || instance == nullptr) return;
    const uint64_t now = gGT.playTimeMicroseconds;
    if (!(Elapsed(now, record->lastCheck) > kNavObstacleCheckInterval)) return;
    record->lastCheck = now;
    const bool moving = !PHYSOBJ_IsAtRest(instance);
    if (!moving) {
        // An object at rest that already has an obstacle keeps it; a missing one is tried again at
        // each check until the hook delivers.
        if (record->obstacle == nullptr) {
            NAVOBSTACLE_Rebuild(record, instance, qel::Vector3(), record->obstacleId);
            if (record->obstacle != nullptr) record->flags |= kNavObstacleExists;
        }
        return;
    }
    if (record->obstacle != nullptr) {
        NAVOBSTACLE_Destroy(record);
        record->flags &= ~kNavObstacleExists;
    }
    // Measured from the last build, not the last check, so moving boxes are renewed less often
    // than rest is tested.
    if (Elapsed(now, record->lastBuild) > kNavObstacleBuildInterval) {
        const qel::Vector3 v = PHYSOBJ_GetVelocity(instance);
        // The factor 30 equals the build interval in frame units: a velocity of 2 per frame unit
        // becomes the 60 units travelled until the next build is due.
        NAVOBSTACLE_Rebuild(record, instance, qel::Vector3(v.x * 30.0f, v.y * 30.0f, v.z * 30.0f), record->obstacleId);
    }
}

void NAVOBSTACLE_Rebuild(NavObstacleRecord* record, Instance* instance, const qel::Vector3& velocity, int32_t obstacleId) {
    if (record == nullptr || instance == nullptr) return;
    // The old obstacle goes first, so a body without usable geometry ends up with none rather than
    // with an outdated box.
    NAVOBSTACLE_Destroy(record);
    const Body* body = PHYSOBJ_FindBody(instance);
    Bounds local;
    if (!FootprintBounds(body, local)) return;
    qel::Quat orientation = body->GetOrientation();
    const qel::Vector3 origin = body->GetPosition();
    qel::Vector3 world[8];
    for (int32_t i = 0; i < 8; ++i) world[i] = body->LocalToWorldPoint(local.Corner(i));
    NavObstacleBox box;
    box.velocity = velocity;
    // Hull mode takes precedence over the velocity, which then reaches the hook but does not shape
    // the box.
    if (record->flags & kNavObstacleHull) {
        qel::Vector3 hull[8];
        // The eight corners fit the eight entries of hull even when none of them is dropped.
        const int32_t n = ConvexHull2D(world, 8, hull);
        const FootprintRectangle r = MinAreaRectangle(hull, n);
        float zMin = FLT_MAX, zMax = -FLT_MAX;
        for (const qel::Vector3& p : world) {
            zMin = std::min(zMin, p.z);
            zMax = std::max(zMax, p.z);
        }
        // Only the bottom moves: corners from z 0 to 100 become -300 to 100, which gives centre
        // -100 and half height 200.
        zMin -= kNavObstacleHullDrop;
        box.centre = qel::Vector3(r.centre.x, r.centre.y, (zMin + zMax) * 0.5f);
        box.halfExtents = qel::Vector3(r.halfWidth, r.halfDepth, (zMax - zMin) * 0.5f);
        qel::QuatFromAxisAngle(box.orientation, qel::Vector3(0.0f, 0.0f, 1.0f), std::atan2(r.axis.y, r.axis.x));
    } else if (qel::Vector3LengthSquared(velocity) > kSmall) {
        // A frame along the horizontal velocity, z up.
        const float speed = qel::Vector3Length(velocity);
        const float yaw = std::atan2(velocity.y, velocity.x);
        const float c = std::cos(yaw), s = std::sin(yaw);
        // Turns each corner by minus yaw about the body's position, so x runs along the motion and
        // y across it. The centre is turned back by plus yaw below.
        Bounds along;
        for (const qel::Vector3& p : world) {
            const qel::Vector3 d = p - origin;
            along.Add(qel::Vector3(c * d.x + s * d.y, -s * d.x + c * d.y, d.z));
        }
        const qel::Vector3 mid = (along.min + along.max) * 0.5f;
        // Adding the speed to the length and half the velocity to the centre stretches the box
        // forward only. A body 4 long, centred on its origin, with a horizontal velocity of 60
        // gets half length 32 and a centre 30 ahead, so it reaches from 2 behind to 62 ahead.
        box.halfExtents = qel::Vector3((along.max.x - along.min.x + speed) * 0.5f, (along.max.y - along.min.y) * 0.5f,
                                       (along.max.z - along.min.z) * 0.5f);
        box.centre = origin + qel::Vector3(c * mid.x - s * mid.y, s * mid.x + c * mid.y, mid.z) + velocity * 0.5f;
        qel::QuatFromAxisAngle(box.orientation, qel::Vector3(0.0f, 0.0f, 1.0f), yaw);
    } else {
        // At rest the local bounds are kept as they are and only placed and turned with the body,
        // which fits closer than a box along the world axes.
        box.centre = body->LocalToWorldPoint((local.min + local.max) * 0.5f);
        box.halfExtents = (local.max - local.min) * 0.5f;
        box.orientation = orientation;
    }
    record->obstacle = Create(box, obstacleId);
    // Both timers restart even if the hook returned null, so a failed creation waits out the
    // intervals like a successful one.
    record->lastBuild = record->lastCheck = gGT.playTimeMicroseconds;
}

void NAVOBSTACLE_Destroy(NavObstacleRecord* record) {
    if (record == nullptr || record->obstacle == nullptr) return;
    if (s_hooks.destroy != nullptr) s_hooks.destroy(record->obstacle);
    // Clearing the handle makes a second call do nothing, so one obstacle is not given back twice.
    record->obstacle = nullptr;
}

// The hull array needs room for count points. z travels along but plays no part in the
// comparisons.
int32_t ConvexHull2D(const qel::Vector3* points, int32_t count, qel::Vector3* hull) {
    if (points == nullptr || hull == nullptr || count <= 0) return 0;
    std::vector<qel::Vector3> p(points, points + count);
    std::sort(p.begin(), p.end(), [](const qel::Vector3& a, const qel::Vector3& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    // Works on neighbours, so it needs the sort before it. The top and bottom corners of an
    // upright box share x and y, so eight points shrink to four.
    p.erase(std::unique(p.begin(), p.end(), [](const qel::Vector3& a, const qel::Vector3& b) {
                return a.x == b.x && a.y == b.y;
            }),
            p.end());
    const int32_t n = static_cast<int32_t>(p.size());
    // One or two distinct points have no area and are returned as they are.
    if (n < 3) {
        for (int32_t i = 0; i < n; ++i) hull[i] = p[i];
        return n;
    }
    // The lower and the upper chain each push at most n points, so 2n entries are enough.
    std::vector<qel::Vector3> h(2 * static_cast<size_t>(n));
    int32_t k = 0;
    // Lower chain, left to right. Popping on zero as well as on right turns removes points in the
    // middle of a straight edge.
    for (int32_t i = 0; i < n; ++i) {
        while (k >= 2 && Cross2(h[k - 2], h[k - 1], p[i]) <= 0.0f) --k;
        h[k++] = p[i];
    }
    // Upper chain, right to left. It starts at n - 2 because the last point already closes the
    // lower chain, and the limit t keeps it from popping that chain. Points all in one line end as
    // just the two outermost.
    for (int32_t i = n - 2, t = k + 1; i >= 0; --i) {
        while (k >= t && Cross2(h[k - 2], h[k - 1], p[i]) <= 0.0f) --k;
        h[k++] = p[i];
    }
    const int32_t m = k - 1;   // the last point repeats the first
    for (int32_t i = 0; i < m; ++i) hull[i] = h[i];
    return m;
}

// The smallest rectangle around a convex hull has a side along one of the hull's edges, so trying
// each edge is enough.
FootprintRectangle MinAreaRectangle(const qel::Vector3* hull, int32_t count) {
    FootprintRectangle best;
    if (hull == nullptr || count <= 0) return best;
    // Stands as the answer when no edge has a length, as with a single point: zero extents and the
    // default axis.
    best.centre = qel::Vector3(hull[0].x, hull[0].y, 0.0f);
    float bestArea = FLT_MAX;
    for (int32_t i = 0; i < count; ++i) {
        const qel::Vector3& a = hull[i];
        const qel::Vector3& b = hull[(i + 1) % count];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float len = std::sqrt(ex * ex + ey * ey);
        if (!(len > kSmall)) continue;   // a repeated point has no direction
        const float ux = ex / len, uy = ey / len;
        float minU = FLT_MAX, maxU = -FLT_MAX, minV = FLT_MAX, maxV = -FLT_MAX;
        for (int32_t j = 0; j < count; ++j) {
            // u measures along the edge and v along its left-hand normal, so the extremes of both
            // give the rectangle's sides.
            const float u = hull[j].x * ux + hull[j].y * uy;
            const float v = -hull[j].x * uy + hull[j].y * ux;
            minU = std::min(minU, u);
            maxU = std::max(maxU, u);
            minV = std::min(minV, v);
            maxV = std::max(maxV, v);
        }
        const float area = (maxU - minU) * (maxV - minV);
        // On a tie the earlier edge stays the winner.
        if (area >= bestArea) continue;
        bestArea = area;
        const float cu = (minU + maxU) * 0.5f, cv = (minV + maxV) * 0.5f;
        // Turns the middle from edge coordinates back to x and y, the reverse of the projection
        // above.
        best.centre = qel::Vector3(cu * ux - cv * uy, cu * uy + cv * ux, 0.0f);
        best.halfWidth = (maxU - minU) * 0.5f;
        best.halfDepth = (maxV - minV) * 0.5f;
        best.axis = qel::Vector3(ux, uy, 0.0f);
    }
    return best;
}
