// The physics world: fixed pools of bodies and geometries with their free and
// live lists (the geometries' broad phase joins them with the collision
// geometry), the step's contact pool and scratch lists, the global simulation
// parameters, the static collision-mesh groups of the loaded level and the ray
// query the gameplay code casts against them. Exactly one world exists while
// the game runs (gMultibodySystem); nothing in it grows after creation. Game
// thread only: the lock word is a re-entrancy guard of the step, not a lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "physics/contact.h"
#include "physics/joint.h"
#include "physics/physics_proxy.h"
#include "physics/solver_rows.h"

class SweepAndPrune;

struct Instance;
struct CollisionMesh;
struct CollisionFace;

// The seven pool counts of a world; a negative count counts as 0 (no pool).
struct MultibodyDesc {
    int32_t maxBodies = 50;
    int32_t maxGeometries = 100;
    int32_t maxJoints = 30;
    int32_t maxContacts = 150;
    int32_t cacheSlotsPerGeometry = 5;
    int32_t maxMeshGroups = 8;
    int32_t maxMeshesPerGroup = 100;
};
static_assert(sizeof(MultibodyDesc) == 28);

// The counts the game's world is made with.
inline constexpr MultibodyDesc kGameMultibodyDesc{810, 2400, 600, 225, 15, 32, 200};

// Lock word bits: creation and destruction of each kind of record refused.
inline constexpr uint32_t kLockBodies = 0x1;
inline constexpr uint32_t kLockGeometries = 0x2;
inline constexpr uint32_t kLockJoints = 0x8;

// A solved contact point kept for the next step's warm start.
struct CachedContactPoint {
    qel::Vector3 position;
    qel::Vector3 force;
    CachedContactPoint* next = nullptr;   // of the same geometry pair
    Geometry* second = nullptr;           // the contact's second geometry
    uint8_t used = 0;
};

// One partner of a geometry in the pair cache; live only while its stamp is
// the world's current stamp.
struct ContactCacheEntry {
    Geometry* partner = nullptr;   // null: the static collision meshes
    CachedContactPoint* points = nullptr;
    uint32_t stamp = 0;

    // Gives each point the force of the nearest unused cached point closer
    // than radius (negated when it was stored from the other side) and marks
    // that cached point used; a point without a match gets zero.
    void MatchContacts(ContactPoint* records, int32_t count, float radius);
};
inline constexpr int32_t kCachedPointsPerContact = 5;

class MultibodySystem {
public:
    // Null when the allocation fails; logs the result on "MultibodySystem".
    // A null descriptor takes the defaults.
    static MultibodySystemImpl* Create(const MultibodyDesc* desc);
    // Logs and frees the world; nothing for null.
    static void Destroy(MultibodySystemImpl* world);

    virtual uint32_t GetLockFlags() const = 0;

protected:
    ~MultibodySystem() = default;
};

class MultibodySystemImpl final : public MultibodySystem {
public:
    explicit MultibodySystemImpl(const MultibodyDesc* desc);
    ~MultibodySystemImpl();
    MultibodySystemImpl(const MultibodySystemImpl&) = delete;
    MultibodySystemImpl& operator=(const MultibodySystemImpl&) = delete;

    uint32_t GetLockFlags() const override { return m_lockFlags; }
    // False when a pool or array could not be allocated.
    bool IsComplete() const { return m_complete; }
    const MultibodyDesc& GetDesc() const { return m_desc; }

