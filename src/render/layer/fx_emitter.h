// Emitters: the effect instances that start particles. An emitter sits on its
// owner and emits from one or two segments of a source instance (the owner
// when none is given), from a fixed world position or around the viewer; each
// effect pass its update decides how many particles to start, starts them in
// the particle system with position, velocity, life, colour and size keys, and
// counts its own life down. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"
#include "data/objects/object_definition.h"
#include "render/layer/fx_instance.h"

struct Instance;
class ParticleSystem;

// FXEmitter::emitFlags.
constexpr uint32_t kEmitFloor = 0x2;                 // particles collide with the floor
constexpr uint32_t kEmitFixedPositionValid = 0x4;
constexpr uint32_t kEmitActionA = 0x10;              // run particle action A at spawn
constexpr uint32_t kEmitActionB = 0x20;
constexpr uint32_t kEmitPassed40 = 0x40;             // handed to the particles
constexpr uint32_t kEmitSmoothingStarted = 0x100;
constexpr uint32_t kEmitInheritBodyVelocity = 0x200;
constexpr uint32_t kEmitWeatherRate = 0x400;
constexpr uint32_t kEmitWeatherAboveTerrain = 0x800;
constexpr uint32_t kEmitPassed1000 = 0x1000;
constexpr uint32_t kEmitAlignActionA = 0x8000;
constexpr uint32_t kEmitAlignActionB = 0x10000;
constexpr uint32_t kEmitDrawableVisibility = 0x20000;
constexpr uint32_t kEmitWaterMode = 0x40000;
constexpr uint32_t kEmitRateRamps = 0x100000;
constexpr uint32_t kEmitNeedsGroundProbe = 0x200000;

// FXEmitter::particleFlags.
constexpr uint32_t kEmitterAmbientPending = 0x8;
constexpr uint32_t kEmitterSpawnUnseen = 0x80;
constexpr uint32_t kEmitterTextureAnimation = 0x200;
constexpr uint32_t kEmitterSurfaceNormalVelocity = 0x800 | 0x1000;
constexpr uint32_t kEmitterFloorCollision = 0x2000;
constexpr uint32_t kEmitterPassed4000 = 0x4000;
constexpr uint32_t kEmitterIgnoreSourceFade = 0x8000;
constexpr uint32_t kEmitterAttachToTarget = 0x10000;
constexpr uint32_t kEmitterAlphaFade = 0x20000;
constexpr uint32_t kEmitterModelParticles = 0x80000;
constexpr uint32_t kEmitterCounts = 0x400000;
constexpr uint32_t kEmitterVelocitySpread = 0x4000000;
constexpr uint32_t kEmitterPullBendsGravity = 0x8000000;
constexpr uint32_t kEmitterRelativeSizes = 0x40000000;
constexpr uint32_t kEmitterVelocitySmoothing = 0x80000000u;

// Segment values with a meaning of their own.
constexpr int16_t kEmitterSegmentNone = -127;        // B: same as A; others: none
constexpr int16_t kEmitterSegmentFixed = -126;       // fixedPosition
constexpr int16_t kEmitterSegmentFacing = -125;      // velocitySegment: a frame facing the viewer

// One colour key: colour (bytes B, G, R, A from the lowest, as the particles
// keep it), size (-1 keeps the previous one) and its variation, and its time
// (0 birth, 4096 death).
struct FxEmitterKey {
    uint32_t colour = 0xFFFFFFFFu;
    int16_t size = -1;
    int16_t sizeVariation = 0;
    uint16_t time = 0;
    uint8_t bytes[2] = {0, 0};
};

