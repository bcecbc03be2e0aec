// The global particle system as the frame update and the effects read it: the
// 4,096 particle records with their live bytes, the emitter and chain node
// pools, the lists the update jobs hand back, the draw list and the parameter
// block every update job receives. The update job runs the generic motion and
// the kinds' own motion and files the particles for drawing; emitters and
// drawing come later.
//
// Records here hold pointers and live only in memory: the sizes are capacities,
// and job records carry `sizeof` of what they point at.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/containers/handle_list.h"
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
constexpr int32_t kEmitterNodeCount = 192;   // attachments: attached emitters
constexpr int32_t kChainNodeCount = 64;      // light rigs (also effect particle chains)
constexpr int16_t kParticleNoAttachment = 0x7FFF;
constexpr uint8_t kParticleNoRig = 255;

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
// The same bits as the update reads them (several share a bit with a name
// above: the frame's post-update and the update give one bit two uses).
constexpr uint32_t kParticleGroundFlat = 0x4;
constexpr uint32_t kParticleStatic = kParticleResting;         // no motion, rotation or wrap
constexpr uint32_t kParticleHidden = 0x10;                     // not drawn, no draw key
constexpr uint32_t kParticleTrigger = 0x20;                    // visibility trigger (also 0x4000)
constexpr uint32_t kParticleFade = 0x80;                       // the fade value counts down; 0 kills
constexpr uint32_t kParticleBlendFrames = 0x100;
constexpr uint32_t kParticleColourOverLife = 0x800;
constexpr uint32_t kParticleCounts = 0x2000;
constexpr uint32_t kParticleOwned = kParticleFollowsEmitter;   // released with its owner instance
constexpr uint32_t kParticleRotating = kParticleOrientFirst;
constexpr uint32_t kParticleAnimateOnce = kParticleOrientSecond;
constexpr uint32_t kParticleStageEnd = kParticleSpawnPending;  // end-of-stage work for the game thread
constexpr uint32_t kParticleImmortal = 0x400000;
constexpr uint32_t kParticleAnimated = kParticleRolling;       // texture animation
constexpr uint32_t kParticleAttached = 0x1000000;              // moves in its attachment's space
constexpr uint32_t kParticleTriggerHeight = kParticleFloorStop;
constexpr uint32_t kParticleFloor = kParticleFloats;           // dies below its floor height
constexpr uint32_t kParticleStages = 0x10000000;
constexpr uint32_t kParticleThreeAxis = 0x20000000;
constexpr uint32_t kParticleTriggered = kParticleMoved;
// Particle::emitterFlags (the second flag word).
constexpr uint32_t kEmitterFloatsOnWater = 0x100;              // the floor test is the game thread's
constexpr uint32_t kEmitterLightScaled = 0x200;
constexpr uint32_t kEmitterVelocityAligned = 0x400;
constexpr uint32_t kEmitterSpriteSheet = 0x1000;
constexpr uint32_t kEmitterFixedDecalAngle = 0x2000;
constexpr uint32_t kEmitterAlignActionA = 0x10000;              // action A's object turns along the velocity
constexpr uint32_t kEmitterAlignActionB = 0x20000;
// A particle of an effect of the cinematic group (id group bit 0x8000): the
// cinematic's end releases it with its effects.
constexpr uint32_t kEmitterCinematicGroup = 0x8000;
// A ribbon segment or flat ring that outlives the release of its group.
constexpr uint32_t kEmitterKeptByGroupRelease = 0x200000;
// Particle::kind: bits 0-4 the update kind, 5-7 the draw class.
constexpr uint8_t kParticleKindDecal = 65;
constexpr uint8_t kParticleKindMask = 0x1F;
constexpr int32_t ParticleDrawClass(uint8_t kind) { return kind >> 5; }

struct FxNode;
class ParticleSystem;

