// Contacts against the level's static collision meshes that do not come from
// the terrain pass of bodies: the sphere-triangle test (also asked by the
// player and camera mesh queries), the box record of a box geometry, and the
// per-step test of moving body-less geometries against the meshes.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/box_triangle.h"

class Geometry;
class MultibodySystemImpl;

// Sphere-triangle feature flags: the edges T0-T1, T1-T2 and T2-T0 may give
// contacts (a vertex may when one of its edges may); the face always may.
inline constexpr uint8_t kSphereTriangleAllEdges = 0x38;
inline constexpr uint8_t kSphereTriangleAllFeatures = 0x3F;

// The contact of a sphere (centre c, radius r) with the front side of the
// triangle t0, t1, t2 (counter-clockwise seen from the front): 1 and the
// position, normal (towards the sphere) and depth (negative when the sphere
// sinks in) when the centre lies in front within r and the nearest feature may
// give contacts; else 0 and nothing written.
int32_t SphereTriangleContact(MeshContactPoint& contact, const qel::Vector3& centre, float radius,
                              const qel::Vector3& t0, const qel::Vector3& t1, const qel::Vector3& t2,
                              uint8_t features);

// The box geometry as the box-mesh contacts take it: world position, half its
// edges, the rotation of its world orientation and its inverse, and its
// broad-phase box as the face query box.
ContactBox ContactBoxOfGeometry(const Geometry& box);

// Room of the batch a moving geometry hands to its response.
inline constexpr int32_t kMovingMeshBatch = 32;

// A moving body-less geometry against every mesh of every mesh group: a sphere
// at its previous position, else swept to its current one; a box at its pose.
// The batch (at most kMovingMeshBatch points) goes to the response of the
// pair (class 0, the geometry's class); nothing is done without one.
void GeometryMeshContacts(MultibodySystemImpl& world, Geometry& geometry);
