/*
 * Turns one emitter's settings into new particles on each update. FX_UpdateEmitter works out how
 * many are due, lets a row of gates veto them, gathers the matrices, floor and fade the whole
 * batch shares in a SpawnFrame, then builds the particles one by one and links them into the
 * particle system. The helpers above it each fill one part of a particle: keys, texture frames,
 * light rig, model, actions, attachment. What must last between updates (rate carry, age,
 * countdown, attachment caches, last velocity) lives in the FXEmitter. IdleStep closes the update,
 * spawns or not, because it advances the clock and may stop the emitter.
 */
#include "render/layer/fx_emitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/math/sine_table.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "physics/body.h"
#include "render/layer/emitter_samples.h"
#include "render/layer/fx_definitions.h"
#include "render/layer/model_particles.h"
#include "render/layer/particle_system.h"
#include "render/layer/view_queries.h"

namespace {

// Bits of the first instance flag word the gates and the fade read.
constexpr uint32_t kSourcePlayerCharacter = 0x8;
constexpr uint32_t kSourceNoFade = 0x80000;
// Read only when the emitter has no far limit of its own; a limit of its own replaces this test.
constexpr uint32_t kSourceFarAway = 0x20000000;
// The first drawable class: camera-facing quads.
constexpr uint8_t kQuadDrawClass = 1 << 5;
// Marks a key that leaves the size alone. ApplyKeys stores it as it is in the later stages, but
// for the first step it leaves the particle's fade speed untouched.
constexpr float kKeepFadeSpeed = -99999.0f;

// Random12 gives 0..4095 and Random13 gives 0..8191, so callers divide by 4096 or subtract about
// half the range to centre the draw on zero.
int32_t Random12() { return static_cast<int32_t>(qel::NextRandom15() & 0xFFFu); }
int32_t Random13() { return static_cast<int32_t>(qel::NextRandom15() & 0x1FFFu); }

// A random direction scaled to `length` (the squared length at least 1).
qel::Vector3 RandomDirection(float length) {
    const float x = static_cast<float>(Random13() - 4096);
    const float y = static_cast<float>(Random13() - 4096);
    const float z = static_cast<float>(Random13() - 4096);
    // The floor of 1 keeps the division defined when all three draws are zero; the result is then
    // the zero vector, not one of the asked length.
    const float squared = std::max(x * x + y * y + z * z, 1.0f);
    const float k = length / std::sqrt(squared);
    return qel::Vector3(x * k, y * k, z * k);
}

// The translation sits in the fourth row, and the rows above it are the axes; the camera axes
// further down are read the same way.
qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

// Particles of a rate this frame: below one half a chance, else the whole part
// of rate + carry with the rest carried; a chain emitter starts at most one.
int32_t CountFromRate(FXEmitter& e, float n, bool chain) {
    // A rate of 0.25 gives the threshold 8191, which about a quarter of the 15-bit draws meet. The
    // carry is neither read nor changed here. Chain emitters skip this chance and go through the
    // carry, which spaces their particles evenly: at 0.25 one starts on every fourth update.
    if (n < 0.5f && !chain) {
        const auto threshold = static_cast<uint32_t>(static_cast<int32_t>(n * 32767.0f));
        return qel::NextRandom15() <= threshold ? 1 : 0;
    }
    // With n 1.3 and a carry of 0.8 the total is 2.1: two particles now, 0.1 carried on.
    const float total = n + e.carry;
    const int32_t count = static_cast<int32_t>(total);
    e.carry = total - static_cast<float>(count);
    // The carry already holds just the fraction, so whole particles beyond a chain emitter's one
    // are dropped and not postponed.
    return chain && count > 1 ? 1 : count;
}

// The matrix of an emission segment: a bone of the source (current or last
// frame's), the fixed position (-126), or a marker of the source. False when
// a bone index lies outside the source's bones: that segment is absent.
bool SegmentMatrix(const FXEmitter& e, const Instance* source, int32_t segment, bool previous, qel::Matrix4& out) {
    // This must come before the sign test, as the fixed-position value is negative too and would
    // otherwise be taken for a marker.
    if (segment == kEmitterSegmentFixed) {
        qel::Matrix4BuildTranslation(out, qel::Vector3(e.fixedPosition.x, e.fixedPosition.y, e.fixedPosition.z));
        return true;
    }
    if (segment < 0) {
        // A marker the source lacks gives its position.
        INSTANCE_GetMarkerMatrixByFirstId(source, -segment, out, previous);
        return true;
    }
    // For bones the caller must pass a source that is not null. On failure `out` is left as it
    // was.
    const qel::Matrix4* bones = previous ? source->prevBoneMatrices : source->boneMatrices;
    if (bones == nullptr || segment >= INSTANCE_GetBoneCount(source)) return false;
    out = bones[segment];
    return true;
}

// The source passes the visibility gate: its drawable's drawn bit, else its
// bounding sphere lies in front of the camera.
bool SourceVisible(FXEmitter& e, const Instance* source, const ParticleParams& params) {
    if (source->drawable != nullptr) {
        // Leaves a note on the emitter that the drawn bit, not the sphere test, decided its
        // visibility.
        e.emitFlags |= kEmitDrawableVisibility;
        return (source->flags3 & kInstanceFlag3DrawnThisView) != 0;
    }
    const qel::Vector3 camera = Translation(params.cameraTransform);
    const qel::Vector3 to = source->position - camera;
    // The sphere passes while part of it reaches the camera plane: with radius 50 a centre 30
    // behind the camera gives -30 >= -50 and counts as visible. The sides of the view are not
    // tested.
    return qel::Vector3Dot(to, params.cameraForward) >= -source->modelRadius;
}

// A particle action of this kind needs the floor height.
constexpr uint32_t kFloorAction = 5;

// The weather gate of emitters that spawn only in the open: the source lies
// at or above the terrain height under it (none found: not in the open).
bool AboveTerrain(const Instance* source) {
    const float height = STREAM_SampleUnitHeightField(STREAM_GetLevelWithID(source->streamUnitID), source->position);
    return height != kNoHeightField && source->position.z >= height;
}

// The model of the emitter's surface shapes: slot `shapeModel` (low 4 bits)
// of its object's model list.
const ObjectModelHeader* SurfaceModel(const FXEmitter& e) {
    return FX_ObjectModelOfSlot(e.effectData, static_cast<uint8_t>(e.shapeModel & 0xF));
}

// Kept squared because the emitter's near and far limits are squares as well.
float SquaredCameraDistance(const Instance* source, const ParticleParams& params) {
    return qel::Vector3LengthSquared(source->position - Translation(params.cameraTransform));
}

// The rate scale of shape 7 by how long the segment pair looks from the
// viewer: the part of its length across the line of sight over the unit,
// between the floor value and the full rate.
}  // namespace

