// The global particle system as the frame update and the effects read it: the
// 4,096 particle records with their live bytes, the emitter and chain node
// pools, the lists the update jobs hand back, the draw list and the parameter
// block every update job receives. Least form of the render layer's side: the
// update job only moves live particles by their velocity and files them for
// drawing; emitters, drawing and the particle kinds' own behaviour come later.
//
// Records here hold pointers and live only in memory: the sizes are capacities,
// and job records carry `sizeof` of what they point at.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/jobs/job_harness.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"

struct Instance;
struct CollisionRayRecord;
namespace qel {
struct VectorFieldSet;
class JobChain;
}  // namespace qel

constexpr int32_t kParticleCount = 4096;
constexpr int32_t kParticleMaskWords = kParticleCount / 32;
constexpr int32_t kEmitterNodeCount = 192;   // attached emitters
constexpr int32_t kChainNodeCount = 64;      // effect particle chains

// Particle::flags.
constexpr uint32_t kParticleHasChildren = 0x1;
constexpr uint32_t kParticleCarries = 0x2;
constexpr uint32_t kParticleResting = 0x8;
constexpr uint32_t kParticleDepthBias = 0x200;
constexpr uint32_t kParticleBouncing = 0x4000;
constexpr uint32_t kParticleFollowsEmitter = 0x8000;
constexpr uint32_t kParticleOrientFirst = 0x10000;    // also: decals turned along the motion
constexpr uint32_t kParticleOrientSecond = 0x20000;
constexpr uint32_t kParticleSpawnPending = 0x40000;
constexpr uint32_t kParticleRolling = 0x800000;
constexpr uint32_t kParticleFloorStop = 0x2000000;    // stops bouncing above its floor height
constexpr uint32_t kParticleFloats = 0x4000000;
constexpr uint32_t kParticleChained = 0x8000000;
constexpr uint32_t kParticleMoved = 0x40000000;
constexpr uint32_t kParticleDead = 0x80000000u;
constexpr uint32_t kParticleDecalFlags = 0x0C08;
// Particle::emitterFlags.
constexpr uint32_t kEmitterFloatsOnWater = 0x100;
constexpr uint32_t kEmitterFixedDecalAngle = 0x2000;
// Particle::kind.
constexpr uint8_t kParticleKindDecal = 65;

struct FxNode;
class ParticleSystem;

// The fields the update job and the drawing read every frame come first and
// fill one cache line of their own (the record is aligned to it); the rest is
// read only by the post-update, the spawns and the decals.
struct alignas(64) Particle {
    uint32_t flags = 0;
    int32_t life = 0;                  // in whole frames; 0 ends it, negative never expires
    uint8_t kind = 0;
    uint8_t radius = 0;                // collision radius
    uint16_t layer = 0;                // material layer of the draw key
    int32_t reference = 0;             // its index, the draw list's particle reference
    qel::Vector3 position;
    qel::Vector3 velocity;
    float depthBias = 0.0f;            // flag kParticleDepthBias
    uint32_t emitterFlags = 0;
    int16_t next = -1;                 // chained particles: the next one, -1 none
    uint16_t decal = 0;                // decal id its impacts leave
    int16_t decalLife = 0;             // life of the decals its impacts leave
    // End of the first cache line.
    Instance* carried = nullptr;       // flag kParticleCarries
    uint32_t carriedSerial = 0;
    void* water = nullptr;             // the water volume it floats on or splashes into
    float surfaceOffset = 0.0f;
    float floorHeight = 0.0f;
    float restitution = 0.0f;
    float rippleRadius = 0.0f;
    // Bits 0-3 bounce count, 4-6 second child state, 7-8 its mode, 9 its flag F,
    // 10-12 first child state, 13-14 its mode, 15 its flag F.
    uint32_t spawnState = 0;
    uint16_t childObject[2] = {0, 0};
    uint16_t childEffect[2] = {0, 0};
    uint8_t childAnimation[2] = {0, 0};
    int32_t lifetime = 0;
    int32_t fadeRate = 0;
    FxNode* emitter = nullptr;         // flag kParticleFollowsEmitter
    qel::Vector3 corners[4];           // decals
    ParticleSystem* home = nullptr;    // the system it belongs to