// A particle's place on one of the system's chains, with the index of the
// record it belongs to. Copying a record never copies its place: a copy
// starts on no chain, and an assignment keeps the place the target has.
struct ParticleChainLink {
    qel::NodeChainLink node;   // first: a chain node is its link
    int16_t index = -1;
    ParticleChainLink() = default;
    ParticleChainLink(const ParticleChainLink&) {}
    ParticleChainLink& operator=(const ParticleChainLink&) { return *this; }
};
// The chain (live or new) of a draw class: 0 for ribbon segments and flat
// rings (and classes nothing draws), 1 for quads, 2 for model particles.
constexpr int32_t ParticleChainOfClass(int32_t drawClass) { return drawClass == 1 ? 1 : drawClass == 3 ? 2 : 0; }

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
    // On at most one chain: a new chain, a live chain or the pending releases.
    ParticleChainLink link;

    // What the update and the effects read. Time is in update ticks (half
    // frames); the life fraction runs 0 to 8192.
    uint8_t sheetColumns = 0;
    uint8_t sheetRows = 0;
    uint8_t sheetCells = 0;
    uint8_t firstFrame = 0;
    // Flat rings keep corner A in (size, fadeValue, depthBias), B in the
    // orientation, C in the local position and D in the spin values.
    float size = 0.0f;
    float fadeValue = 1.0f;
    float fadeSpeed = 0.0f;            // taken off the fade value per tick
    uint32_t colour = 0;               // bytes B, G, R, A from the lowest
    uint32_t startColour = 0;
    uint32_t endColour = 0;
    int16_t frameId = 0;
    int16_t nextFrameId = 0;
    uint8_t counter = 0;
    uint8_t counterLimit = 0;
    int16_t lifeFraction = 0;
    int16_t lifeRate = 0;
    qel::Vector3 acceleration;
    // Rotation angles in turns, the world velocity of velocity-aligned ones, or
    // a heading stored as turns + 999.
    qel::Vector3 orientation;
    float tickFraction = 0.0f;         // 0 to 1 inside the current tick
    float velocityDrag = 0.0f;
    float accelerationDrag = 0.0f;
    qel::Vector3 localPosition;        // attached ones: in the attachment's space
    float wrapSize = 0.0f;             // half size of the camera box; 0 none
    float spin[3] = {0.0f, 0.0f, 0.0f};   // acceleration, phase, rate
    float heightLimit = 0.0f;
    int8_t frameCountdown = 0;
    uint8_t triggerDistance = 0;       // hundreds of units; 0 no distance test
    uint8_t heightOffset[2] = {0, 0};
    uint8_t screenFade[2] = {0, 0};
    uint8_t rigIndex = kParticleNoRig;
    uint8_t viewMode = 0;
    const uint32_t* frameTable = nullptr;   // low 16 bits of an entry: a frame id
    int8_t frameIndex = 0;
    int8_t frameCount = 0;
    uint8_t ticksPerFrame = 0;
    uint8_t windInfluence = 0;
    uint8_t stageValue = 0;
    int16_t stageWord = 0;
    int16_t ramp = 0;                  // 8.8 fixed point
    int16_t rampRate = 0;
    uint16_t nearFade[2] = {0, 0};
    void* material = nullptr;          // the qel::PCMaterial a lit quad draws through; null plain
    int16_t kindWords[2] = {0, 0};     // kind 3's two ramps
    int16_t kind3LifeFraction = 0;
    int16_t kind3Rate = 0;
    uint32_t regionMask = 0;           // vector-field regions that push it
    int16_t lineFraction = 0;          // kind 10, in 1/4096
    int16_t secondAttachment = kParticleNoAttachment;
    int16_t attachment = kParticleNoAttachment;
    int16_t regionId = 0;
    // The values of the next two life stages.
    struct Stages {
        uint32_t endColour[2] = {0, 0};
        float fadeSpeed[2] = {0.0f, 0.0f};   // -99999 keeps the current one
        int16_t lifeRate[2] = {0, 0};
        uint8_t bits[2] = {0, 0};
        uint8_t value[2] = {0, 0};
    } next2;
    int16_t definitionWords[2] = {0, 0};
    uint8_t definitionBytes[2] = {0, 0};
    uint16_t packedModes = 0;          // bits 4-6 and 10-12: end-of-stage modes
    uint32_t* ownerFlags = nullptr;    // told (bit 2) on release under flag 0x2
    uint8_t effectKey = 0;
    int8_t modelSlot = -1;
    int16_t spare = -1;
    uint16_t definitionWord5 = 0;
    void* modeData = nullptr;
    Particle* nextInEffect = nullptr;  // the effect's own particle list
    Instance* ownerInstance = nullptr;
    void* modelDrawable = nullptr;
    void* sceneEntity = nullptr;
    bool pooled = false;               // on the free chain
    int16_t objectIndex = 0;           // the object id of its emitter's object; 0 none
    float modelScale = 1.0f;           // model particles: times the size, the model's scale
    uint8_t keyByte = 0;               // its emitter's byte key
    int32_t unitId = 0;                // the stream unit its source lived in when it started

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
    uint8_t index = 0;                 // its place in its pool (a rig's entry in the rig lights)
    uint8_t spare = 0;
    int16_t useCount = 0;              // light rigs: the particles that name it
    const void* definition = nullptr;  // light rigs: the rig's light set, null none
    const void* lights = nullptr;      // light rigs: its three light descriptors
    qel::Matrix4 current;
    qel::Matrix4 previous;
    int32_t key = 0;                   // light rigs: the key it was found or made for (with owner)
};
// A node's flags as the game thread reads them while update jobs may set
// bit 0 of an attachment in use.
inline uint8_t ParticleNodeFlags(const FxNode& node) {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(node.flags)).load(std::memory_order_relaxed);
}
// The 192 attachment records and the 64 light rigs are nodes of this shape.
using ParticleAttachment = FxNode;
using ParticleLightRig = FxNode;
constexpr uint8_t kEmitterNodeAttached = 0x1;
constexpr uint8_t kEmitterNodeOwnerLost = 0x8;
constexpr int16_t kEmitterSourceNone = 0x7FFF;

