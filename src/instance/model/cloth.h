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
#include <vector>

#include "core/containers/dyn_array.h"
#include "core/jobs/job_chain.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "physics/cloth_piece.h"

struct Instance;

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

struct ClothSetupData;
struct ClothGroup;
struct ClothStrandDescriptor;
struct ClothModelParticle;

// One particle of a strand as set up from the model: its rest position, how far
// the instance has carried it since, and its inverse mass (0: pinned).
struct ClothStrandParticle {
    qel::Vector3 rest;
    qel::Vector3 offset;
    float inverseMass = 1.0f;
};

struct ClothStrandConstraint {
    float rest[4] = {};
    uint32_t zero0[2] = {};
    uint16_t a = 0;
    uint16_t b = 0;
    uint32_t zero1[2] = {};
    float inverseMassFactor = 1.0f;     // 1 / (inverse mass a + b); 1 when both are pinned
    uint32_t zero2 = 0;
};

struct alignas(16) ClothStrandCollider {
    qel::Matrix4 matrix{};              // filled by the simulation
    float state[8] = {};
    int32_t bone = 0;                   // negative: a marker key, stored complemented
    int32_t second = 0;
    uint32_t word = 0;
    uint8_t kind = 0;
    uint8_t wordByte = 0;               // the simulation's test method
    float radius = 0.0f;
};

// A strand's simulation buffer: a header and one record per particle, each
// starting with a 4x4 block the simulation reads four particles at a time.
struct alignas(16) ClothBufferRecord {
    float block[4][4];
    float stiffness;                    // 1 / (1 - level / (2 x level count))
    float pad[3];
};
static_assert(sizeof(ClothBufferRecord) == 80);
struct alignas(16) ClothParticleBuffer {
    int32_t count;
    int32_t pad[3];
    ClothBufferRecord* Records() { return reinterpret_cast<ClothBufferRecord*>(this + 1); }
};
static_assert(sizeof(ClothParticleBuffer) == 16);

// The bones a piece's particles drive, one entry per particle, checked
// against the model and the piece when the cloth is set up: an entry whose
// bone, triples or neighbours do not fit drives nothing (bone -1).
struct ClothBoneTriple {
    qel::Vector3 offset;          // in the bone's frame
    float weight = 0.0f;
    int32_t bone = 0;
};
struct ClothBoneEntry {
    int32_t bone = -1;
    uint8_t fixed = 0;            // follows its triples' bones rather than its particle
    std::vector<ClothBoneTriple> triples;
    std::vector<int32_t> neighbours;   // fitted frames: the other particle of each pair, at most 4
    qel::Matrix4 fit[2];          // fitted frames: W0 and W1
};
struct ClothBoneMap {
    static constexpr int32_t kMaxNeighbours = 4;
    int32_t rootBone = -1;        // -1: the particles are read in the world's frame
    std::vector<ClothBoneEntry> entries;
};

class ClothStrand {
public:
    static constexpr uint32_t kFlagActive = 0x1;

    // Particles from the model's strand: flagged ones pinned; not active.
    explicit ClothStrand(const ClothStrandDescriptor& descriptor);
    ClothStrand(const ClothStrand&) = delete;
    ClothStrand& operator=(const ClothStrand&) = delete;
    // One constraint per pair of the descriptor; pairs naming particles past
    // the strand's count are skipped with a line.
    void InitConstraints(const ClothStrandDescriptor& descriptor);
    // Colliders of every collision set the group lists; sets and descriptors
    // that are not in the data are skipped with a line.
    void SetColliders(const ClothSetupData& cloth, const ClothGroup& group);
    // Back to its rest shape at the place the instance has carried it to, as a
    // configuration that activates it asks.
    void Reset();
    // The strand as one piece of the simulation job: particles at their rest
    // plus offset (anchored there), an edge per constraint, its colliders,
    // the particle map as the visiting order and the partners (-1: none) as
    // the unread array. Built when a configuration activates the
    // strand; queued by Cloth::Update on every simulated frame while active.
    void BuildPiece();
    // The bones the descriptor's particles drive, checked against the
    // model's bone count and the strand: an entry naming a bone the model
    // lacks, a triple's bone past the model, or a neighbour past the strand
    // (or more than four of them) is left out with a line.
    void InitBones(const ClothStrandDescriptor& descriptor, int32_t boneCount);