// Worked case: rate 10, a segment showing a length of 1 across the line of sight, unit 2 and floor
// value -4. k is 0.5, the least share 0.25, and the result 10 * (0.25 + 0.75 * 0.5) = 6.25. Seen
// end on, the segment keeps only the least share, here 2.5.
float FX_DistanceRateScale(float rate, const qel::Vector3& a, const qel::Vector3& b, const qel::Vector3& viewer,
                           float unit, int8_t floorValue) {
    const qel::Vector3 segment = b - a;
    qel::Vector3 sight = (a + b) * 0.5f - viewer;
    const float sightLength = qel::Vector3Length(sight);
    // With the viewer exactly at the segment's middle, `sight` stays zero, nothing is projected
    // out below and the segment's full length counts.
    if (sightLength > 0.0f) sight = sight * (1.0f / sightLength);
    const qel::Vector3 across = segment - sight * qel::Vector3Dot(segment, sight);
    const float k = unit > 0.0f ? std::min(qel::Vector3Length(across) / unit, 1.0f) : 1.0f;
    // A negative floor value is a reciprocal, which lets a whole number express a fraction: -4
    // means one quarter. 0 lets the rate fall to nothing, and 1 switches the scaling off.
    const float least = floorValue < 0 ? 1.0f / static_cast<float>(-floorValue) : static_cast<float>(floorValue);
    return rate * (least + (1.0f - least) * k);
}