struct ParticleDrawEntry {
    uint32_t key;                      // (layer << 16) | (0xFFFF - depth code)
    int32_t particle;
};
static_assert(sizeof(ParticleDrawEntry) == 8);

// The draw key of a particle seen along `direction` (depth = dot + offset, plus
// its depth bias under flag 0x200 without 0x400): false when its depth code is
// below 3 (or the depth is not a number), or the particle is dead or hidden, so
// that it is not drawn.
inline bool ParticleDrawKey(const Particle& p, const qel::Vector3& direction, float offset, uint32_t& key) {
    if (p.flags & (kParticleDead | kParticleHidden)) return false;
    float depth = qel::Vector3Dot(p.position, direction) + offset;
    if ((p.flags & (kParticleDepthBias | 0x400)) == kParticleDepthBias) depth += p.depthBias;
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
    // The mask the jobs clear the bits of the particles they finished in (an
    // atomic AND a word, since neighbouring jobs share the words at their
    // ends); a copy of the active mask made before the jobs. Null: none.
    uint32_t* liveMask = nullptr;
    // The attachment records (kEmitterNodeCount) the attached kinds follow.
    FxNode* attachments = nullptr;
    // Colour scale of particles with kEmitterLightScaled.
    float lightScale = 0.0f;
};

using ParticleUpdateContext = ParticleParams;

// What the generic update and the kinds' routines are given: the frame's
// block, its whole update ticks and the frame time in frames and in ticks.
struct ParticleStep {
    const ParticleParams* context = nullptr;
    int32_t ticks = 0;
    float frameTime = 0.0f;
    float tickTime = 0.0f;
};

// The attachment a particle names, or null when the index is none or outside
// the pool (which the particle takes as an attachment whose instance is gone).
FxNode* ParticleAttachmentAt(const ParticleParams& context, int32_t index);
// A kind's check of its attachment: dead (flag 0x80000000) when it is gone or
// names none; else the record is marked used. Returns the record or null.
FxNode* ParticleUseAttachment(Particle& p, const ParticleParams& context, int32_t index);
// Routines of update kinds 2 to 10 (others take the generic update).
void ParticleUpdateKind(Particle& p, const ParticleStep& step);
// The texture rectangle (u0, v0, u1, v1) of sprite-sheet cell `index`; a sheet
// of no columns or rows is one whole cell (false).
bool ParticleSheetCell(const Particle& p, int32_t index, float uv[4]);
// Whole mixes of two colours by a weight of 0 to 4096, byte by byte.
uint32_t ParticleMixColour(uint32_t from, uint32_t to, int32_t weight);

