// The physics world: its pool of collision geometries and the ray query the
// gameplay code casts against them. Least form: free geometries and sphere
// tests; the rigid-body solver grows it into the full world.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/physics_proxy.h"

struct Instance;
struct CollisionMesh;
struct CollisionFace;

// What the world's user data of a gameplay geometry points at.
struct GeometryUserRecord {
    Instance* owner;
    void* data;
};

class MultibodySystemImpl {
public:
    static constexpr int32_t kMaxGeometries = 256;

    // A free geometry, initialised (no shape, class 0) and linked into the world;
    // null with "WARNING: Out of space for Geometries!" when none is free, or
    // while the world is locked.
    Geometry* CreateGeometry();
    // Back to the free list.
    void DestroyGeometry(Geometry* geometry);
    // Frees every geometry and empties every mesh group (level change, tests).
    void Reset();

    // Static collision meshes, one group per stream unit.
    static constexpr int32_t kMaxMeshGroups = 32;
    static constexpr int32_t maxMeshesPerGroup = 200;
    struct MeshGroup {
        const CollisionMesh* meshes[maxMeshesPerGroup];
        int32_t count;
    };
    // Stores the group's mesh pointers and count. A count past
    // maxMeshesPerGroup is clamped to it, a negative one (or null meshes) gives
    // an empty group; a group index out of range changes nothing.
    void SetMeshGroup(int32_t group, const CollisionMesh* const* meshes, int32_t count);
    // Nulls every pointer of the group and sets its count to 0.
    void ClearMeshGroup(int32_t group);

    // The nearest mesh face a segment crosses.
    struct MeshRayHit {
        qel::Vector3 position;
        qel::Vector3 normal;
        int32_t group = -1;
        const CollisionMesh* mesh = nullptr;
        const CollisionFace* face = nullptr;
    };
    // Accepts or rejects a mesh for a ray with these flags.
    using MeshRayFilter = bool (*)(const CollisionMesh* mesh, uint32_t flags);
    // Tests the segment against every mesh of every group (group 0 first),
    // skipping meshes the optional filter rejects; faces are taken by the mesh
    // ray test's category mask `mode`. Every hit shortens the segment, so the
    // final hit is the nearest. True when anything was hit.
    bool RayCastMeshes(MeshRayHit& hit, const qel::Vector3& start, const qel::Vector3& end, MeshRayFilter filter,
                       uint32_t flags, uint32_t mode) const;
    // The meshes whose world box [boundsMin + origin, boundsMax + origin]
    // overlaps the box on x, y and z (touching counts), at most capacity of them;
    // returns the count.
    int32_t QueryMeshesInBox(const qel::Vector3& boxMin, const qel::Vector3& boxMax, const CollisionMesh** out,
                             int32_t capacity) const;

    bool locked = false;
    int32_t liveCount = 0;
    Geometry geometries[kMaxGeometries];
    MeshGroup meshGroups[kMaxMeshGroups] = {};
};

// The instance system's geometry world, made on first use. It is released
// with the instance system's globals; a later use makes a fresh, empty one.
MultibodySystemImpl& GetMultibodySystem();
// The world when one is made, else null (makes nothing).
MultibodySystemImpl* PeekMultibodySystem();
// Frees every geometry (the world's own clean-up), deletes the world and
// clears the global. Nothing when none is made.
void ReleaseMultibodySystem();

// Ray flag bits: bit 0 allows the mesh test, which any of these bits asks for.
inline constexpr uint32_t kRayFlagTest = 0x1;
inline constexpr uint32_t kRayFlagsMeshTest = 0x2000600E;

// A ray cast from record.start to record.end. When `classMask` has kRayFlagTest
// and a kRayFlagsMeshTest bit, the world's mesh groups are tested first (a
// face hit gives kHitStaticFace with the face index and its mesh). Then the
// world's geometries of the collision classes in `classMask` (bit n = class n),
// skipping those whose user record names `filter`, up to the mesh hit; a nearer
// geometry hit replaces it. On a hit the end becomes the hit point and the hit
// fields are filled; returns whether it hit.
struct CollisionRayRecord {
    static constexpr int32_t kHitNone = 0;
    static constexpr int32_t kHitGeometry = 1;
    static constexpr int32_t kHitStaticFace = 3;

    qel::Vector3 start;
    qel::Vector3 end;
    int32_t hitKind = kHitNone;
    int32_t face = -1;
    qel::Vector3 normal;
    const CollisionMesh* mesh = nullptr;   // a static face's mesh; face is its face index
    const Geometry* geometry = nullptr;
};
bool CollisionRayQuery(uint32_t classMask, CollisionRayRecord& record, const Instance* filter);

// Calls made so far and the mask of the last one (what callers asked the world).
struct CollisionRayQueryLog {
    int32_t count = 0;
    uint32_t lastMask = 0;
    const Instance* lastFilter = nullptr;
};
const CollisionRayQueryLog& GetCollisionRayQueryLog();
void ClearCollisionRayQueryLog();

// Tests stand a ray query in for the world's (the log still counts each call);
// null gives the world's back.
using CollisionRayQueryFn = bool (*)(uint32_t classMask, CollisionRayRecord& record, const Instance* filter);
void SetCollisionRayQueryStub(CollisionRayQueryFn stub);