namespace {

// The key colour with its alpha byte scaled by f / 4096.
uint32_t FadedColour(uint32_t colour, int32_t f) {
    // Full fade returns the colour untouched. Otherwise alpha 200 at f 2048 becomes 100; a
    // negative f counts as 0 and the colour bytes stay as they are.
    if (f == 4096) return colour;
    const uint32_t alpha = ((colour >> 24) * static_cast<uint32_t>(std::max(f, 0))) / 4096u;
    return (colour & 0x00FFFFFFu) | (std::min(alpha, 255u) << 24);
}

// Keys and life of one particle from an emitter's keys: colours over life,
// the start size and the size steps, life in half-ticks.
void ApplyKeys(Particle& p, const FXEmitter& e, int32_t life, int32_t f, float firstS0, const FXEmitter* first) {
    // A particle state of 0 is stored as kind 1; the draw class bit is added on top of the masked
    // kind.
    p.kind = static_cast<uint8_t>(kQuadDrawClass | ((e.particleState != 0 ? e.particleState : 1) & kParticleKindMask));
    // At least two keys are used, so the loop below makes one step or more and the particle gets a
    // life rate; four is what the key array holds.
    const int32_t keys = std::clamp<int32_t>(e.keyCount, 2, 4);
    uint32_t colours[4];
    for (int32_t k = 0; k < 4; ++k) colours[k] = FadedColour(e.keys[k].colour, f);
    float s0;
    // Without a first emitter the start size is drawn within the variation: v 3 gives a draw of
    // 0..6, less 3, so -3..3. It is held at 1 or more because the fade speed divides by it.
    if (first == nullptr) {
        const int32_t v = e.keys[0].sizeVariation;
        const int32_t spread = v > 0 ? static_cast<int32_t>(qel::NextRandom15() % static_cast<uint32_t>(2 * v + 1)) - v : 0;
        s0 = std::max(static_cast<float>(e.keys[0].size + spread), 1.0f);
    } else {
        // A twin does not draw its own size but follows the ratio its partner got: own key 20,
        // partner's key 10 and a partner drawn at 12 give 24. A partner key of 0 has no ratio, so
        // the twin's own key size is used.
        const float own = static_cast<float>(e.keys[0].size);
        const float base = static_cast<float>(first->keys[0].size);
        s0 = base != 0.0f ? own * firstS0 / base : own;
    }
    p.size = s0;
    p.fadeValue = 1.0f;
    p.ramp = 4096;
    p.colour = p.startColour = colours[0];
    p.endColour = colours[1];
    p.flags |= kParticleColourOverLife;
    // Life comes in ticks and is kept in half-ticks, one short of the double: 30 ticks become 59.
    // A life below 1 would give no positive count, which is why callers hold it at 1 or more.
    p.life = p.lifetime = 2 * life - 1;
    int32_t previousPoint = 0;
    int32_t previousSizePoint = 0;
    float previousSize = s0;
    for (int32_t k = 1; k < keys; ++k) {
        // Key times are 4096ths of the life, and the point is in half-ticks: time 2048 with life
        // 30 gives 30, about the middle of 59.
        const int32_t point = static_cast<int32_t>(e.keys[k].time) * life / 2048;
        // Keys that share a time, or stand out of order, still get a span of 1, so the division
        // below stays defined and the rate tops out at 8192.
        const int32_t span = std::max(point - previousPoint, 1);
        const auto rate = static_cast<int16_t>(std::min(8192 / span, 8192));
        float fadeSpeed = kKeepFadeSpeed;
        // A size of -1 means this key changes only the colour. The previous size and its point
        // stay put, so a later key spreads its change over the whole time since the last key that
        // did set a size.
        if (e.keys[k].size != -1) {
            float size = static_cast<float>(e.keys[k].size + e.keys[k].sizeVariation);
            if (e.particleFlags & kEmitterRelativeSizes) size += previousSize;
            size = std::max(size, 1.0f);
            if (size != previousSize) {
                const float since = static_cast<float>(std::max(point - previousSizePoint, 1));
                // The speed is a share of the start size per half-tick, negated so that growth is
                // negative: from 10 to 20 over 20 half-ticks with s0 10 gives 10 / 200, stored as
                // -0.05.
                fadeSpeed = (size - previousSize) / (s0 * since);
                fadeSpeed = -fadeSpeed;
                p.flags |= kParticleFade;
            }
            previousSize = size;
            previousSizePoint = point;
        }
        // The first step lives in the particle's own fields, with its end colour already set
        // above. Steps two and three go to slots 0 and 1 of the following stages, hence the k - 2.
        if (k == 1) {
            p.lifeRate = rate;
            if (fadeSpeed != kKeepFadeSpeed) p.fadeSpeed = fadeSpeed;
        } else {
            p.next2.endColour[k - 2] = colours[k];
            p.next2.lifeRate[k - 2] = rate;
            p.next2.fadeSpeed[k - 2] = fadeSpeed;
            p.flags |= kParticleStages;
        }
        previousPoint = point;
    }
}

// The texture animation of a particle: a random sequence of the emitter's
// table when it has one, else the emitter's own frames, at a frame rate
// within the emitter's variation. Frame indexes stay below 128.
void SetUpTextureAnimation(Particle& p, const FXEmitter& e) {
    const uint32_t* table = e.frameList;
    int32_t first = e.startFrame;
    int32_t count = e.frameCount;
    int32_t rate = e.frameRate;
    uint8_t flags = e.frameFlags;
    // A sequence replaces table, start, count, rate and flags together, but not the sheet layout
    // or the rate variation, which stay the emitter's.
    if (e.sequences != nullptr && e.sequenceCount > 0) {
        const FxFrameSequence& q = e.sequences[qel::NextRandom15() % e.sequenceCount];
        table = q.frames.Get();
        first = q.firstFrame;
        count = q.frameCount;
        rate = q.ticksPerFrame;
        // Only the play-once bit is taken from a sequence, so blending between frames is possible
        // just for the emitter's own frames.
        flags = q.flags & 0x1;
    }
    if (const int32_t v = e.frameRateVariation)
        rate += static_cast<int32_t>(qel::NextRandom15() % static_cast<uint32_t>(2 * v + 1)) - v;
    first = std::min(first, 127);
    // Keeps first + count at 127 or less, since the particle stores both in bytes: first 120 with
    // count 20 is cut to 7.
    count = std::min(count, 127 - first);
    p.sheetColumns = e.frameColumns;
    p.sheetRows = e.frameRows;
    p.sheetCells = e.frameCells;
    p.firstFrame = static_cast<uint8_t>(first);
    p.frameIndex = static_cast<int8_t>(first);
    p.frameTable = table;
    p.frameCount = static_cast<int8_t>(count);
    // At least one tick per frame. The countdown is a signed byte, so a rate above 127 starts its
    // first frame with a countdown of 127.
    p.ticksPerFrame = static_cast<uint8_t>(std::clamp(rate, 1, 255));
    p.frameCountdown = static_cast<int8_t>(std::min<int32_t>(p.ticksPerFrame, 127));
    p.flags |= kParticleAnimated;
    if (flags & 0x1) p.flags |= kParticleAnimateOnce;
    if (flags & 0x2) p.flags |= kParticleBlendFrames;
    // Shows the first table entry from the start. Without a table the frame id set by the caller
    // beforehand remains, which is why the spawn loop assigns the emitter's texture first.
    if (table != nullptr && count > 0) p.frameId = p.nextFrameId = static_cast<int16_t>(table[first] & 0xFFFFu);
}

// A spawned particle names the emitter's light rig: one use more.
void NameLightRig(Particle& p, const FXEmitter& e, ParticleSystem& system) {
    // An emitter without a rig, or with an index past the chain nodes, leaves the particle as it
    // is. Otherwise index and use count change together; setting one without the other would
    // unbalance the count.
    if (e.lightingRig == kParticleNoRig || e.lightingRig >= kChainNodeCount) return;
    p.rigIndex = e.lightingRig;
    ++system.chainNodes[e.lightingRig].useCount;
}

// A particle of an emitter with model particles shows the emitter's model,
// turned by the emitter's model rotation on top of its own angles, hung by
// the emitter's model bone and scaled by its first model scale (0 keeps 1).
void MakeModelParticle(Particle& p, const FXEmitter& e, Instance* source) {
    // Rotation words are 4096ths, so 1024 adds 0.25. These are additions, so the particle's own
    // start angle must be assigned before this call or it would overwrite the model's turn.
    p.orientation.x += static_cast<float>(e.modelRotation[0]) / 4096.0f;
    p.orientation.y += static_cast<float>(e.modelRotation[1]) / 4096.0f;
    p.orientation.z += static_cast<float>(e.modelRotation[2]) / 4096.0f;
    const float scale = e.modelScales[0] != 0.0f ? e.modelScales[0] : 1.0f;
    FX_MakeModelParticle(p, static_cast<const ObjectModelHeader*>(e.model), source, e.modelBone, scale);
}

// The tracker id of the default effect object while it is loaded, else 0.
uint16_t DefaultEffectObjectId() {
    const void* data = WellKnownObjectData(kDefaultEffectObjectWellKnownRow);
    if (data == nullptr) return 0;
    // The tracker is searched for the entry holding the same data pointer; empty slots are passed
    // over.
    for (int32_t i = 0; i < kObjectTrackerSize; ++i) {
        const ObjectTrackerEntry* entry = ObjectTracker_GetEntry(i);
        if (entry != nullptr && entry->objectData == data) return static_cast<uint16_t>(entry->objectId);
    }
    return 0;
}

// Particle actions A and B: the particle carries the action object (the
// source's object, or the default effect object for a player character's
// actions that start an effect), the two kinds, hold modes, loop flags,
// animations and effect ids; an action of kind 1 runs at once, any other
// when a life stage of the particle ends. The source's object is marked as
// one whose users are particles.
void SetUpActions(Particle& p, const FXEmitter& e, Instance* source) {
    if (!(e.emitFlags & (kEmitActionA | kEmitActionB))) return;
    const ObjectTrackerEntry* object = source->object;
    uint16_t objectId = object != nullptr ? static_cast<uint16_t>(object->objectId) : 0;
    // The size test comes before the block is followed, so data too short to hold an object
    // definition is not read as one.
    if (object != nullptr && object->objectData != nullptr && object->dataSize >= sizeof(ObjectDefinition))
        if (ObjectDefinitionBlock* block = static_cast<const ObjectDefinition*>(object->objectData)->block.Get())
            block->flags2 |= kObjectFlagDestroyModelUsers;
    // This swap happens after the marking above, so a player character's own object is still
    // marked. If the default object is not loaded the id becomes 0.
    if ((source->flags & kSourcePlayerCharacter) && (e.actionDtpA != 0 || e.actionDtpB != 0))
        objectId = DefaultEffectObjectId();
    const uint32_t w = e.actionWord;
    const uint32_t kindA = w & 0x7, kindB = (w >> 3) & 0x7;
    uint32_t state = p.spawnState & 0xFu;   // the bounce count stays
    // Action A occupies bits 10 to 15 of the state (kind, hold mode, loop flag) and action B bits
    // 4 to 9. For example, word 0x445 has kind A 5, hold mode 1 and loop set, and packs to 0xB400.
    state |= kindA << 10 | ((w >> 6) & 0x3) << 13 | ((w >> 10) & 0x1) << 15;
    state |= kindB << 4 | ((w >> 8) & 0x3) << 7 | ((w >> 11) & 0x1) << 9;
    p.spawnState = state;
    p.childObject[0] = p.childObject[1] = objectId;
    p.childEffect[0] = static_cast<uint16_t>(e.actionDtpA);
    p.childEffect[1] = static_cast<uint16_t>(e.actionDtpB);
    p.childAnimation[0] = e.actionAnimA;
    p.childAnimation[1] = e.actionAnimB;
    if (e.emitFlags & kEmitAlignActionA) p.emitterFlags |= kEmitterAlignActionA;
    if (e.emitFlags & kEmitAlignActionB) p.emitterFlags |= kEmitterAlignActionB;
    const ParticleActionHook run = GetParticleActionHook();
    // An action counts only when its own emit flag is set, even if its kind bits are filled in.
    // Kind 1 does nothing while no hook is installed.
    for (int32_t k = 0; k < 2; ++k) {
        if (!(e.emitFlags & (k == 0 ? kEmitActionA : kEmitActionB))) continue;
        if ((k == 0 ? kindA : kindB) == 1) {
            // The hook sees a particle that has its position and velocity but not yet its keys,
            // its life or its place in the system's lists.
            if (run != nullptr) run(&p, p.position, 0, false, k == 1);
        } else {
            p.flags |= kParticleHasChildren;
        }
    }
}

// The attachment record of the source's segment, through the emitter's
// cached index while that record still follows the same segment.
int16_t Attachment(ParticleSystem& system, int16_t& cache, Instance* source, int16_t segment) {
    // The serial is compared as well as the pointer, since the same address may come to hold
    // another instance. A cache outside the node range, such as an unset one, goes straight to the
    // lookup.
    if (cache >= 0 && cache < kEmitterNodeCount) {
        const FxNode& node = system.emitterNodes[cache];
        if (node.owner == source && node.source == segment && node.ownerSerial == source->serial &&
            !(ParticleNodeFlags(node) & kEmitterNodeOwnerLost))
            return cache;
    }
    // The cache is the caller's field, so whatever the lookup returns, a failure included, is
    // remembered there and tested again next time.
    cache = system.AttachmentFor(source, segment);
    return cache;
}

// The spawn frame of one emitter update.
struct SpawnFrame {
    // a is segment A now. b is segment B for shape 7, else segment A as it stood last frame. c
    // turns the start offsets and is filled only when hasOrientation is set.
    qel::Matrix4 a, b, c;
    bool hasOrientation = false;
    // From a to b. Unattached particles are strewn along it, so those of a moving source fill the
    // stretch covered since last frame.
    qel::Vector3 path;
    // 4096ths, with 4096 for unfaded; ApplyKeys multiplies it into the alpha of the keys.
    int32_t fade = 4096;
    uint32_t regionMask = 0;
    float floorHeight = 0.0f;
    Instance* water = nullptr;
    bool needsFloor = false;
};

// The idle step: age and countdown, and the end once the countdown runs out
// (a chain emitter that still holds particles waits at 0).
void IdleStep(FXEmitter& e, int32_t ticks) {
    // Age sticks at its highest value instead of wrapping, which would start the ramp-in and the
    // fade-in over again.
    e.age = static_cast<uint16_t>(std::min<int32_t>(e.age + ticks, 0xFFFF));
    // A negative countdown means no end is set: the emitter ages but does not stop by itself.
    if (e.endCountdown < 0) return;
    const int32_t left = e.endCountdown - ticks;
    if (left > 0) {
        e.endCountdown = static_cast<int16_t>(left);
        return;
    }
    // The chain emitter is tried again on each update until its list is empty; meanwhile its
    // countdown of 0 makes the count come out as 0, so it starts nothing new.
    if (e.kind == FX_KIND_CHAIN_EMITTER && e.particleList != nullptr) {
        e.endCountdown = 0;
        return;
    }
    e.endCountdown = 0;
    e.Stop();
}

}  // namespace