// The emitter record: the common header, then the emitter's own fields (its
// fade-out length is the header's fadeOutCount; its particles of a chain
// emitter are the header's particleList).
struct FXEmitter : FXInstance {
    Instance* source = nullptr;        // null: the owner
    uint32_t emitFlags = 0;            // kEmit...
    uint32_t particleFlags = 0;        // kEmitter...
    uint32_t farLimitSq = 0;           // 0 none
    uint32_t nearLimitSq = 0;          // 0 none
    float rate = 0.0f;                 // per half-tick; with countdown 0 the burst size
    float carry = 0.0f;
    uint8_t shape = 0;                 // 0-9
    uint8_t shapeModel = 0;            // low 4 bits model slot, high 4 bits water mode
    uint16_t age = 0;                  // ticks
    uint8_t rampInTicks = 0;
    uint8_t rampOutTicks = 0;
    uint8_t distanceUnit = 0;
    int8_t distanceFloor = 0;
    float rampInRate = 0.0f;
    float rampOutRate = 0.0f;
    int16_t velocitySegment = kEmitterSegmentNone;
    uint8_t particleState = 0;         // 0 gives 1
    uint8_t ambientBlend = 0;
    float ambientHeight = 0.0f;
    float ambientScale = 1.0f;
    uint32_t texture = 0;
    int32_t particleKey = 0;
    qel::Vector4 fixedPosition;
    FXEmitter* linkedEmitter = nullptr;   // its settings give every particle a twin
    qel::Vector3 lastVelocity;
    float maxSpeed = 0.0f;
    float velocityBlend = 1.0f;
    int16_t life = 0;                  // particle life in ticks
    uint8_t lifeVariation = 0;
    uint8_t particleKeyByte = 0;
    int16_t speedMax = 0;
    int16_t speedMin = 0;
    const void* effectData = nullptr;
    const void* model = nullptr;
    qel::Vector3 baseVelocity;
    qel::Vector3 gravity;
    qel::Vector3 velocitySpread;
    qel::Vector3 inheritFactor;
    qel::Vector3 offset;
    uint8_t wobble = 0;                // 0 none, 1-4
    uint8_t counterLimit = 0;
    float maxSegmentSpeed = 0.0f;
    qel::Vector3 chainVelocity;
    float pullToGravity = 0.0f;
    uint32_t firstColour = 0;
    int16_t segmentA = 0;
    int16_t segmentB = kEmitterSegmentNone;
    int16_t attachSegment = kEmitterSegmentNone;
    int16_t orientSegment = kEmitterSegmentNone;
    float pullSpeed = 0.0f;
    float pullRange = 0.0f;
    float attachScale = 1.0f;
    int16_t spin = 0;
    // Texture animation (particleFlags 0x200): every frameInterval-th particle
    // gets the frame set-up.
    uint8_t frameCount = 0;
    uint8_t frameRate = 0;
    uint8_t frameColumns = 0;
    uint8_t frameRows = 0;
    uint8_t frameCells = 0;
    uint8_t startFrame = 0;
    uint8_t frameInterval = 1;
    uint8_t frameCounter = 0;
    const uint32_t* frameList = nullptr;
    uint8_t fadeInCount = 0;
    uint8_t keyCount = 2;              // 2-4
    int16_t velocityTarget = kEmitterSegmentNone;
    int16_t actionDtpA = 0;
    int16_t actionDtpB = 0;
    uint16_t actionWord = 0;
    uint8_t actionAnimA = 0;
    uint8_t actionAnimB = 0;
    int16_t startAngle = 0;            // 1/4096 turn
    int16_t angleVariation = 0;
    int16_t spinVariation = 0;
    FxEmitterKey keys[4];
    int16_t attachCacheA = 0x7fff;
    int16_t attachCacheB = 0x7fff;
    int16_t objectIndex = 0;
    uint8_t useRegions = 0;
    uint8_t lightingRig = 255;         // its ParticleLightRig, 255 none
    qel::InstanceHandle floorHandle;   // the surface instance found last (empty: none)
    float floorHeight = 0.0f;          // the source's ground probe
    float texCoordStart = 0.0f;        // chain emitters: the ribbon's first v (-1..1)
    // Model particles: the bone they hang on, their start rotation (1/4096
    // turn about x, y, z) and their two scales, kept for when they are made.
    uint8_t modelBone = 0;
    int16_t modelRotation[3] = {0, 0, 0};
    float modelScales[2] = {0.0f, 0.0f};
    // Texture animation by sequences: the row's sequence records (null: the
    // emitter's own frame settings serve), their count and the frame-rate
    // variation (plus or minus, ticks a frame).
    const FxFrameSequence* sequences = nullptr;
    uint8_t sequenceCount = 0;
    uint8_t frameRateVariation = 0;
    uint8_t frameFlags = 0;            // bit 0 play once, bit 1 blend frames
};

// The emitter pool: 224 records, a last-in first-out free list and the count
// in use. Heap records made when it is empty never count.
struct FXEmitterPool {
    static constexpr int32_t kCount = 224;
    FXEmitter records[kCount];
    FXEmitter* freeList = nullptr;
    int32_t inUse = 0;

    FXEmitterPool();
    // Every header cleared, the records chained in array order.
    void Reset();
    bool Contains(const FXInstance* record) const;
};
FXEmitterPool& GetEmitterPool();

// The second weather effect's strength in percent for weather-driven rates, or
// -1 while it is off; installed by the weather (null: off).
extern int32_t (*gFxSecondWeatherStrength)();

// The emitter update (kinds 1 and 0x87), as the effect pass calls it.
void FX_UpdateEmitter(FXInstance* effect, ParticleSystem* system, Instance* player);
// The rate of a segment pair by how long it looks from the viewer: the part of
// a-b across the line of sight over `unit` (0: full length) scales the rate
// from the floor value (a negative floor f means 1/-f) up to the full rate.
float FX_DistanceRateScale(float rate, const qel::Vector3& a, const qel::Vector3& b, const qel::Vector3& viewer,
                           float unit, int8_t floorValue);
// The emitter's action word from a row's: the row keeps kind A in bits 0-2,
// loop A 3, align A 4, hold A 5-6, kind B 7-9, loop B 10, align B 11, hold B
// 12-13; the emitter kind A in 0-2, kind B 3-5, hold A 6-7, hold B 8-9, loop
// A 10 and loop B 11 (the align bits go to its emit flags).
inline uint16_t FX_PackActionWord(uint16_t row) {
    const uint32_t w = row;
    return static_cast<uint16_t>((w & 0x7) | ((w >> 7) & 0x7) << 3 | ((w >> 5) & 0x3) << 6 | ((w >> 12) & 0x3) << 8 |
                                 ((w >> 3) & 0x1) << 10 | ((w >> 10) & 0x1) << 11);
}
// The random value in [a, b] the emitters draw (a + r / 32767 x (b - a), r
// the shared generator's next 15 bits).
float FX_RandomRange(float a, float b);