// Flags that leave the frame's post-update something to do for a particle
// (kParticleFloats only together with kEmitterFloatsOnWater).
constexpr uint32_t kParticlePostUpdateFlags = kParticleCarries | kParticleDead | kParticleSpawnPending | kParticleMoved;
inline bool ParticleNeedsPostUpdate(const Particle& p) {
    return (p.flags & kParticlePostUpdateFlags) != 0 ||
           ((p.flags & kParticleFloats) && (p.emitterFlags & kEmitterFloatsOnWater));
}

// Updates the live particles of one index range by their kinds and sorts them
// for the hand-off: decals go to the decal chain, the rest to the first chain.
// A particle the post-update still has to see (dead ones among them) is filed
// on the hand-off list of its chain for the frame to draw and link after the
// post-update; the others the job draws and links itself, clears their bits in
// the live mask and reports them in its result block. Record: integer 0 first
// index, 1 last index; buffer 0 the parameter block, buffer 1 the particle
// records of the range, buffer 2 the job's result block.
class JobHarness_fxParticleUpdate final : public qel::JobHarness {
public:
    static void Invoke(JobRecord* record);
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

// The record of one update job over first..last (no result block).
struct ParticleUpdateJob {
    static JobRecord* Init(JobRecord* record, ParticleParams* context, Particle* particles, int32_t first,
                           int32_t last);
};

// Sorts the draw list by key (stable, so equal keys keep their filing order).
// Buffer 0 the draw entries (count x 8 rounded up to 16 bytes), integer 0 the count.
class JobHarness_fxSortDrawKeys final : public qel::JobHarness {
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

    // Empties the pools: every particle free (the last index on top), both node
    // pools on their free chains; resets the step accumulators and the frame
    // globals.
    void Reset();
    // Clears what the frame keeps between frames (the weather items through the
    // hook the frame installs).
    void ResetFrameGlobals();
    // The top of the free chain (the one released last), reset and marked live
    // as a generic particle of its old draw class, or null when every one is in
    // use.
    Particle* NewParticle();
    // Back to the free chain (nothing for a free one or one not of the pool):
    // lowers its light rig's use count, tells its owner under flag 0x2.
    static void ReleaseParticle(Particle* particle, ParticleSystem& system);
    // Generic update of one particle: life, fade and colour over life, stages,
    // light scale, drag, wind, attachment, floor, orientation, visibility
    // trigger, camera box and texture animation.
    static void UpdateGeneric(Particle& particle, const ParticleStep& step);
    // An emitter node (attached, no owner) or a chain node from its pool, or null.
    FxNode* NewNode(uint8_t pool);
    // The index of the light rig of (owner, key): an existing one gains a
    // use, else one from the free rigs starts with use count 1; 255 when none
    // is left (or key 0 / no owner: no rig).
    uint8_t FindOrCreateLightRig(Instance* owner, int32_t key);
    // The index of the attachment record that follows `segment` of
    // `instance` (a bone when zero or more, else the negated marker id): the
    // record already attached there, else a new one with this frame's
    // matrices; kParticleNoAttachment when the bone lies outside the
    // instance's bones, it has no bone matrices, or no record is left.
    int16_t AttachmentFor(Instance* instance, int16_t segment);
    int32_t LiveCount() const;