    // ---- parameters ----
    // Stores the vector and the length of its x, y, z.
    void SetGravity(const qel::Vector4& gravity);
    const qel::Vector4& GetGravity() const { return m_gravity; }
    float GetGravityLength() const { return m_gravityLength; }
    void SetContactValue(float v) { m_contactValue = v; }
    float GetContactValue() const { return m_contactValue; }
    void SetSolverValueA(float v) { m_solverValueA = v; }
    void SetSolverValueB(float v) { m_solverValueB = v; }
    void SetSolverValueC(float v) { m_solverValueC = v; }
    void SetCacheMatchDistance(float v) { m_cacheMatchDistance = v; }
    // The low byte of n when n is above 1, else 1.
    void SetSolverIterations(int32_t n);
    int32_t GetSolverIterations() const { return m_iterations; }
    using JointEventCallback = uint32_t (*)(Joint* joint, float value, uint32_t word1, uint32_t word2);
    using JointDestroyedCallback = void (*)(Joint* joint);
    void SetJointEventCallback(JointEventCallback f) { m_jointEventCallback = f; }
    void SetJointDestroyedCallback(JointDestroyedCallback f) { m_jointDestroyedCallback = f; }
    JointEventCallback GetJointEventCallback() const { return m_jointEventCallback; }
    // Pair callbacks by two collision classes (only their low bytes are
    // used, below 32); both [A][B] and [B][A] take the function.
    // A filter takes (collision mesh or null, geometry A, geometry B) and
    // answers non-zero to test the pair; a response takes the pair's points
    // and answers non-zero to keep them for the solver (it sees them either way).
    using PairCallback = int32_t (*)(void* mesh, void* geometryA, void* geometryB);
    using PairResponse = int32_t (*)(ContactPoint* points, int32_t count);
    void SetPairFilter(int32_t classA, int32_t classB, PairCallback f);
    void SetPairResponse(int32_t classA, int32_t classB, PairResponse f);
    PairCallback GetPairFilter(int32_t classA, int32_t classB) const;
    PairResponse GetPairResponse(int32_t classA, int32_t classB) const;
    void SetDebugDrawContacts(uint8_t on) { m_debugDrawContacts = on; }
    uint8_t GetDebugDrawContacts() const { return m_debugDrawContacts; }
    void SetDebugDrawRays(uint8_t on, const qel::Vector4& colour) {
        m_debugDrawRays = on;
        m_debugColour = colour;
    }
    uint8_t GetDebugDrawRays() const { return m_debugDrawRays; }

    // ---- bodies ----
    // A fresh body at the head of the live list; null while lock bit 0 is set
    // (quietly) or with "WARNING: Out of space for Bodies!" when none is free.
    Body* CreateBody();
    // Its geometries (partners in the pair cache woken) and its joints (their
    // destroy callbacks and the joint-destroyed hook called, the bodies at
    // their other ends woken and kept) go first; then the body goes back to
    // the free list. Nothing for null or while lock bit 0 is set.
    void DestroyBody(Body* body);
    Body* FirstBody() const { return m_liveBodies; }
    // True for a body of this world's pool that is on the live list.
    bool IsLiveBody(const Body* body) const;
    int32_t GetBodyCount() const { return m_bodyCount; }
    // The body's place in the pool (a key of the body-pair list).
    int32_t GetBodyIndex(const Body* body) const { return static_cast<int32_t>(body - m_bodies); }
    // True for a record inside the body pool (live or free).
    bool IsPoolBody(const Body* body) const {
        const auto at = reinterpret_cast<uintptr_t>(body), first = reinterpret_cast<uintptr_t>(m_bodies);
        return m_bodies != nullptr && at >= first && at < first + sizeof(Body) * static_cast<size_t>(m_desc.maxBodies);
    }

    // ---- geometries ----
    // A free geometry, initialised (no type, class 1, flags 15), given the
    // world's broad phase and linked into the world;
    // null while lock bit 1 is set, or with "WARNING: Out of space for
    // Geometries!" when none is free.
    Geometry* CreateGeometry();
    // Back to the free list; nothing for null, a free geometry or while lock
    // bit 1 is set.
    void DestroyGeometry(Geometry* geometry);
    Geometry* FirstGeometry() const { return m_liveGeometries; }
    // True for a live geometry of this world's pool (anything else, even a
    // record of a world gone, is never read).
    bool OwnsGeometry(const Geometry* geometry) const {
        return geometry != nullptr && m_geometries != nullptr && geometry >= m_geometries &&
               geometry < m_geometries + m_desc.maxGeometries && geometry->inUse;
    }
    int32_t GetGeometryCount() const { return m_geometryCount; }

    // ---- joints ----
    // A reset joint at the head of the live list; null while lock bit 3 is set
    // (quietly) or with "WARNING: Out of space for Joints!" when none is free.
    Joint* CreateJoint();
    // Calls the joint's destroy callback and the world's joint-destroyed hook,
    // wakes both bodies, detaches it and frees it; nothing for null, a joint
    // not live or while lock bit 3 is set.
    void DestroyJoint(Joint* joint);
    Joint* FirstJoint() const { return m_liveJoints; }
    int32_t GetJointCount() const { return m_jointCount; }
    int32_t GetJointIndex(const Joint* joint) const { return static_cast<int32_t>(joint - m_joints); }
    // True for a record inside the joint pool (live or free).
    bool IsPoolJoint(const Joint* joint) const {
        const auto at = reinterpret_cast<uintptr_t>(joint), first = reinterpret_cast<uintptr_t>(m_joints);
        return m_joints != nullptr && at >= first && at < first + sizeof(Joint) * static_cast<size_t>(m_desc.maxJoints);
    }
    bool IsLiveJoint(const Joint* joint) const;

