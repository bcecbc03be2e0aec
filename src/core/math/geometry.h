// Stand-alone intersection, distance and range tests. Pure: they write only their
// out parameters. w lanes are ignored throughout.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

namespace qel {

// Single-sided ray/triangle test (vertices p0, p1, p2; front face when the ray
// runs against (p1 - p0) x (p2 - p0)). On entry *t is the farthest accepted
// distance in units of the direction's length. On a hit writes t and the unit
// face normal and returns 1; otherwise returns 0 and leaves both untouched.
// Points up to about 1.2e-5 (relative) outside an edge still count as hits.
int32_t RayIntersectTriangle(float* t, Vector3* normal, const Vector3& origin, const Vector3& direction,
                             const Vector3 triangle[3]);

// Closest points c1 on segment p1-q1 and c2 on p2-q2; returns their squared distance.
float SegmentClosestPoints(Vector3& c1, Vector3& c2, const Vector3& p1, const Vector3& q1, const Vector3& p2,
                           const Vector3& q2);

// Whether two segments cross in the ground plane, ends included. Parallel and
// collinear segments never cross, even when they overlap.
bool SegmentsCrossXY(const Vector3& a0, const Vector3& a1, const Vector3& b0, const Vector3& b1);

// Reach of an attack: a distance limit and a height limit (0 or less: none).
struct RangeLimits {
    float maxDistance = 0.0f;
    float maxHeight = 0.0f;
};

// True when `to` lies strictly within the distance limit of `from` and within the
// height limit; writes the unit direction from `from` to `to` when asked and the
// points differ.
bool PointInRange(const Vector3& from, const Vector3& to, const RangeLimits& range, Vector3* direction);

// One of two moving objects whose paths may cross: its position, travel
// direction, look-ahead length and crossing-order flag word (owned by the
// physics-driven object family).
struct CrossingMover {
    Vector3 position;
    Vector3 travelDirection;
    float lookAheadLength = 0.0f;
    uint32_t crossingOrderFlags = 0;
};

// Seen facing along the mean travel heading (Z up):
inline constexpr uint32_t kCrossingOrderOtherLeft = 1;    // b lies to the left of a
inline constexpr uint32_t kCrossingOrderOtherRight = 2;   // b lies to the right, or level with a

// Orders a against b across their mean heading and sets one of the two bits in
// a's flags. Pairs 1000 units or more apart are ordered only when their
// look-ahead paths (a's look-ahead length for both) cross in the ground plane.
void ResolveCrossingOrder(CrossingMover& a, const CrossingMover& b);

}  // namespace qel