    // The chains particles are on between being taken and being released.
    // An emitter links the particle it filled (its kind written) into the new
    // chain of its draw class; the frame moves the new chains into the live
    // chains after the update, filing the draw keys of the new quads and
    // ribbons for this frame's view, and then releases the pending ones.
    void LinkNew(Particle* particle);
    // Straight into the live chain of its class (spawns that skip a frame's wait).
    void LinkLive(Particle* particle);
    // Onto the pending releases, done by the frame once no update job runs.
    void QueueRelease(Particle* particle);
    // The frame's two steps above; each returns how many particles it moved
    // or released. Releasing takes the released particles out of this
    // frame's draw list and render chains too.
    int32_t MoveNewChains();
    int32_t ReleasePending();
    // The particle of a chain node, or null for a head or a node of no particle.
    Particle* ChainParticle(qel::NodeChainLink* node);
    // Live chains: 0 ribbon segments and flat rings, 1 quads, 2 models.
    qel::NodeChainLink liveChains[3];
    qel::NodeChainLink newChains[3];
    qel::NodeChainLink pendingRelease;
    // Set while this frame's update jobs may run: a release of a particle in
    // their mask then waits on the pending chain, since a job may be writing
    // the record.
    bool updateJobsRunning = false;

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
    // Effects of kind bit 0x80 that run this frame, in the order the effect
    // pass kept them: one of the render layer's per-frame arrays, as long as
    // the frame needs (qelRenderLayer::ShrinkFrameArrays).
    std::vector<FXInstance*> frameEmitters;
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
    int64_t particleUpdates = 0;         // particles the jobs updated since start (kept by Reset)
    int64_t particlesDrawn = 0;          // quads the draw jobs emitted since start (kept by Reset)

    // The particle pass of one view (render/layer/particle_draw.h): lights and
    // rig lights, the draw jobs over the sorted keys, the replay of their
    // command stream to the device.
    void DrawParticles(const Instance* view);
    // The free chain, a stack of indices: the top is freeParticles[freeCount - 1].
    int16_t freeParticles[kParticleCount];
    int32_t freeCount = 0;

    qel::JobChain* m_chains[3] = {nullptr, nullptr, nullptr};   // update jobs, draw sort, draw jobs
    // The update jobs' records, kept from frame to frame: a record cleared
    // once is cleared again by its slots in use (JobRecord::ClearUsed).
    static constexpr int32_t kBatchRecords = 32;
    JobRecord m_batchRecords[kBatchRecords] = {};
};

// The one particle system of the game (made on first use).
ParticleSystem& GetParticleSystem();
// The same, or null while it has not been made.
ParticleSystem* PeekParticleSystem();

// The effect work tables are the weather item table the frame's weather
// update fills: its entries, the 512-bit allocation mask beside them (64
// bytes) and the two live counts (drops and streaks). The frame owns the
// table and installs the routine that empties it: every entry free, the
// mask clear, both counts 0.
void SetParticleFrameResetHook(void (*hook)());
// Empties the effect work tables through that routine (nothing before one
// is installed). ResetFrameGlobals and the effect reset run it.
void FX_ClearWorkTables();

// Runs a particle's action A (or B when `second`) at `position`: its child
// object, carried, dropped or started with its effect. Installed by the
// frame (null: actions that run at a spawn run nothing).
using ParticleActionHook = Instance* (*)(Particle* particle, const qel::Vector3& position, int32_t arg,
                                         bool forced, bool second);
void SetParticleActionHook(ParticleActionHook hook);
ParticleActionHook GetParticleActionHook();

// Releases the live quads (draw class 1) of an effect key, of one owner
// instance when it is not null.
void FX_ReleaseParticlesByKey(uint8_t key, Instance* instance);
// Releases every live particle whose object (its objectIndex) no entry of the
// object tracker holds any more.
void FX_ReleaseObjectParticles();
// Releases the live model particles (draw class 3) owned by the instance.
void FX_ReleaseOwnedModelParticles(Instance* instance);
// Releases every live particle of draw classes 0 to 2.
void FX_ReleaseListedParticles();
// Releases the live particles of the two listed chains (ribbon segments and
// flat rings first, then quads) whose second flag word carries `flag`; of
// the first chain only those without kEmitterKeptByGroupRelease. Particles
// born this frame and model particles stay.
void FX_ReleaseFlaggedEffects(uint32_t flag);
// Releases the effect's own particle list and empties it.
void FX_ReleaseChainParticles(FXInstance* effect, ParticleSystem& system);

// The water rings' frames (none loaded: no rings).
struct ParticleFrameSet {
    const uint32_t* frames = nullptr;
    int32_t count = 0;
};
extern ParticleFrameSet gWaterRingFrames;
// A growing flat ring under a wading instance, now and then.
void FX_SpawnWaterRing(Instance* instance);

// Head of the decal chain (particle links), shared by every view.
extern int16_t gDecalChain;

// Returns every node of a chain to its pool and clears the head.
void ReleaseNodeChain(FxNode*& head);