    // ---- contact and pair caches ----
    uint32_t GetCacheStamp() const { return m_cacheStamp; }
    // The geometry's row of cacheSlotsPerGeometry slots (null without a cache).
    ContactCacheEntry* PairCacheRow(const Geometry* geometry) const;
    // Stales the geometry's row and its partners' slots naming it; with
    // wakePartners the partners' bodies are woken.
    void InvalidatePairCache(const Geometry* geometry, bool wakePartners);
    CachedContactPoint* CachePoints() const { return m_cachePoints; }
    int32_t GetCachePointCount() const { return m_cachePointCount; }
    // Tests of the stamp's wrap.
    void SetCacheStamp(uint32_t stamp) { m_cacheStamp = stamp; }
    float GetCacheMatchDistance() const { return m_cacheMatchDistance; }
    // Gives each point the force of the nearest unused cached point of its
    // geometry pair closer than the match distance (negated when it was stored
    // from the other side), else zero. The points share one pair.
    void WarmStartContacts(ContactPoint* points, int32_t count);
    // After the solve: every point of every contact record of the step becomes
    // a cached point of its geometry pair under a new stamp.
    void StoreContactCache();

    // ---- contacts of the step ----
    // The contact phase: every touching pair of geometries of awake bodies,
    // filtered, tested, completed, warm-started, answered and made a record.
    void GenerateContacts();
    // The next record of the contact pool; null with "WARNING: Out of space for
    // Contacts!" when all maxContacts are used this step.
    Contact* AllocContactRecord();
    Contact* GetContact(int32_t i) const { return i >= 0 && i < m_contactCount ? &m_contacts[i] : nullptr; }
    // A moving body-less geometry against its broad-phase partners: contacts
    // (or a swept sphere's first touch) reach the pair's response only.
    void SweepMovingGeometry(Geometry* geometry);
    // The geometry's contacts with the static meshes, then with its
    // broad-phase partners, at most capacity in all; returns the count.
    int32_t CollideGeometryWithWorld(ContactPoint* contacts, int32_t capacity, Geometry* geometry);

    // The world's broad phase: one box per registered geometry.
    SweepAndPrune* GetBroadPhase() const { return m_broadPhase; }

    // Frees every body and geometry, empties every mesh group and clears the
    // lock word (tests).
    void Reset();

    // Moves every live body and geometry, the broad phase and every listed
    // script position by the offset.
    void ShiftOrigin(const qel::Vector3& offset);

    // ---- the step (time in frames) ----
    // One world step of dt frames; firstHalf is 1 for the first of two half
    // steps. Creation and destruction are refused while it runs.
    void Step(float dt, int32_t firstHalf);
    void BuildAndSolveIslands(float dt, int32_t firstHalf);
    // The sleep test of one solved island (bodies[0..count)).
    void UpdateIslandSleep(Body** bodies, int32_t count, float dt, int32_t firstHalf);
    // Empties the body contact lists of every contact record of the step.
    void ResetStepContacts();
    // Solves one island from the world's island lists (bodies, joints and
    // contacts in list order): damping and the step's forces, the rows of its
    // joints and contacts solved by projected Gauss-Seidel from the warm-start
    // multipliers, the multipliers handed back, the speed limits and the pose
    // integration. The per-row arrays come from the scratch stack when the
    // island fits in it, else from the world's own worst-case arrays.
    void SolveIsland(int32_t bodyCount, int32_t jointCount, int32_t contactCount, float dt);
    // The free accelerations, the weighted Jacobian, right-hand sides, inverse
    // diagonals and the warm-start accelerations of the current solve.
    void PrepareSolverRows(int32_t rowCount, int32_t bodyCount, float inverseStep);
    // `iterations` sweeps over the rows in index order.
    void IterateSolverRows(int32_t rowCount, int32_t bodyCount, int32_t iterations);
    // Tests: puts these records in the island lists (bodies, joints and
    // contacts up to the pools' sizes) for a direct SolveIsland call.
    void LoadIsland(Body* const* bodies, int32_t bodyCount, Joint* const* joints, int32_t jointCount,
                    Contact* const* contacts, int32_t contactCount);
    // What the last SolveIsland did.
    struct SolveStats {
        int32_t rows = 0;
        int32_t iterations = 0;
        bool scratch = false;   // the per-row arrays came from the scratch stack
    };
    const SolveStats& GetLastSolveStats() const { return m_lastSolve; }
    // The solve's per-row arrays (valid during and after a solve from the
    // world's arrays): multiplier and the bounds, for tests.
    const float* GetRowMultipliers() const { return m_rowArrays[kRowMultiplier]; }
    float GetInverseStep() const { return m_inverseStep; }
    float GetSolverValueA() const { return m_solverValueA; }
    float GetSolverValueC() const { return m_solverValueC; }
    int32_t GetContactCount() const { return m_contactCount; }
    int32_t GetPeakContactCount() const { return m_peakContacts; }
    // Bytes the world allocated, its own record included.
    uint32_t GetAllocatedBytes() const { return m_allocatedBytes; }

