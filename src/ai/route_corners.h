// Route smoothing for enemies that walk across surfaces of different
// orientation (floor, wall, ceiling): each surface corner of a route becomes
// an entry and an exit point of corner kind, and every point is kept the
// enemy's clearance off the walls of its area. Main thread only; no
// allocation.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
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

// The corners of a route: each point from the second on whose own and next
// kinds are no link kinds and not both passage kinds, where the surface
// normals before and after it differ by more than 50 degrees. At most
// `capacity` are written; the count.
int32_t ROUTE_FindCorners(RouteCorner* corners, int32_t capacity, const RoutePointBuffer& in);
// True unless the segment from a's centre to b's centre raised by 31.605
// along b's normal crosses b's plane (an invalid area answers true).
bool ROUTE_CornerPlaneTest(const AreaHandle& a, const AreaHandle& b);
// The corner record of point i: its neighbours, the window grown over
// straight continuations, its point and areas.
void ROUTE_SetupCorner(RouteCorner& corner, const RoutePointBuffer& in, int32_t i);
// The normals at j and k differ by at most 50 degrees and the direction from
// k to j lies within 30 degrees of `direction` (a zero difference counts as
// straight).
bool ROUTE_IsStraightContinuation(const RoutePointBuffer& in, int32_t j, int32_t k, const qel::Vector3& direction);
// `from` moved toward `to` by min(distance, |to - from|, halved with
// `halve`); `reached` tells whether the distance went past that length.
qel::Vector3 ROUTE_ClampStep(const qel::Vector3& from, const qel::Vector3& to, float distance, bool halve,
                             bool* reached);
// Entry and exit points of every corner, chained corners (at consecutive
// points) placed with half-segment distances.
void ROUTE_PlaceCornerPoints(RouteCorner* corners, int32_t count, const RoutePointBuffer& in,
                             const RouteCornerDistances& distances);
// The route rebuilt with each corner's entry (kind 3 when its plane test
// holds, else 4) and exit points in place of the points between them. False
// when the output refuses a point.
bool ROUTE_RebuildWithCorners(RoutePointBuffer& out, const RoutePointBuffer& in, const RouteCorner* corners,
                              int32_t count);
// Corners found, placed and rebuilt into `out` (at most `maxPoints`); false
// when the route has no corner (out untouched).
bool ROUTE_InsertSpecialPoints(RoutePointBuffer& out, const RoutePointBuffer& in, int32_t maxPoints,
                               const RouteCornerDistances& distances);
// The point pushed off the walls of its area by up to `clearance`: the two
// edges at the area's vertex nearest it (of those bending by more than 15
// degrees), each unless a neighbour within 30 degrees lies across it; in a
// narrow area the push is checked on the mesh and may be reversed or cut.
qel::Vector3 ROUTE_PushPointFromWalls(const AreaHandle& area, const qel::Vector3& point, float clearance);
// From the last point back, each point pushed off its walls after taking the
// correction of the plain point after it (a link point passes none on); the
// segments computed again.
void ROUTE_PushFromWalls(RoutePointBuffer& buffer, float clearance);
// One route point per node of a kit path from `first` to `last` (kind 1
// with its link for a link edge, else plain), the segments computed again;
// the count appended.
int32_t ROUTE_MergePolyline(RoutePointBuffer& out, const NavPathNode* nodes, int32_t first, int32_t last);