    // The frame's post-update steps (gameplay frame).
    // Casts the particle's last motion against the world: returns 1 when it lives
    // on, 0 when it died on impact (returned to the pool).
    static int32_t Collide(Particle* particle, const qel::Vector3& from);
    // A decal particle at the point, turned by `angle` about the normal.
    static void SpawnDecal(const qel::Vector3& position, const qel::Vector3& normal, float angle, uint16_t decal,
                           float size, const Particle* source);
    // The first or second child object of the particle at the position, or null.
    static Instance* SpawnChild(Particle* particle, const qel::Vector3& position, int32_t arg, bool forced,
                                bool second);
};
static_assert(offsetof(Particle, decalLife) + sizeof(int16_t) <= 64, "the per-frame fields fill the first cache line");

// Emitter nodes and chain nodes share one shape; each pool has its own free chain.
struct FxNode {
    FxNode* next = nullptr;
    uint8_t flags = 0;                 // emitters: bit 0 attached, 8 owner lost
    uint8_t pool = 0;                  // 0 emitter pool, 1 chain pool
    ParticleSystem* home = nullptr;    // the system whose pool it belongs to
    Instance* owner = nullptr;
    uint32_t ownerSerial = 0;
    int16_t source = 0x7FFF;           // >= 0 bone, negative marker key, 0x7FFF none
    int16_t particle = -1;             // chain nodes: the particle they hold
    qel::Matrix4 current;
    qel::Matrix4 previous;
};
constexpr uint8_t kEmitterNodeAttached = 0x1;
constexpr uint8_t kEmitterNodeOwnerLost = 0x8;
constexpr int16_t kEmitterSourceNone = 0x7FFF;

struct ParticleDrawEntry {
    uint32_t key;                      // (layer << 16) | (0xFFFF - depth code)
    int32_t particle;
};
static_assert(sizeof(ParticleDrawEntry) == 8);

// The draw key of a particle seen along `direction` (depth = dot + offset, plus
// its depth bias under flag 0x200): false when its depth code is below 3 (or the
// depth is not a number), so that it is not drawn.
inline bool ParticleDrawKey(const Particle& p, const qel::Vector3& direction, float offset, uint32_t& key) {
    float depth = qel::Vector3Dot(p.position, direction) + offset;
    if (p.flags & kParticleDepthBias) depth += p.depthBias;
    const float half = depth * 0.5f;
    if (!(half >= 3.0f)) return false;
    const int32_t code = half >= 65535.0f ? 0xFFFF : static_cast<int32_t>(half);
    key = (static_cast<uint32_t>(p.layer) << 16) | static_cast<uint32_t>(0xFFFF - code);
    return true;
}

// What one update job hands back besides the writer's lists: the mask bits of
// the particles it left nothing to do for, which the frame clears after the
// wait. Each job has a block of its own, a whole number of cache lines apart,
// so that no job writes a line another job reads or writes meanwhile.
struct alignas(64) ParticleJobResult {
    int32_t firstWord = 0;     // the mask word finished[0] stands for
    int32_t wordCount = 0;     // words filled
    // The frame the block was filled in (ParticleParams::frameSerial): a block
    // left from an earlier frame, by a job that did not run, reports nothing.
    // The queuing thread never writes the block, so that the job finds its
    // line where it left it.
    uint32_t frame = 0;
    // The sub-chains the job linked (first chain, decal chain): first and last
    // particle, -1 when empty. The frame puts them together after the wait, so
    // that the jobs do not contend for one shared chain head.
    int16_t chainFirst[2] = {-1, -1};
    int16_t chainLast[2] = {-1, -1};
    uint32_t finished[kParticleMaskWords] = {};
};

