// Cloth: pieces of particles held by constraints, pinned to bones, pushed by the
// wind regions and kept out of bone-attached colliders. The gameplay frame picks
// the cloths that simulate this frame (ClothRegistry::Schedule), prepares each
// instance's pieces and queues one simulation job per piece (Cloth::UpdateInstance)
// and waits for the jobs before the results are copied into the bones
// (ClothRegistry::WaitForJobs). A cloth that is not scheduled follows its bones
// rigidly.
//
// Between Cloth::QueueSimulation and ClothRegistry::WaitForJobs the jobs own the
// piece headers, particles, constraints and colliders: the main thread does not
// touch them.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/jobs/job_chain.h"
#include "core/math/vector.h"

struct Instance;

struct alignas(16) ClothParticle {
    qel::Vector3 position;
    qel::Vector3 velocity;
    qel::Vector3 previous;       // position before the last rigid follow
    qel::Vector3 reserved;
};
static_assert(sizeof(ClothParticle) == 64);

struct alignas(16) ClothConstraint {
    float data[12];              // the solver's own
};
static_assert(sizeof(ClothConstraint) == 48);

struct alignas(16) ClothCollider {
    static constexpr uint8_t kSphere = 0;
    static constexpr uint8_t kTwoPoint = 1;
    static constexpr uint8_t kPointAxis = 2;
    static constexpr uint8_t kTwoPointAxes = 3;

    qel::Vector3 first;
    qel::Vector3 second;
    qel::Vector3 firstVelocity;
    qel::Vector3 secondVelocity;
    qel::Vector3 firstAxis;
    qel::Vector3 secondAxis;
    int32_t firstBone;           // negative: marker key, stored complemented
    int32_t secondBone;
    uint8_t kind;
    uint8_t pad[3];
    float axialSpeed;
    float reserved[4];
};
static_assert(sizeof(ClothCollider) == 128);

struct ClothConstraintPair {
    uint16_t a;
    uint16_t b;
    uint32_t reserved;
};
static_assert(sizeof(ClothConstraintPair) == 8);

// The part of a piece the simulation job reads and writes: its first buffer.
struct ClothPieceHeader {
    const uint16_t* indexA;
    const uint16_t* indexB;
    const ClothConstraintPair* pairs;
    ClothParticle* particles;
    ClothConstraint* constraints;
    ClothCollider* colliders;
    int32_t particleCount;
    int32_t constraintCount;
    int32_t colliderCount;
    float timeStep;
    float damping;
    int32_t iterations;
    uint8_t cleared[2];          // cleared when queued; the job marks [1] when it has run
};

// Cloth data (read only): how particles are skinned and pieces anchored.
struct ClothInfluence {
    qel::Vector3 bindOffset;
    float weight;
    int32_t bone;
};
struct ClothParticleDesc {
    static constexpr int32_t kSkinned = 1;
    int32_t kind;
    int32_t influenceCount;
    const ClothInfluence* influences;
};
struct ClothAnchor {
    int32_t bone;
    qel::Vector3 offset;
};
struct ClothPieceDesc {
    int32_t anchorBone;          // the bone the piece follows rigidly
    int32_t anchorCount;
    const ClothAnchor* anchors;
    const ClothParticleDesc* particles;   // one per particle
};
struct ClothAnchorGroup {
    int32_t pieceCount;
    const int32_t* pieces;
};
struct ClothLod {
    int32_t groupCount;
    const ClothAnchorGroup* groups;
};
struct ClothData {
    int32_t pieceCount;
    const ClothPieceDesc* pieces;
    int32_t lodCount;
    const ClothLod* lods;
};

struct ClothPiece {
    static constexpr uint32_t kFlagActive = 0x1;

    ClothPieceHeader header;
    qel::Vector4 wind;
    float windFactor;
    float weight;                // 0 or less: anchors not updated
    uint32_t flags;
    qel::Vector3* anchors;       // world positions, one per anchor of the piece
};

class Cloth {
public:
    static constexpr float kLongFrame = 1.1538461f;    // 15/13 of a frame
    static constexpr float kLongFrameRecovery = 90.0f;
    static constexpr float kMaxStep = 2.0f;

    Instance* owner = nullptr;
    ClothPiece* pieces = nullptr;            // one per piece of the data
    const ClothData* data = nullptr;
    int32_t lod = -1;                        // -1: no cloth
    uint8_t longFrame = 0;
    float accumulated = 0.0f;
    uint8_t scheduled = 0;
    uint8_t initialised = 0;
    uint8_t highQuality = 0;
    uint8_t moved = 0;

    // The instance's point-mass sets (when flagged) and then its cloth.
    static void UpdateInstance(Instance* instance);
    static void Update(Cloth* cloth, float dt);
    static void FollowBones(Cloth* cloth, float dt);
    static void UpdateSkinnedParticles(Cloth* cloth, ClothPiece& piece, float dt);
    static void UpdateColliders(Cloth* cloth, ClothPiece& piece, float dt);
    static void QueueSimulation(Cloth* cloth, ClothPiece& piece, float dt);
    // Moves every piece by the vector and marks the cloth moved.
    static void Translate(Cloth* cloth, const qel::Vector3& offset);
};

// The cloth registry: the instances with cloth, weighted by distance, and the job
// chain all cloth jobs of a frame run on.
class DistanceWeightedInstances {
public:
    struct Entry {
        Instance* instance;
        float lastDistance;
        float weight;
        float nearDistance;
        float farDistance;
    };

    void Add(Instance* instance, float nearDistance, float farDistance);
    void Remove(Instance* instance);
    // The chain is made on first use, so that it is threaded once the workers run.
    qel::JobChain& Chain();
    // Drops the chain (after a wait); the next use makes a new one.
    void ResetChain();

    qel::DynArray<Entry> entries;

private:
    qel::JobChain* m_chain = nullptr;
};

DistanceWeightedInstances& GetDistanceWeightedInstances();

struct ClothRegistry {
    // Which cloths simulate this frame: those inside their near distance, and
    // about ceil(sum of t) of the mid-range ones, largest accumulated weight first.
    static void Schedule(DistanceWeightedInstances& registry = GetDistanceWeightedInstances());
    // Waits for the frame's cloth jobs and resets the chain.
    static void WaitForJobs(DistanceWeightedInstances& registry = GetDistanceWeightedInstances());
};
