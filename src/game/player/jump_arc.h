// The closed-form tests of a ballistic jump arc against markup geometry: a
// point, a segment and a planar quad. Each returns the times within the
// arc's limit at which the arc meets the geometry or passes closest to it,
// with the point on the geometry the player would reach. Distances are not
// judged here: the closest approach is reported however far it is. Pure
// functions: no allocation, no state.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

// A jump through the air: P(t) = start + t·velocity + (0, 0, ½·gravity·t²);
// w rides along with the velocity and plays no part in the tests.
struct JumpArc {
    qel::Vector3 start;
    qel::Vector3 velocity;
    float gravity = 0.0f;     // along +z; negative pulls down
    float timeLimit = 0.0f;   // the largest time in the air considered

    qel::Vector3 PositionAt(float t) const;
    qel::Vector3 VelocityAt(float t) const;
};

// The gravity of an ordinary jump, and the near-zero one of a straight-line
// jump.
inline constexpr float kJumpGravity = -5.72443f;
inline constexpr float kJumpStraightGravity = -0.001f;

// Most hits each test writes (the quad test includes its four edges).
inline constexpr int32_t kJumpPointHitsMax = 2;
inline constexpr int32_t kJumpSegmentHitsMax = 4;
inline constexpr int32_t kJumpQuadHitsMax = 18;

// A planar quad: O + u·U + w·W for u, w in [0, 1], N its unit normal.
struct JumpQuadFrame {
    qel::Vector3 origin, edgeU, edgeW, normal;
};

// Real roots of a·x³ + b·x² + c·x + d = 0 into roots[3]; 1 or 3 of them, in
// the order of the trigonometric form (x³ - 6x² + 11x - 6 gives 3, 1, 2).
// An `a` of 1 is used as is. An `a` too small to divide by (a gravity of 0)
// solves the quadratic instead (0 to 2 roots); coefficients that are not
// finite, or a result that is not, give no roots.
int32_t JUMP_SolveCubic(float a, float b, float c, float d, float roots[3]);

// Every solver writes its hits at times[0..] and points[0..] (the caller
// passes the place to start at, and room for the maximum above) and returns
// how many it wrote. Every time lies in [0, timeLimit].

// Times at which the arc is closest to C (at most 2); each point is C. A
// negative time is 0 with clampNegative, else dropped; a time past the limit
// is the limit.
int32_t JUMP_ArcClosestToPoint(float* times, qel::Vector3* points, const JumpArc& arc, const qel::Vector3& c,
                               bool clampNegative);
// Closest approaches to segment A-B (at most 4). A segment of no length is
// the point test at A; an approach beyond an end is the point test at that
// end. apexMode (vertical segments only) lands at the arc's apex.
int32_t JUMP_ArcClosestToSegment(float* times, qel::Vector3* points, const JumpArc& arc, const qel::Vector3& a,
                                 const qel::Vector3& b, bool apexMode, bool clampNegative);
// Crossings of the quad (larger root first), else the near misses above or
// below it, else the closest approaches to its four edges (at most 18).
int32_t JUMP_ArcHitQuad(float* times, qel::Vector3* points, const JumpQuadFrame& quad, const JumpArc& arc);
// Where P projects along A-B: 0 before A (and for a segment of no length),
// at most 0.995 (never the next segment's 1).
float JUMP_SegmentFraction(const qel::Vector3& p, const qel::Vector3& a, const qel::Vector3& b);
// The arc from `start` with `velocity` under the in-air gravity, `time` long.
JumpArc JUMP_MakeArc(const qel::Vector3& start, const qel::Vector3& velocity, float time);
// The gravity of free flight, per frame squared.
inline constexpr float kInAirGravity = -5.72443f;
