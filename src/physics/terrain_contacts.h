// Contacts of geometries against the level's static collision meshes and the
// convex contact query that shape geometries use. Least forms until the terrain
// contact pass exists: no mesh contacts are made and the convex query reports
// no contact; the tangent basis is complete.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/contact.h"

class Geometry;
class MultibodySystemImpl;
namespace qel {
class Geom;
}

// Two unit vectors perpendicular to the unit normal and to each other.
void TangentBasis(const qel::Vector3& normal, qel::Vector3& u, qel::Vector3& v);

// The contact of two convex shapes at their poses: the normal from a toward
// b, the contact position and the depth along the normal. Least form: false
// (no contact) until the convex contact query is built.
bool ConvexContact(qel::Vector3& normal, qel::Vector3& position, float& depth, const qel::Geom& a, const qel::Geom& b,
                   float tolerance, int32_t iterations);

// The geometry's contacts with the world's static meshes, at most capacity.
// Least form: 0.
int32_t TerrainContactsForGeometry(ContactPoint* contacts, int32_t capacity, MultibodySystemImpl& world,
                                   const Geometry& geometry);

// The step's contacts of body geometries against the static meshes. Least
// form: none.
void GenerateTerrainContacts(MultibodySystemImpl& world);