// Strength in percent, negative for none. Left null it counts as none, and emitters whose rate
// follows the weather then end.
int32_t (*gFxSecondWeatherStrength)() = nullptr;

// Both ends can come up: a draw of 0 gives a and 32767 gives b.
float FX_RandomRange(float a, float b) {
    return a + static_cast<float>(qel::NextRandom15()) / 32767.0f * (b - a);
}

// Past the null test every way out runs IdleStep exactly once, so age and countdown advance
// whether or not a gate was closed. The effect must really be an FXEmitter, as it is cast without
// a check, and calling this twice in a frame would age and spawn twice.
void FX_UpdateEmitter(FXInstance* effect, ParticleSystem* system, Instance* player) {
    if (effect == nullptr || system == nullptr) return;
    auto& e = *static_cast<FXEmitter*>(effect);
    const ParticleParams& params = system->params;
    const int32_t ticks = system->wholeSteps;
    const float halfTicks = system->halfStepsF;
    const bool chain = e.kind == FX_KIND_CHAIN_EMITTER;

    // 1. Source.
    Instance* source = e.source != nullptr ? e.source : e.owner;
    if (source == nullptr) {
        IdleStep(e, ticks);
        return;
    }
    source->markerBits |= kInstanceMarkerEffects;

    // 2. Count.
    int32_t count = 0;
    // A countdown of 0 on entry means everything at once: the whole part of the rate, not scaled
    // by time, so 12.7 gives 12. IdleStep then ends the emitter in the same update, even when a
    // gate kept the burst from spawning.
    const bool burst = e.endCountdown == 0;
    if (burst) {
        count = chain ? 0 : static_cast<int32_t>(e.rate);
    } else if (e.emitFlags & kEmitRateRamps) {
        // Just a placeholder to get through the gates; step 4 works out the real count. Calling
        // CountFromRate here as well would use up the carry twice.
        count = 1;
    } else {
        // The carry is settled before the gates are asked, so particles a closed gate holds back
        // are lost and do not pile up for later.
        count = CountFromRate(e, e.rate * halfTicks, chain);
    }
    if (count <= 0) return IdleStep(e, ticks);

    // 3. Gates.
    if (source->flags & kInstanceFlagHidden) return IdleStep(e, ticks);
    if (!(e.particleFlags & kEmitterSpawnUnseen) && !SourceVisible(e, source, params)) return IdleStep(e, ticks);
    // The high four bits are the water mode, the low four the model slot of the surface shapes.
    const int32_t waterMode = e.shapeModel >> 4;
    if (e.emitFlags & kEmitWaterMode) {
        // Without a player the view counts as above water, so mode 1 spawns nothing and mode 2
        // passes.
        const bool under = player != nullptr && IsViewUnderWater(player);
        if ((waterMode == 1 && !under) || (waterMode == 2 && under)) return IdleStep(e, ticks);
    }
    const float distanceSq = SquaredCameraDistance(source, params);
    // A limit of 0 means no limit.
    if (e.nearLimitSq != 0 && distanceSq < static_cast<float>(e.nearLimitSq)) return IdleStep(e, ticks);
    if (e.farLimitSq != 0 && distanceSq > static_cast<float>(e.farLimitSq)) return IdleStep(e, ticks);
    if (e.farLimitSq == 0 && (source->flags & kSourceFarAway)) return IdleStep(e, ticks);

    // 4. Rate ramps.
    if (!burst && (e.emitFlags & kEmitRateRamps)) {
        float r = e.rate * halfTicks;
        if (e.emitFlags & kEmitWeatherRate) {
            const int32_t strength = gFxSecondWeatherStrength ? gFxSecondWeatherStrength() : -1;
            if (strength < 0) {
                // Sets the end going: the IdleStep of this same update finds the countdown at 0
                // and stops the emitter.
                e.endCountdown = 0;
                r = 0.0f;
            } else if ((e.emitFlags & kEmitWeatherAboveTerrain) && !AboveTerrain(source)) {
                r = 0.0f;
            } else {
                const float in = e.rampInRate * halfTicks;
                // Under weather control the two ramp rates are the ends of a scale and the plain
                // rate is not used: 2 at strength 0 and 10 at strength 100 give 4 at strength 25.
                r = in + static_cast<float>(strength) * (e.rampOutRate * halfTicks - in) / 100.0f;
            }
        } else if (e.rampOutTicks > 0 && e.endCountdown >= 0 && e.endCountdown < e.rampOutTicks) {
            // The ramp out is tried before the ramp in, so it wins when a short-lived emitter is
            // inside both. With rate 8, end rate 2 and 5 of 20 ticks left the result is 2 + 6 *
            // 0.25 = 3.5.
            const float end = e.rampOutRate * halfTicks;
            r = end + (r - end) * static_cast<float>(e.endCountdown) / static_cast<float>(e.rampOutTicks);
        } else if (e.rampInTicks > 0 && e.age < e.rampInTicks) {
            // Runs from the start rate at age 0 up to the full rate at rampInTicks.
            const float start = e.rampInRate * halfTicks;
            r = start + (r - start) * static_cast<float>(e.age) / static_cast<float>(e.rampInTicks);
        }
        if (e.shape == 7 && e.distanceUnit != 0) {
            qel::Matrix4 ma, mb;
            // Without a segment B the pair falls together on segment A, which leaves a length of
            // zero and so the least share of the rate.
            const int32_t segB = e.segmentB == kEmitterSegmentNone ? e.segmentA : e.segmentB;
            if (SegmentMatrix(e, source, e.segmentA, false, ma) && SegmentMatrix(e, source, segB, false, mb))
                r = FX_DistanceRateScale(r, Translation(ma), Translation(mb), Translation(params.cameraTransform),
                                      static_cast<float>(e.distanceUnit) / 255.0f, e.distanceFloor);
        }
        count = CountFromRate(e, r, chain);
        if (count <= 0) return IdleStep(e, ticks);
    }

    // 5. Ground probe, once per source.
    if (e.emitFlags & kEmitNeedsGroundProbe) {
        // The probe's result is kept on the source, so several emitters on one source share it.
        // The emitter's flag is cleared either way and this step is not entered again.
        if (!source->groundProbed) FX_ProbeGround(source);
        e.emitFlags &= ~kEmitNeedsGroundProbe;
    }

    // 6. Nothing to spawn, or nothing to spawn from.
    if (count <= 0 || e.life < 1 || source->boneMatrices == nullptr || source->prevBoneMatrices == nullptr)
        return IdleStep(e, ticks);

    // 7. Spawn frame.
    SpawnFrame frame;
    if (!SegmentMatrix(e, source, e.segmentA, false, frame.a)) return IdleStep(e, ticks);
    if (e.shape == 7) {
        const int32_t segB = e.segmentB == kEmitterSegmentNone ? e.segmentA : e.segmentB;
        // Any segment that cannot be found cancels the spawns of this update only; the emitter
        // goes on and tries again.
        if (!SegmentMatrix(e, source, segB, false, frame.b)) return IdleStep(e, ticks);
    } else if (!SegmentMatrix(e, source, e.segmentA, true, frame.b)) {
        return IdleStep(e, ticks);
    }
    if (e.orientSegment != kEmitterSegmentNone) {
        if (!SegmentMatrix(e, source, e.orientSegment, false, frame.c)) return IdleStep(e, ticks);
        frame.hasOrientation = true;
    }
    const qel::Vector3 positionA = Translation(frame.a);
    frame.path = Translation(frame.b) - positionA;
    // Floor action kinds are tested in both action fields, whether or not those actions are
    // switched on.
    frame.needsFloor = (e.emitFlags & kEmitFloor) || (e.particleFlags & kEmitterFloorCollision) || e.shape == 9 ||
                       (e.actionWord & 0x7) == kFloorAction || ((e.actionWord >> 3) & 0x7) == kFloorAction;
    if (frame.needsFloor) {
        // The water under segment A while it lasts, else the first one the
        // searches meet; without water, the ground the source's probe found.
        frame.water = e.floorHandle.Get();
        if (frame.water == nullptr) frame.water = e.floorHandle.Set(FX_FindWaterFloor(positionA));
        if (frame.water != nullptr) {
            frame.floorHeight = FX_WaterFloorHeight(frame.water, positionA);
        } else {
            frame.floorHeight = source->groundProbed ? source->groundProbePosition.z : source->position.z;
        }
        e.floorHeight = frame.floorHeight;
    } else {
        // Drops the remembered water, so a later need for a floor starts a new search.
        e.floorHandle = qel::InstanceHandle{};
    }
    if (e.maxSegmentSpeed != 0.0f &&
        qel::Vector3Length(frame.path) > e.maxSegmentSpeed * params.frameTime) {
        // The source moved too far in one frame. With fadeOutCount 10 an endless countdown or one
        // of 40 becomes 10, while one of 6 drops to 0. The spawns of this update still take place.
        e.endCountdown = (e.endCountdown == -1 || e.endCountdown > e.fadeOutCount) ? e.fadeOutCount : 0;
    }
    if ((source->flags & (kSourceNoFade | kSourcePlayerCharacter)) || (e.particleFlags & kEmitterIgnoreSourceFade)) {
        frame.fade = 4096;
    } else {
        // The source's fade runs the other way, with 0 for fully shown: 0.25 gives 3072.
        frame.fade = 4096 - static_cast<int32_t>(source->fade * 4096.0f);
    }
    if (e.particleFlags & kEmitterAlphaFade) {
        // A fadeInCount of 0 fails this comparison, so the division is not reached with it; the
        // fade-out branch is protected in the same way. At age 5 of 20 with a fade of 2048 the
        // result is 1024 * 2048 / 4096 = 512.
        if (e.age < e.fadeInCount) {
            frame.fade = (e.age * 4096 / e.fadeInCount) * frame.fade / 4096;
        } else if (e.endCountdown >= 0 && e.endCountdown < e.fadeOutCount) {
            frame.fade = (e.endCountdown * 4096 / e.fadeOutCount) * frame.fade / 4096;
        }
    }
    if (e.useRegions) {
        qel::Vector3 unused;
        // The vector is thrown away; the source's region mask is read only after this call.
        INSTANCE_GetRegionVector(unused, source, nullptr, 0);
        frame.regionMask = source->regionMask;
    }
    uint32_t ambient = 0;
    // The tint is written into the emitter's keys for good, so it must happen once. The flag is
    // cleared only after a successful sample; until then later updates try again with untinted
    // keys.
    if ((e.particleFlags & kEmitterAmbientPending) &&
        FX_SampleAmbientColour(source, e.ambientScale, e.ambientHeight, ambient)) {
        // Percent to 4096ths: 50 becomes 2048.
        const int32_t blend = e.ambientBlend * 4096 / 100;
        for (FxEmitterKey& key : e.keys) key.colour = FX_BlendTowardsAmbient(key.colour, ambient, blend);
        e.particleFlags &= ~kEmitterAmbientPending;
    }
    // Taken after the tint, so it holds the blended colour.
    e.firstColour = e.keys[0].colour;

    // 8. The spawns.
    const qel::Matrix4& camera = params.cameraTransform;
    const qel::Vector3 viewer = Translation(camera);
    // The last particle fully built; its velocity feeds the smoothing of the next update.
    Particle* last = nullptr;
    const bool models = !chain && (e.particleFlags & kEmitterModelParticles);
    for (int32_t n = 0; n < count; ++n) {
        Particle* p = system->NewParticle();
        // When the system has no particle to give, the rest of the batch is dropped.
        if (p == nullptr) break;
        // 2. Life.
        int32_t life = e.life;
        if (!chain && e.lifeVariation != 0) {
            const int32_t v = e.lifeVariation;
            life = std::max(life + static_cast<int32_t>(qel::NextRandom15() % static_cast<uint32_t>(2 * v + 1)) - v, 1);
        }
        // 3. What every particle carries of its emitter.
        p->effectKey = static_cast<uint8_t>(e.particleKey);
        p->ownerInstance = source;
        p->objectIndex = e.objectIndex;
        p->keyByte = e.particleKeyByte;
        p->unitId = source->streamUnitID;
        NameLightRig(*p, e, *system);
        if (e.emitFlags & kEmitWaterMode) p->emitterFlags |= static_cast<uint32_t>(waterMode & 3);
        p->regionMask = frame.regionMask;
        // 4-5. Path position and start speed.
        const float t = chain ? 0.5f : static_cast<float>(Random12()) / 4096.0f;
        float speedMin = e.speedMin, speedMax = e.speedMax;
        if (e.shape == 9 && speedMin == 0.0f && speedMax == 0.0f) {
            speedMin = 1580.25f;
            speedMax = 7901.25f;
        }
        // Despite its source fields this is a length, not a speed: the size of the start offset,
        // or for shape 9 the distance from the viewer. The surface shapes do not use it.
        const float s = speedMin + static_cast<float>(Random12()) / 4096.0f * (speedMax - speedMin);
        // 6. Start offset by shape.
        qel::Vector3 d;
        qel::Vector3 surfaceNormal;
        bool placed = false;
        switch (e.shape) {
        case 0:
        case 7:
            d = RandomDirection(s);
            break;
        case 1:
            d = RandomDirection(s);
            // Folds the lower half of the sphere onto the upper, so the offset does not point
            // down.
            d.z = std::fabs(d.z);
            break;
        case 2:
        case 3:
        case 4:
        case 8: {
            // A circle of radius s in the XY, XZ or YZ plane for shapes 2, 3 and 4; shape 8 lays
            // it in the plane of the camera's first two axes. The table values are 4096ths.
            const int32_t angle = Random12();
            const float c = static_cast<float>(qel::CosTable(angle)) * s / 4096.0f;
            const float sn = static_cast<float>(qel::SinTable(angle)) * s / 4096.0f;
            if (e.shape == 2) d = qel::Vector3(c, sn, 0.0f);
            if (e.shape == 3) d = qel::Vector3(c, 0.0f, sn);
            if (e.shape == 4) d = qel::Vector3(0.0f, c, sn);
            if (e.shape == 8) {
                const qel::Vector3 x(camera.m[0][0], camera.m[0][1], camera.m[0][2]);
                const qel::Vector3 y(camera.m[1][0], camera.m[1][1], camera.m[1][2]);
                d = x * c + y * sn;
            }
            break;
        }
        case 9: {
            // A band in front of the viewer, placed by the viewer itself.
            const float yaw = FX_RandomRange(-1.0471976f, 1.0471976f);
            // Yaw and pitch are each within 60 degrees of the camera's third axis. The three
            // weights below have squares that sum to 1, so `along` keeps unit length and s is the
            // true distance.
            const float pitch = FX_RandomRange(-1.0471976f, 1.0471976f);
            const qel::Vector3 x(camera.m[0][0], camera.m[0][1], camera.m[0][2]);
            const qel::Vector3 y(camera.m[1][0], camera.m[1][1], camera.m[1][2]);
            const qel::Vector3 z(camera.m[2][0], camera.m[2][1], camera.m[2][2]);
            const qel::Vector3 along = x * (std::sin(yaw) * std::cos(pitch)) + y * std::sin(pitch) +
                                       z * (std::cos(yaw) * std::cos(pitch));
            p->position = viewer + along * s + e.offset;
            placed = true;
            break;
        }
        case 5:
        case 6: {
            // A point of the model's surface; a failed sample gives the
            // particle back.
            qel::Vector3 point;
            if (!FX_SampleModelSurface(source, SurfaceModel(e), e.particleFlags, point, surfaceNormal)) {
                ParticleSystem::ReleaseParticle(p, *system);
                // The break leaves only the switch; the null pointer is what makes the loop move
                // on. The failed try still uses up one of the count.
                p = nullptr;
                break;
            }
            p->position = point + e.offset;
            placed = true;
            break;
        }
        default:
            ParticleSystem::ReleaseParticle(p, *system);
            p = nullptr;
            break;
        }
        if (p == nullptr) continue;
        if (!placed) {
            // 7-8. Offset and position: in the attach segment's frame when
            // the particles follow one (never for type 1, which follows
            // segment A below).
            d = d + e.offset;
            // If no attachment record can be had, the particle is placed unattached instead of
            // being given up.
            const int16_t node = e.attachSegment != kEmitterSegmentNone && e.variant != 1
                                     ? Attachment(*system, e.attachCacheA, source, e.attachSegment)
                                     : kParticleNoAttachment;
            if (node != kParticleNoAttachment) {
                const qel::Matrix4& m = system->emitterNodes[node].current;
                p->attachment = node;
                p->flags |= kParticleAttached;
                // Shape 7 is placed along the segment in world space, then taken back through the
                // node's inverse for its local position. Other shapes go the opposite way: the
                // offset is local and the node's matrix gives the world position.
                if (e.shape == 7) {
                    p->position = positionA + d + frame.path * t;
                    qel::Matrix4 inverse;
                    qel::Matrix4Invert(inverse, m);
                    qel::Matrix4TransformPoint(p->localPosition, inverse, p->position);
                } else {
                    p->localPosition = d;
                    qel::Matrix4TransformPoint(p->position, m, d);
                }
            } else {
                // Only unattached offsets are turned by the orientation segment; attached ones get
                // their turn from the node's matrix.
                if (frame.hasOrientation) {
                    qel::Vector3 rotated;
                    qel::Matrix4TransformVector(rotated, frame.c, d);
                    d = rotated;
                }
                p->position = positionA + d + frame.path * t;
            }
            // Holds the start offset after any turning, not the particle's velocity, which is
            // worked out further down.
            if (chain) e.chainVelocity = d;
        }
        // 9. Wobble.
        if (e.wobble >= 1 && e.wobble <= 4) {
            const int32_t c = gGT.gameplayFrameCounter;
            static constexpr int32_t kBase[4] = {20, 10, 8, 4};
            static constexpr int32_t kSwing[4] = {40, 20, 15, 8};
            static constexpr int32_t kSpeed[4] = {64, 128, 128, 128};
            const int32_t k = e.wobble - 1;
            // Mode 1 moves the height between -20 and 60. The phase comes from the frame counter,
            // so particles of one frame shift alike. The local position of attached ones is
            // already fixed and does not include it.
            p->position.z += static_cast<float>(kBase[k] + kSwing[k] * qel::SinTable(kSpeed[k] * c) / 4096);
        }
        // 10. Velocity.
        qel::Vector3 acceleration = e.gravity;
        qel::Vector3 v = e.baseVelocity;
        // The start velocity has an order of precedence: the surface normal replaces the base
        // velocity, and a velocity target that is found replaces both.
        if ((e.shape == 5 || e.shape == 6) && (e.particleFlags & kEmitterSurfaceNormalVelocity))
            v = surfaceNormal * e.pullSpeed;
        if (e.velocityTarget != kEmitterSegmentNone) {
            qel::Matrix4 target;
            if (SegmentMatrix(e, source, e.velocityTarget, false, target)) {
                qel::Vector3 direction = Translation(target) - p->position;
                // With a range the pull is strongest near the target and ends at the range: 100
                // with distance 30 gives length 70, and beyond 100 gives none. Without a range the
                // raw distance is the strength, so it grows with distance.
                if (e.pullRange != 0.0f) {
                    const float distance = qel::Vector3Length(direction);
                    if (distance > 0.0f) direction = direction * (1.0f / distance);
                    direction = direction * std::max(0.0f, e.pullRange - distance);
                }
                if (e.particleFlags & kEmitterPullBendsGravity) acceleration = acceleration + direction * e.pullToGravity;
                v = direction * e.pullSpeed;
            }
        }
        if (e.particleFlags & kEmitterVelocitySpread) {
            // The draw less 4095 runs from -4095 to 4096, so the spread reaches its full value
            // only on the positive side. It is added before the turn below and therefore turns
            // with the velocity.
            v.x += static_cast<float>(Random13() - 4095) / 4096.0f * e.velocitySpread.x;
            v.y += static_cast<float>(Random13() - 4095) / 4096.0f * e.velocitySpread.y;
            v.z += static_cast<float>(Random13() - 4095) / 4096.0f * e.velocitySpread.z;
        }
        if (e.velocitySegment != kEmitterSegmentNone) {
            qel::Matrix4 turn;
            const bool facing = e.velocitySegment == kEmitterSegmentFacing;
            if (facing) FX_FacingFrame(turn, p->position, camera);
            // If the segment is absent, the velocity stays unturned and the particle still spawns.
            if (facing || SegmentMatrix(e, source, e.velocitySegment, false, turn)) {
                qel::Vector3 rotated;
                qel::Matrix4TransformVector(rotated, turn, v);
                v = rotated;
            }
        }
        if ((e.emitFlags & kEmitInheritBodyVelocity) && source->rigidBody != nullptr) {
            // Added after the turn because it is taken at the particle's world position; turning
            // it along with the emitter's own velocity would bend the motion inherited from the
            // body.
            const qel::Vector3 body = static_cast<const Body*>(source->rigidBody)->GetPointVelocity(p->position);
            v.x += body.x * e.inheritFactor.x;
            v.y += body.y * e.inheritFactor.y;
            v.z += body.z * e.inheritFactor.z;
        }
        // Halves base, pull, spread and inherited parts together; the acceleration is handed on
        // unhalved.
        v = v * 0.5f;
        p->velocity = v;
        if (e.particleFlags & kEmitterVelocitySmoothing) {
            // Until smoothing has started there is no earlier velocity to blend with, so the
            // weight is 1. Later, with a blend of 0.25, a last velocity of 8 and a new one of 4
            // give 7. The speed limit applies only on this path.
            const float w = (e.emitFlags & kEmitSmoothingStarted) ? e.velocityBlend : 1.0f;
            e.emitFlags |= kEmitSmoothingStarted;
            qel::Vector3 blended = e.lastVelocity * (1.0f - w) + v * w;
            const float length = qel::Vector3Length(blended);
            if (e.maxSpeed > 0.0f && length > e.maxSpeed) blended = blended * (e.maxSpeed / length);
            p->velocity = blended;
        }
        p->acceleration = acceleration;
        // 11. Flags.
        if (e.id & 0x8000) p->emitterFlags |= kEmitterCinematicGroup;
        if (e.particleFlags & kEmitterPassed4000) p->emitterFlags |= 0x4000;
        if (e.particleFlags & kEmitterFloorCollision) p->flags |= kParticleFloor;
        if (e.emitFlags & kEmitFloor) p->emitterFlags |= kEmitterFloatsOnWater;
        if (e.emitFlags & kEmitPassed40) p->emitterFlags |= 0x800;
        if (e.emitFlags & kEmitPassed1000) p->emitterFlags |= kEmitterLightScaled;
        if (frame.needsFloor) {
            p->floorHeight = frame.floorHeight;
            p->water = frame.water;
        }
        // Has to follow the placement, since an action of kind 1 runs inside this call at the
        // particle's position.
        SetUpActions(*p, e, source);
        if (e.particleFlags & kEmitterCounts) {
            p->flags |= kParticleCounts;
            p->counter = 1;
            p->counterLimit = e.counterLimit;
        }
        // 12. Rotation and texture animation.
        if (e.spin != 0 || e.angleVariation != 0 || e.startAngle != 0) {
            const float half = static_cast<float>(e.angleVariation) / 2.0f;
            // Angles are 4096ths: start 1024 with variation 512 draws from 768 to 1280, so 0.1875
            // to 0.3125.
            p->orientation.x = (static_cast<float>(e.startAngle) + FX_RandomRange(-half, half)) / 4096.0f;
            const float spinHalf = static_cast<float>(e.spinVariation) / 2.0f;
            p->spin[2] = (static_cast<float>(e.spin) + FX_RandomRange(-spinHalf, spinHalf)) / 4096.0f;
            // Only the emitter's base spin sets the flag; a spin that comes from the variation
            // alone is stored without it.
            if (e.spin != 0) p->flags |= kParticleRotating;
        }
        p->frameId = static_cast<int16_t>(e.texture);
        if (e.particleFlags & kEmitterTextureAnimation) {
            const int32_t interval = std::max<int32_t>(e.frameInterval, 1);
            // With interval 3 the first, fourth and seventh particles are animated and the others
            // keep the plain texture. The counter lives in the emitter and runs on across updates.
            if (e.frameCounter++ % interval == 0) SetUpTextureAnimation(*p, e);
        }
        // 13. Type 1 follows segment A, scaled by the attach scale; with
        // the target flag a second attachment follows segment B.
        if (e.variant == 1) {
            const int16_t node = Attachment(*system, e.attachCacheA, source, e.segmentA);
            if (node != kParticleNoAttachment) {
                p->attachment = node;
                // The y field carries the attach scale here and is not a coordinate.
                p->localPosition.y = e.attachScale;
            }
        }
        if (e.particleFlags & kEmitterAttachToTarget) {
            const int16_t segB = e.segmentB == kEmitterSegmentNone ? e.segmentA : e.segmentB;
            p->secondAttachment = Attachment(*system, e.attachCacheB, source, segB);
        }
        // 15. Keys and life.
        ApplyKeys(*p, e, life, frame.fade, 0.0f, nullptr);
        if (models) MakeModelParticle(*p, e, source);
        // 14. Its list: a chain emitter keeps its own.
        if (chain) {
            // Pushed at the head, so the list runs from newest to oldest.
            p->nextInEffect = e.particleList;
            e.particleList = p;
        }
        // 16. Twin.
        if (FXEmitter* linked = e.linkedEmitter) {
            // If no second particle can be had, the first one simply goes without a twin.
            if (Particle* twin = system->NewParticle()) {
                // The copy overwrites the whole record, so the twin's own reference is saved and
                // put back; p finds its twin by it.
                const int32_t reference = twin->reference;
                *twin = *p;
                twin->reference = reference;
                twin->nextInEffect = nullptr;
                // What belongs to the first particle alone is taken off the copy: its actions, its
                // place in the emitter's list, its model drawable and its scene entity. Otherwise
                // two particles would claim the same ones.
                twin->flags &= ~(kParticleHasChildren | kParticleCarries);
                // Cleared first so that NameLightRig counts a use of the twin's own; the copied
                // index alone would be one the count does not know of.
                twin->rigIndex = kParticleNoRig;
                twin->modelDrawable = nullptr;
                twin->sceneEntity = nullptr;
                NameLightRig(*twin, e, *system);
                p->next = static_cast<int16_t>(reference);
                p->flags |= kParticleChained;
                const int32_t linkedLife = std::max<int32_t>(linked->life, 1);
                // Colours, life and size steps come from the linked emitter, while the start size
                // keeps the first particle's drawn ratio and the fade is shared.
                ApplyKeys(*twin, *linked, linkedLife, frame.fade, p->size, &e);
                if (models) MakeModelParticle(*twin, e, source);
                system->LinkNew(twin);
            }
        }
        // Reached only by particles that are fully set up; those given back in the switch have
        // already left the loop.
        system->LinkNew(p);
        last = p;
    }
    // 9. The last velocity, for smoothing.
    if (last != nullptr) e.lastVelocity = last->velocity;
    // 10.
    IdleStep(e, ticks);
}