    const ClothStrandDescriptor* source = nullptr;
    std::vector<int16_t> particleMap;       // particle indices by level, -1 after them
    std::vector<int16_t> partners;          // the constraint partner one level up, or -1
    std::vector<ClothStrandParticle> particles;
    std::vector<ClothStrandConstraint> constraints;
    int32_t particleCount = 0;
    int32_t constraintCount = 0;
    float tuning[2] = {3.4414334f, 0.5f};
    uint8_t switches[4] = {1, 1, 1, 1};
    uint32_t flags = 0;                       // kFlagActive
    std::vector<ClothStrandCollider> colliders;
    uint8_t inactive = 1;
    float weight = 0.0f;
    // The group's values while a configuration uses the strand.
    float gravity = 0.0f;
    uint32_t damping = 0;
    uint32_t stiffness[3] = {};
    uint32_t collision = 0;
    float limits[2] = {};
    uint32_t groupFlags = 0;
    int32_t resets = 0;

    ClothPiece piece{};
    ClothBoneMap bones;
    std::vector<ClothParticle> pieceParticles;
    std::vector<ClothEdgeState> pieceEdgeStates;
    std::vector<ClothCollider> pieceColliders;
    std::vector<ClothEdge> pieceEdges;
    std::vector<int16_t> pieceOrder;
    std::vector<int16_t> piecePartners;
};

class Cloth {
public:
    Cloth() = default;
    // The instance's cloth from its definition's cloth set-up and the strands of
    // its first model, in the default configuration, at the instance's position.
    explicit Cloth(Instance* instance);
    ~Cloth();
    Cloth(const Cloth&) = delete;
    Cloth& operator=(const Cloth&) = delete;

    // -2: the data's default; -1: none. An index the data does not have selects
    // none, with a line.
    void SelectConfiguration(int32_t index);
    void BuildParticleMap(int32_t strand);

    // Set-up from the model (empty for cloths built from piece data).
    ClothStrand** strands = nullptr;
    int32_t strandCount = 0;
    const ClothSetupData* setup = nullptr;
    int32_t configuration = -1;
    const ClothStrandDescriptor* strandList = nullptr;
    ClothParticleBuffer** particleBuffers = nullptr;
    int32_t counters[2] = {0, 0};
    int32_t iterations = 6;
    float tuning[4] = {0.1f, 0.25f, 0.75f, 0.9f};
    float setupWeight = 1.0f;
    uint8_t state[4] = {0, 0, 0, 0};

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
    uint8_t settling = 0;                    // set only inside ResetAndSettle
    // The weight of the particles against the animation, read at a piece's
    // blend-out timer as a piecewise-linear curve; empty: the timer itself.
    std::vector<float> blendCurve;

    // The instance's point-mass sets (when flagged) and then its cloth.
    static void UpdateInstance(Instance* instance);
    static void Update(Cloth* cloth, float dt);
    static void FollowBones(Cloth* cloth, float dt);
    static void UpdateSkinnedParticles(Cloth* cloth, ClothPiece& piece, float dt);
    static void UpdateColliders(Cloth* cloth, ClothPiece& piece, float dt);
    static void QueueSimulation(Cloth* cloth, ClothPiece& piece, float dt);
    // The active strands of a cloth built from a model: colliders from the
    // bones and one simulation job each.
    static void SimulateStrands(Cloth* cloth, const qel::Vector3& wind, float dt);
    // Moves every piece by the vector and marks the cloth moved.
    static void Translate(Cloth* cloth, const qel::Vector3& offset);

    // The bones that stand for the cloth, rebuilt in the owner's current
    // matrices from the particles, piece by piece up to the first piece that
    // is not enabled; a piece blending out runs its timer down by the frame
    // time / 30 and is disabled at 0. Only once the cloth jobs are waited for.
    static void ApplyToBones(Cloth* cloth);
    // The piece's particles placed where its bones put them, at rest; nothing
    // while the owner's matrices have never been built.
    static void ResetPieceFromBones(Cloth* cloth, int32_t piece);
    static void ResetFromBones(Cloth* cloth);
    // One whole-frame update (jobs and wait included), the bones taken from
    // the result and the owner's buffers flipped without a rebuild.
    static void ResetAndSettle(Cloth* cloth);
    // The weight of the blend curve at x (0..1).
    float BlendWeight(float x) const;
};

// After the cloth jobs have been waited for: ApplyToBones for every active
// instance that has a cloth.
void CLOTH_ApplyAllToBones();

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
