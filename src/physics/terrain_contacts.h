// Contacts of body geometries against the level's static collision meshes:
// the per-step terrain pass, the per-geometry generator over every mesh, the
// grouping of points by normal and the tangent basis the point thinning uses,
// and the convex contact query of shapes.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/contact.h"

class Geometry;
class MultibodySystemImpl;
namespace qel {
class Geom;
}

// Terrain points one body gets in a step; groups and the points of a group.
inline constexpr int32_t kTerrainPointsPerBody = 32;
inline constexpr int32_t kTerrainMaxGroups = 32;
inline constexpr int32_t kTerrainPointsPerGroup = 32;
// A group of fewer points is kept whole; a larger one is thinned to its
// extreme points (at most Contact::kMaxPoints).
inline constexpr int32_t kTerrainThinFrom = 6;
// Two normals belong to one group above this cosine (about 18 degrees).
inline constexpr float kTerrainGroupCosine = 0.95f;

// Two unit vectors perpendicular to the unit normal and to each other.
void TangentBasis(const qel::Vector3& normal, qel::Vector3& u, qel::Vector3& v);

// The contact of two convex shapes at their poses: the normal from a toward
// b, the midpoint of the two witness points and the depth (0 or less) along
// the normal; false when they do not touch.
bool ConvexContact(qel::Vector3& normal, qel::Vector3& position, float& depth, const qel::Geom& a, const qel::Geom& b,
                   float tolerance, int32_t iterations);

// The geometry's contacts with every mesh of every mesh group that the pair
// filter (class 0, the geometry's class) accepts, at most capacity: position,
// normal, depth, face index as feature, group and mesh, the geometry and its
// body as the second ones (the first ones null). Other fields are cleared.
int32_t TerrainContactsForGeometry(ContactPoint* contacts, int32_t capacity, MultibodySystemImpl& world,
                                   const Geometry& geometry);

// Groups the points by normal: each point joins the first group whose normal
// has a dot product above kTerrainGroupCosine with its own, else opens a new
// one (at most kTerrainMaxGroups; a point that finds no room is left out).
// Each group keeps at most kTerrainPointsPerGroup indices. Returns the number
// of groups.
int32_t ClusterContactsByNormal(int32_t (*indices)[kTerrainPointsPerGroup], int32_t* counts, qel::Vector3* normals,
                                const ContactPoint* points, int32_t count);

// The step's terrain contacts: every awake body not held to the world by a
// joint without contacts gets at most kTerrainPointsPerBody points from its
// geometries with mesh contacts, warm-started, answered by the class-0 pair
// response, grouped by normal, thinned, and one contact record per group.
// A body for which no record is left is frozen for the step and stopped.
void GenerateTerrainContacts(MultibodySystemImpl& world);
