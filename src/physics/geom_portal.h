// Overlap test of two convex shapes by portal refinement on their Minkowski
// difference B - A, using only the shapes' support points and centres.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/geom.h"

namespace qel {

// Tolerance and iteration budget callers normally pass.
inline constexpr float kPortalDefaultTolerance = 0.001f;
inline constexpr int32_t kPortalDefaultBudget = 20;

// True when shapes a and b overlap. On a true result writes each output that is
// not null: the unit contact normal (from A toward B), a contact point on each
// shape and the penetration (0 or less). On a false result nothing is written.
// interiorDirection, when given, replaces centre(B) - centre(A) as the start.
// Discovery and refinement share the iteration budget. Never allocates; every
// written value is finite.
bool GeomIntersectPortal(Vector3* normal, Vector3* pointOnA, Vector3* pointOnB, float* penetration, const Geom& a,
                         const Geom& b, const Vector3* interiorDirection, float tolerance, int32_t budget);

// The penetration query as the ray and contact tests call it: the portal test
// started from startDirection (null: the centres' difference). Only mode 1
// exists; the outputs are those of GeomIntersectPortal.
inline bool MprPenetration(Vector3* normal, Vector3* pointOnA, Vector3* pointOnB, float* depth, const Geom& a,
                           const Geom& b, const Vector3* startDirection, int32_t /*mode*/, float tolerance,
                           int32_t maxIterations) {
    return GeomIntersectPortal(normal, pointOnA, pointOnB, depth, a, b, startDirection, tolerance, maxIterations);
}

// True when shapes a and b, each at its pose, overlap: the boolean portal
// test on B - A. Coincident centres overlap at once; touching (a support
// difference of exactly 0) does not. The budget is shared by portal discovery
// and refinement; using it up answers false.
bool MprIntersect(const Geom& a, const Geom& b, float tolerance, int32_t maxIterations);

// True when `moving`, carried from offset start to offset end, touches
// `obstacle`. Each output may be null: the contact normal, the contact point on
// the obstacle and the fraction of the way at first touch (0 when it starts
// inside). A sweep with start equal to end answers false. Allocates nothing:
// the swept volume borrows `moving`.
bool SweepShapeAgainstShape(const Geom& obstacle, const Geom& moving, const Vector3& start, const Vector3& end,
                            Vector3* normalOut, Vector3* pointOut, float* fractionOut, float tolerance,
                            int32_t maxIterations);

// A vertex of the portal: a point of the difference B - A and the support points
// of A and of B that formed it.
struct PortalVertex {
    Vector3 v;
    Vector3 a;
    Vector3 b;
};

// Contact points of a final portal (v1, v2, v3): the barycentric weights of the
// origin's projection along p0 applied to each shape's support points. A portal
// seen edge-on along p0 (weights summing to 0), or weights that overflow, give
// the support points of v1 instead.
void PortalContactPoints(Vector3& pointOnA, Vector3& pointOnB, const Vector3& p0, const PortalVertex& v1,
                         const PortalVertex& v2, const PortalVertex& v3);

}  // namespace qel