    // ---- static collision meshes, one group per stream unit ----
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

    MeshGroup meshGroups[kMaxMeshGroups] = {};

    // The nearest geometry a segment crosses (through the broad phase).
    struct RayHit {
        qel::Vector3 position;
        qel::Vector3 normal;
        qel::Vector3 reserved;
        Geometry* geometry = nullptr;
    };
    // The owners (user values) of the broad-phase boxes overlapping the box,
    // at most capacity; returns the count.
    int32_t QueryBox(const qel::Vector3& min, const qel::Vector3& max, uintptr_t* out, int32_t capacity) const;
    using RayFilter = bool (*)(const Geometry* geometry, void* data);
    // Walks the segment through the broad phase on the axes of walkMask and
    // tests each entered geometry with RayCastGeometry (flag 0x04, not on a
    // disabled body, accepted by the optional filter); keeps the nearest. A
    // start or end that is not finite hits nothing.
    bool RayCast(RayHit& hit, const qel::Vector3& start, const qel::Vector3& end, uint32_t walkMask, RayFilter filter,
                 void* filterData) const;

    // The step's lock word (kLock... bits); tests may set it.
    uint32_t m_lockFlags = 0;

private:
    template <class T>
    T* AllocArray(int32_t count, size_t alignment = 16);
    void FreeArrays();
    void LinkFreeLists();
    void FreeGeometry(Geometry* geometry);
    void FreeJoint(Joint* joint);

    MultibodyDesc m_desc;
    PairCallback m_pairFilters[32][32] = {};
    PairResponse m_pairResponses[32][32] = {};
    JointEventCallback m_jointEventCallback = nullptr;
    JointDestroyedCallback m_jointDestroyedCallback = nullptr;
    Body* m_bodies = nullptr;
    Body* m_freeBodies = nullptr;
    Geometry* m_geometries = nullptr;
    Geometry* m_freeGeometries = nullptr;
    Joint* m_joints = nullptr;
    Joint* m_freeJoints = nullptr;
    Contact* m_contacts = nullptr;
    Body* m_liveBodies = nullptr;
    Geometry* m_liveGeometries = nullptr;
    Joint* m_liveJoints = nullptr;
    CachedContactPoint* m_cachePoints = nullptr;
    int32_t m_cachePointCount = 0;
    ContactCacheEntry* m_pairCache = nullptr;
    uint32_t m_cacheStamp = 1;
    SweepAndPrune* m_broadPhase = nullptr;
    // Island scratch.
    Body** m_islandBodies = nullptr;
    Joint** m_islandJoints = nullptr;
    Contact** m_islandContacts = nullptr;
    Body** m_stack = nullptr;
    int32_t m_stackCapacity = 0;
    Body** m_anchoredBodies = nullptr;
    // Solver scratch, sized for the worst case.
    qel::Matrix4* m_invInertiaWorld = nullptr;
    qel::Vector4* m_bodyAccel = nullptr;   // two per body
    ConstraintRow* m_jacobian = nullptr;
    ConstraintRow* m_weighted = nullptr;
    int32_t* m_bodyPair = nullptr;         // two per row
    enum RowArray { kRowError, kRowTarget, kRowLow, kRowHigh, kRowRhs, kRowSoftness, kRowMultiplier, kRowInvDiagonal };
    float* m_rowArrays[8] = {};            // by RowArray
    SolveStats m_lastSolve;
    void* m_blocks[32] = {};               // every allocation, freed by the destructor
    int32_t m_blockCount = 0;
    uint32_t m_allocatedBytes = 0;
    int32_t m_bodyCount = 0;
    int32_t m_geometryCount = 0;
    int32_t m_jointCount = 0;
    int32_t m_contactCount = 0;
    int32_t m_peakContacts = 0;
    qel::Vector4 m_gravity{0.0f, 0.0f, -3.0f, 0.0f};
    float m_gravityLength = 3.0f;
    float m_contactValue = 0.0f;
    float m_solverValueA = 0.1f;
    float m_solverValueB = 0.1f;
    float m_solverValueC = 1.0f;
    float m_solverValueD = 1.0f;
    float m_cacheMatchDistance = 10.0f;
    float m_inverseStep = 0.0f;
    uint8_t m_debugDrawContacts = 0;
    uint8_t m_debugDrawRays = 0;
    qel::Vector4 m_debugColour{1.0f, 1.0f, 1.0f, 0.0f};
    uint8_t m_iterations = 5;
    bool m_complete = true;
};