// What the update jobs write while they run: the four hand-off lists (particle
// indices), the draw list and the render-chain links, each list claimed a block
// at a time, so jobs never share a slot.
struct ParticleWriter {
    static constexpr int32_t kLists = 4;
    std::atomic<int32_t> listCount[kLists];
    int16_t lists[kLists][kParticleCount];
    std::atomic<int32_t> drawCount;
    alignas(16) ParticleDrawEntry draw[kParticleCount];
    // The render chains' links, one per particle (-1 ends a chain). They live
    // apart from the records so that linking a particle never writes the cache
    // lines an update job writes.
    int16_t chainNext[kParticleCount];
    // Sub-chains the jobs link themselves (the first chain and the decal chain)
    // when they have no result block: each such job swaps its own sub-chain in
    // at the head.
    std::atomic<int32_t> jobChainHead[2];
    // One result block per update job of a frame (about 20; never more than 26).
    static constexpr int32_t kMaxJobs = 32;
    ParticleJobResult jobResults[kMaxJobs];

    void Clear();
    // False when the list is full (every particle is already on it).
    bool Push(int32_t list, int32_t particle);
    // Appends `count` indices with one claim (what fits when the list is nearly
    // full); returns how many were taken.
    int32_t PushBlock(int32_t list, const int16_t* indices, int32_t count);
    // The same for draw entries.
    int32_t PushDrawBlock(const ParticleDrawEntry* entries, int32_t count);
    // Puts the chain first..last (already linked) in front of job chain `chain`.
    void LinkJobChain(int32_t chain, int32_t first, int32_t last);
};

// The block handed to every update job. Jobs only read it (the writer and the
// mask are the parts they write through).
struct ParticleParams {
    float frameTime = 0.0f;
    float frameTime2 = 0.0f;
    int32_t wholeSteps = 0;
    int32_t wholeSteps2 = 0;
    int32_t halfSteps = 0;
    float halfStepsF = 0.0f;
    qel::Matrix4 cameraTransform;
    qel::Matrix4 viewMatrix;
    qel::Matrix4 instanceViewMatrix;
    qel::Vector3 cameraForward;
    float cameraHeight = 0.0f;
    float levelHeight = 0.0f;
    float wind = 0.0f;
    qel::Vector3 playerPosition;
    qel::Vector3 playerVelocity;
    // Depth of a point for the draw key: dot(point, viewDirection) + viewOffset.
    qel::Vector3 viewDirection;
    float viewOffset = 0.0f;
    qel::VectorFieldSet* fields = nullptr;
    // Counts the frames (never 0); the jobs stamp their result blocks with it.
    uint32_t frameSerial = 0;
    // kParticleMaskWords words, one bit per live particle; the jobs only read
    // it (what they finish is in their result blocks).
    uint32_t* activeMask = nullptr;
    ParticleWriter* writer = nullptr;
};

// Flags that leave the frame's post-update something to do for a particle.
constexpr uint32_t kParticlePostUpdateFlags =
    kParticleCarries | kParticleDead | kParticleFloats | kParticleSpawnPending | kParticleMoved;

// Moves the live particles of one index range by velocity x 2 x frame time, marks
// them moved and sorts them for the hand-off: decals go to the decal chain,
// particles whose life ran out to the fourth list (returned by the frame), the
// rest to the first chain, drawn. A particle the post-update still has to see
// is filed on the hand-off list of its chain for the frame to draw and link
// after the post-update; the others the job draws and links itself, and reports
// their bits of the active mask in its result block. Record: integer 0 first
// index, 1 last index; buffer 0 the parameter block, buffer 1 the particle
// records of the range, buffer 2 the job's result block.
class JobHarness_fxParticleUpdate final : public qel::JobHarness {
public:
    static void Entry(JobRecord* record);
    // Without a result block the job reports nothing.
    static void BuildRecord(JobRecord& record, ParticleParams* params, Particle* particles, int32_t first,
                            int32_t last, ParticleJobResult* result);
    // BuildRecord's filling, for a record already cleared.
    static void FillRecord(JobRecord& record, ParticleParams* params, Particle* particles, int32_t first,
                           int32_t last, ParticleJobResult* result);
    // Clears in `mask` the bits a job reported finished in frame `frame`, and
    // puts the sub-chains it linked in front of `heads` (links in `links`); a
    // block of another frame, or one that does not fit the mask, is ignored.
    static void ApplyResult(const ParticleJobResult& result, uint32_t* mask, uint32_t frame, int16_t* links,
                            int32_t heads[2]);
    void Execute() override;
};

