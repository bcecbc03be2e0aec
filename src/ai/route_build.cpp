// The stored route becomes the route an enemy follows.
#include <algorithm>
#include <cstdio>

#include "ai/enemy_channel.h"
#include "ai/enemy_routing.h"
#include "ai/route_corners.h"
#include "core/debug/debug_channel.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"

namespace {

// The route record's points into `out`: fewer than 2 fail, as does a point
// the buffer refuses. The record holds 32 points, so a larger count (which
// would read past it) is cut there.
bool CopyRoute(RoutePointBuffer& out, const EnemyPathRecord& path, const Instance* owner) {
    out.ReleaseHandles();
    out.count = 0;
    int32_t count = path.count;
    if (count > EnemyPathRecord::kPoints) {
        QEL_DPRINTF(ENEMY_Channel(), "%s: a route record of %d points is cut at %d\n",
                    owner != nullptr && owner->object != nullptr && owner->object->name != nullptr
                        ? owner->object->name
                        : "?",
                    count, EnemyPathRecord::kPoints);
        count = EnemyPathRecord::kPoints;
    }
    if (count < 2) return false;
    for (int32_t i = 0; i < count; ++i) {
        qel::Vector3 normal;
        path.areas[i].GetNormal(normal);
        if (!out.Append(path.points[i].point, normal, path.areas[i], path.points[i].kind, path.links[i])) return false;
    }
    return true;
}

}  // namespace

bool EnemyRouting::BuildFromRoute(const EnemyPathRecord& path) {
    if (path.refine == 0) return CopyRoute(route, path, Owner());
    // Refined: the copy, its slope transitions, its corners, then every
    // point kept off the walls. The scratch buffers are shared (main thread
    // only) and let go of their handles after each build.
    static RoutePointBuffer s_copy, s_slopes;
    bool built = CopyRoute(s_copy, path, Owner());
    if (built) {
        const RoutePointBuffer& refined = RefineSlopes(s_slopes, s_copy, kRefinePoints);
        route.ReleaseHandles();
        if (!InsertSpecialPoints(route, refined, RoutePointBuffer::kCapacity, ENEMY_GetCornerDistances(Owner())))
            route.CopyFrom(refined);
        PushFromWalls(route, ENEMY_GetWallClearance(Owner()));
    }
    s_copy.ReleaseHandles();
    s_copy.count = 0;
    s_slopes.ReleaseHandles();
    s_slopes.count = 0;
    return built;
}

void EnemyRouting::StartRoute(const EnemyPathRecord* path, float arrival) {
    routeFlags = 0;
    linkFlag = 0;
    if (path == nullptr) return;
    routeFlags = kRoutePresent;
    if (path->count == 0) {
        routeFlags |= kRouteFailed;
        return;
    }
    cursor.Reset(&route);
    if (BuildFromRoute(*path)) {
        route.ComputeSegments();
    } else {
        routeFlags |= kRouteFailed;
    }
    arrivalDistance = arrival;
    cursor.Reset(&route);
}
