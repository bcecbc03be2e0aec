// Route smoothing for enemies that walk across surfaces of different
// orientation (floor, wall, ceiling): each surface corner of a route becomes
// an entry and an exit point of corner kind, and every point is kept the
// enemy's clearance off the walls of its area. Main thread only; no
// allocation.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "ai/enemy_routing.h"
#include "ai/route_points.h"
#include "core/math/vector.h"

struct Instance;

// One surface corner of a route: the input indices around it (the entry
// side's index names the last input point kept before the entry point, the
// exit side's the first kept after the exit point), the straight window it
// may be placed in, its three points, and the areas on either side.
struct RouteCorner {
    int32_t entryIndex = 0;
    int32_t windowStart = 0;
    int32_t cornerIndex = 0;
    int32_t exitIndex = 0;
    int32_t windowEnd = 0;
    qel::Vector3 entryPoint;
    qel::Vector3 cornerPoint;
    qel::Vector3 exitPoint;
    uint8_t entryReached = 0;
    uint8_t chained = 0;
    uint8_t planeTest = 0;
    AreaHandle areaBefore;
    AreaHandle areaAfter;
};

// The enemy's corner distances (object data): entry and exit for corners
// whose plane test holds, and for the others.
struct RouteCornerDistances {
    float planeEntry = 0.0f;
    float planeExit = 0.0f;
    float otherEntry = 0.0f;
    float otherExit = 0.0f;
};
RouteCornerDistances ENEMY_GetCornerDistances(const Instance* instance);
// The enemy's wall clearance (object data +96), 0 without object data.
float ENEMY_GetWallClearance(const Instance* instance);

// True unless the segment from a's centre to b's centre raised by 31.605
// along b's normal crosses b's plane (an invalid area answers true).
bool CornerPlaneTest(const AreaHandle& a, const AreaHandle& b);
// The corner record of point i: its neighbours, the window grown over
// straight continuations, its point and areas.
void SetupCorner(RouteCorner& corner, const RoutePointBuffer& in, int32_t i);
// The normals at j and k differ by at most 50 degrees and the direction from
// k to j lies within 30 degrees of `direction` (a zero difference counts as
// straight).
bool IsStraightContinuation(const RoutePointBuffer& in, int32_t j, int32_t k, const qel::Vector3& direction);
// `from` moved toward `to` by min(distance, |to - from|, halved with
// `halve`); `reached` tells whether the distance went past that length.
qel::Vector3 ClampStep(const qel::Vector3& from, const qel::Vector3& to, float distance, bool halve, bool* reached);
// The point pushed off the walls of its area by up to `clearance`: the two
// edges at the area's vertex nearest it (of those bending by more than 15
// degrees), each unless a neighbour within 30 degrees lies across it; in a
// narrow area the push is checked on the mesh and may be reversed or cut.
qel::Vector3 PushPointFromWalls(const AreaHandle& area, const qel::Vector3& point, float clearance);
