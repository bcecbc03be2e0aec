// The game's segment test through the physics world: the level's collision
// meshes (filtered by the mesh owners' flag words) and the world's geometries,
// the nearer hit winning. The hit record is memory only. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Geometry;
struct CollisionFace;
struct CollisionMesh;
struct Instance;

// Ray flag bits: bit 0 allows any test; the mesh bits ask for the mesh test
// (bit 14 gives mode bit 1, bits 1 or 29 mode bit 0); the geometry bits ask
// for the geometry test.
inline constexpr uint32_t kRayFlagTest = 0x1;
inline constexpr uint32_t kRayFlagsMeshTest = 0x2000600E;
inline constexpr uint32_t kRayFlagsGeometryTest = 0x4000380;

// The first thing a segment hits.
struct CollisionHit {
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kFace = 1;
    static constexpr int32_t kGeometry = 2;

    int32_t kind = kNone;
    const CollisionFace* face = nullptr;    // a face hit: the face in its mesh's array
    const void* material = nullptr;         // a face hit: the mesh's owner record
    const Geometry* geometry = nullptr;     // a geometry hit
    qel::Vector3 position;
    qel::Vector3 normal;
    const CollisionMesh* mesh = nullptr;    // a face hit: its mesh and mesh group
    int32_t group = -1;

    // A face hit: the face's surfaceFlags AND faceMask; a sphere, box or
    // capsule hit whose owner record carries its primitive's record
    // (GeometryOwner::primitiveRecord): the primitive's flag word AND
    // geometryMask; else 0.
    uint16_t GetSurfaceFlags(uint16_t faceMask, uint16_t geometryMask) const;
};

// The segment start-end against the meshes, then the geometries up to the
// mesh hit; the hit is cleared first and filled on a hit. The ignore instance
// and its attached children are marked for the duration (through the hook the
// instance code installs) and its own geometries are never hit. Flags without
// bit 0, or a start or end that is not finite, hit nothing.
bool CollisionRayCast(uint32_t flags, const qel::Vector3& start, const qel::Vector3& end, CollisionHit& hit,
                      Instance* ignore);

// Whether the mesh ray test may take this mesh for these ray flags, by the
// flag word of the mesh's owner. The level check vouches for the owner's two
// flag bytes, which are the word's low 16 bits; the rest read as 0.
bool FilterRayMesh(const CollisionMesh* mesh, uint32_t flags);

// The geometry filter of the ray flags (Q). A null query takes everything.
// Otherwise, in order: the geometry's class must be asked for (class 1 by Q
// 0x40000, 2 0x100000, 3 0x200000, 4 0x400000, 7 0x200, 8 0x1000000,
// 9 0x4000000, 11 0x80000; class 5 is refused by Q holding all of
// 0x442C11E3, of 0x42C11AB or of 0x2C19E7; other classes need nothing); Q
// bit 0 must be set; a box needs Q 0x1000, a sphere 0x800. Then, for owned
// geometries of classes 1-4, 7, 9, 11-13: a primitive that is not collidable
// refuses; with Q 0x2000000 so does a proxy whose segmentTest byte is 0; the
// rest is the owner test the instance code installs. The geometries of the
// query's ignore instance and of the instances marked with it are never hit.
struct SegmentQuery {
    uint32_t flags = 0;
    const Instance* ignore = nullptr;
};
bool SegmentGeometryFilter(const Geometry* geometry, void* query);

// The owner's part of the segment filter (the primitive's exclusion bytes,
// the owner instance, its attachment parents, its object and its body),
// installed by the instance code; without one, owners refuse nothing.
using SegmentOwnerTest = bool (*)(const Geometry& geometry, uint32_t flags);
void PHYSICS_SetSegmentOwnerTest(SegmentOwnerTest test);

// The ignore marks live in the instances (floor above): the instance code
// installs the routine that sets (on) or clears them over an instance tree,
// and the one that tells whether an instance is marked, which the geometry
// filter asks of each hit geometry's owner.
using InstanceTreeMarker = void (*)(Instance* root, bool on);
using InstanceIgnoredTest = bool (*)(const Instance* instance);
void PHYSICS_SetInstanceTreeMarker(InstanceTreeMarker marker, InstanceIgnoredTest ignored = nullptr);
void MarkInstanceTreeIgnored(Instance* root);
void UnmarkInstanceTreeIgnored(Instance* root);
