// A sphere of radius r moved from S to E sweeps a capsule; these routines find
// where that capsule touches the triangles of a static collision mesh. Two
// variants differ in how they treat a face: A refines face contacts to the
// triangle's closest point and tests all three edges; B takes the sphere's own
// surface point and tests only the edges the face's feature flags name. The
// world's capsule contacts use B, the rope's segment sweeps A. Pure: they write
// only their outputs and allocate nothing.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/box_triangle.h"

// A sweep contact: point (world space at the mesh level), unit normal, depth
// (signed distance of the sphere's surface past the surface; 0 or less touches
// or penetrates), the face index the mesh routines set and two words left unset.
// The same record as a mesh contact point.
using SweepContact = MeshContactPoint;

// Below this squared length a sweep is a sphere standing at S.
inline constexpr float kSweepStaticLengthSquared = 1.1920928955078125e-07f;
// Face feature flags naming the edges p0-p1, p1-p2 and p2-p0 for variant B.
inline constexpr uint8_t kSweepEdge01 = 0x08;
inline constexpr uint8_t kSweepEdge12 = 0x10;
inline constexpr uint8_t kSweepEdge20 = 0x20;
// No face gives more than this many contacts.
inline constexpr int32_t kSweepFaceContacts = 2;

// The point of triangle tri nearest p (written to out); returns the squared
// distance. Degenerate triangles give a point of the triangle too.
float TriangleClosestPoint(qel::Vector3& out, const qel::Vector3& p, const qel::Vector3 tri[3]);

// Sphere S-E of radius r against the edge a-b: 1 and {point on the sphere's
// surface towards the edge, unit direction from the edge to the sweep (the
// triangle normal when they meet), distance - r} when they come within r; else 0
// and nothing written. `third` (the triangle's other vertex) is not needed.
int32_t SphereSweepEdge(SweepContact& out, const qel::Vector3& S, const qel::Vector3& E, float r,
                               const qel::Vector3& a, const qel::Vector3& b, const qel::Vector3& third,
                               const qel::Vector3& normal);
// Variant A's edges: (g0, g1), (g1, g2), (g2, g0) in order, appended at
// out[count], stopping once the count reaches 2 or max. Returns the new count.
// The flags are not read: variant A always tests every edge.
int32_t SphereSweepFaceEdges(SweepContact* out, int32_t count, int32_t max, const qel::Vector3& S,
                             const qel::Vector3& E, float r, const qel::Vector3& g0, const qel::Vector3& g1,
                             const qel::Vector3& g2, const qel::Vector3& normal, uint8_t flags);
// One face, variant A and variant B: at most min(2, max) contacts into out
// (triangle tri, counter-clockwise seen from its front). A sweep shorter than
// kSweepStaticLengthSquared is the static sphere test at S.
int32_t SphereSweepFace(SweepContact* out, int32_t max, const qel::Vector3& S, const qel::Vector3& E,
                        const qel::Vector3 tri[3], float r, uint8_t flags);
int32_t SphereSweepFaceByFlags(SweepContact* out, int32_t max, const qel::Vector3& S, const qel::Vector3& E,
                               const qel::Vector3 tri[3], float r, uint8_t flags);