// The game's world: made by InitPhysicsWorld, destroyed by DestroyLevelPhysics.
extern MultibodySystemImpl* gMultibodySystem;

// The world, made with the game's counts when none exists (tests and code
// that runs before the game's set-up).
MultibodySystemImpl& GetMultibodySystem();
// The world when one is made, else null (makes nothing).
MultibodySystemImpl* PeekMultibodySystem();
// Clears bodyAccel (two vectors per body) for bodyCount bodies, then adds
// each row's multiplier times the body-1 half of its weighted row to body 1
// (when its index is not negative) and times the body-2 half to body 2.
void SolverAccumulateForces(int32_t bodyCount, const ConstraintRow* weighted, qel::Vector4* bodyAccel,
                            int32_t rowCount, const int32_t* bodyPair, const float* multiplier);

// Destroys the world and clears the global. Nothing when none is made.
void ReleaseMultibodySystem();


// The game's segment test (CollisionRayCast with these ray flags and ignore
// instance) from record.start to record.end, told in the query's terms. A face
// hit: kHitStaticFace, the face (also as the primitive), its mesh and index,
// the mesh's owner record as the material. A geometry hit with an owner
// record: the kind by the geometry's type (kHitBox, kHitSphere, kHitCapsule,
// kHitShape; 0 for others), the owner instance, the owner record's collision
// primitive and its index (the primitive's fourth byte), or null and -1
// without one. Either hit gives the hit normal and puts the hit point in place
// of the end. A geometry without an owner record is named but gives kind 0, a
// cleared normal and leaves the end. Returns whether the segment hit.
struct CollisionRayRecord {
    static constexpr int32_t kHitNone = 0;
    static constexpr int32_t kHitSphere = 1;
    static constexpr int32_t kHitStaticFace = 3;
    static constexpr int32_t kHitBox = 5;
    static constexpr int32_t kHitCapsule = 10;
    static constexpr int32_t kHitShape = 13;

    qel::Vector3 normal;
    int32_t hitKind = kHitNone;
    int32_t primitiveIndex = -1;
    const void* primitive = nullptr;       // the collision primitive, or the hit face
    Instance* owner = nullptr;
    const Geometry* geometry = nullptr;
    qel::Vector3 start;
    qel::Vector3 end;
    const void* material = nullptr;        // a face hit: the mesh's owner record
    const CollisionMesh* mesh = nullptr;   // a face hit: its mesh; face is its index there
    int32_t face = -1;
};
bool CollisionRayQuery(uint32_t flags, CollisionRayRecord& record, Instance* ignore);

// Calls made so far and the mask of the last one (what callers asked the world).
struct CollisionRayQueryLog {
    int32_t count = 0;
    uint32_t lastMask = 0;
    const Instance* lastFilter = nullptr;   // the ignore instance
};
const CollisionRayQueryLog& GetCollisionRayQueryLog();
void ClearCollisionRayQueryLog();

// Tests stand a ray query in for the world's (the log still counts each call);
// null gives the world's back.
using CollisionRayQueryFn = bool (*)(uint32_t flags, CollisionRayRecord& record, Instance* ignore);
void SetCollisionRayQueryStub(CollisionRayQueryFn stub);