// Sorts the draw list by key (stable, so equal keys keep their filing order).
// Buffer 0 the draw entries (count x 8 rounded up to 16 bytes), integer 0 the count.
class JobHarness_fxParticleDraw final : public qel::JobHarness {
public:
    static void Entry(JobRecord* record);
    void Execute() override;
};

class FXInstance;

class ParticleSystem {
public:
    ParticleSystem();
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Empties the pools: every particle free, both node pools on their free chains.
    void Reset();
    // A reset record from the pool, marked live, or null when every one is in use.
    Particle* NewParticle();
    // An emitter node (attached, no owner) or a chain node from its pool, or null.
    FxNode* NewNode(uint8_t pool);
    int32_t LiveCount() const;

    // The frame's work (gameplay frame): steps, emitters, update jobs, effects,
    // weather, post-update, hand-off lists, draw sort.
    void UpdateFrame(Instance* player);
    void PostUpdate(ParticleParams& params, int32_t count);
    void AddDrawEntry(const Particle& particle, const qel::Vector3& direction, float offset);
    // The frame's hand-off step, after the post-update: list 0 particles are
    // drawn and linked into the first chain, list 1 into the decal chain, list
    // 2 into the third chain, list 3 particles are returned; particles no
    // longer live are passed over.
    void MergeHandOffLists();

    // The two chains the frame uses, made on first use so that they are threaded
    // once workers run. Chain 0 runs the update jobs, chain 1 the draw sort; the
    // writer's draw list is sorted once chain 1 is waited for.
    qel::JobChain* Chain(int32_t index) { return m_chains[index]; }
    // Waits for the draw sort of the last frame (before the draw list is read or
    // refilled).
    void WaitForDrawSort();
    // Waits for both chains and frees them (shutdown: before the workers stop).
    void ReleaseChains();

    Particle particles[kParticleCount];
    uint8_t live[kParticleCount];
    FxNode emitterNodes[kEmitterNodeCount];
    FxNode chainNodes[kChainNodeCount];
    FxNode* attachedEmitters = nullptr;  // emitters following instance bones or markers
    FxNode* freeEmitters = nullptr;
    FxNode* freeChainNodes = nullptr;
    // Render chains rebuilt each frame from the hand-off lists (links in the
    // writer's chainNext).
    int16_t chainHead[3] = {-1, -1, -1};
    // Effects of kind bit 0x80 that run this frame.
    static constexpr int32_t kMaxFrameEmitters = 256;
    FXInstance* frameEmitters[kMaxFrameEmitters] = {};
    int32_t frameEmitterCount = 0;
    // Both on lines of their own: every job reads them all the time.
    alignas(64) uint32_t activeMask[kParticleMaskWords] = {};
    // The active mask less what the frame's jobs finished: what its post-update visited.
    alignas(64) uint32_t postMask[kParticleMaskWords] = {};
    alignas(64) ParticleParams params;
    ParticleWriter* writer = nullptr;
    // Step accumulators (1/4096 frame) and what they yielded this frame.
    int32_t accumulator[3] = {0, 0, 0};
    int32_t wholeSteps = 0;
    int32_t wholeSteps2 = 0;
    int32_t halfSteps = 0;
    float halfStepsF = 0.0f;
    int32_t debugCounter = -1;           // advanced by half frames while not negative
    int32_t jobsQueued = 0;              // update jobs of the last frame
    int32_t postUpdates = 0;             // post-update passes run so far

    qel::JobChain* m_chains[2] = {nullptr, nullptr};
    // The update jobs' records, kept from frame to frame: a record cleared
    // once is cleared again by its slots in use (JobRecord::ClearUsed).
    static constexpr int32_t kBatchRecords = 32;
    JobRecord m_batchRecords[kBatchRecords] = {};
};

// The one particle system of the game (made on first use).
ParticleSystem& GetParticleSystem();
// The same, or null while it has not been made.
ParticleSystem* PeekParticleSystem();

// Returns a particle to the pool (nothing for a free one): clears its live
// byte, detaches it from any render chain link and drops a carried instance.
void FX_ReleaseInstance(Particle* particle, ParticleSystem& system);

// Head of the decal chain (particle links), shared by every view.
extern int16_t gDecalChain;

// Returns every node of a chain to its pool and clears the head.
void ReleaseNodeChain(FxNode*& head);
