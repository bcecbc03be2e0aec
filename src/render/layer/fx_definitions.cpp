/*
 * Builds particle emitters from rows of effect tables that lie in an object's data or in a
 * timeline's. FX_ResolveTables finds the table together with the range of the data around it, and
 * FX_TableRow turns a kind and a row number into a pointer inside that range. EmitterFromRow then
 * copies the row, picks the target instance, creates the emitter and lets FillEmitter translate
 * the fields, some of which depend on values set earlier in the same function. The effect key
 * counter and the current timeline tables are shared by all callers; the tables change only
 * through FX_ScopedTimelineTables objects.
 */
#include "render/layer/fx_definitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/random.h"
#include "data/objects/object_tracker.h"
#include "data/res/section_span.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_message.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/particle_system.h"

namespace {

constexpr uint32_t kNoRowEffectsFlag = 0x80000;   // the instance's first flag word: no effects from rows
constexpr int32_t kQueryEffectTarget = 97;
// Key times and colour mix factors share this scale: 0 is the start, 4096 the end.
constexpr int32_t kKeyTime = 4096;

FxTableSource s_timelineTables;
uint16_t s_effectKey = 0;

const ObjectTrackerEntry* TrackerEntry(const void* object) { return static_cast<const ObjectTrackerEntry*>(object); }

// The object's data as a source without a table.
FxTableSource ObjectBytes(const void* object) {
    FxTableSource source;
    const ObjectTrackerEntry* e = TrackerEntry(object);
    if (e == nullptr || e->objectData == nullptr) return source;
    source.base = static_cast<const uint8_t*>(e->objectData);
    source.size = e->dataSize;
    return source;
}

// Model `slot` of the object's model list; null when the object has no such
// model or its list lies outside the object's data.
const ObjectModelHeader* ModelOfSlot(const void* object, uint8_t slot) {
    const FxTableSource data = ObjectBytes(object);
    const auto* def = reinterpret_cast<const ObjectDefinition*>(data.base);
    // The definition has to fit in the data before its model count can be read, and the count is
    // then used to test the whole list, not just the slot asked for.
    if (def == nullptr || !data.Holds(def, sizeof(ObjectDefinition)) || slot >= def->modelCount) return nullptr;
    const qel::Ref32<ObjectModelHeader>* list = def->models.Get();
    if (list == nullptr || !data.Holds(list, sizeof(*list) * static_cast<uint64_t>(def->modelCount))) return nullptr;
    return list[slot].Get();
}

// The distance between two rows of a kind, which FX_TableRow multiplies by the row number. An
// unknown kind gives 0, but RowTable has no table for it either.
uint32_t RowSize(FxRowKind kind) {
    switch (kind) {
    case kFxRowEmitter: return sizeof(FxEmitterRow);
    case kFxRowTrail: return kFxTrailRowSize;
    case kFxRowGlow: return kFxGlowRowSize;
    case kFxRowBeam: return kFxBeamRowSize;
    case kFxRowRing: return kFxRingRowSize;
    case kFxRowPulse: return kFxPulseRowSize;
    case kFxRowLight: return kFxLightRowSize;
    case kFxRowFade: return kFxFadeRowSize;
    case kFxRowSpread: return kFxSpreadRowSize;
    case kFxRowField: return kFxFieldRowSize;
    }
    return 0;
}

qel::Ref32<uint8_t> RowTable(const FxEffectTableBlock& t, FxRowKind kind) {
    switch (kind) {
    // This reference is rewrapped as one to bytes, so that all kinds return the same type.
    case kFxRowEmitter: return qel::Ref32<uint8_t>::FromOffset(t.emitters.Offset());
    case kFxRowTrail: return t.trails;
    case kFxRowGlow: return t.glows;
    case kFxRowBeam: return t.beams;
    case kFxRowRing: return t.rings;
    case kFxRowPulse: return t.pulses;
    case kFxRowLight: return t.lights;
    case kFxRowFade: return t.fades;
    case kFxRowSpread: return t.spreads;
    case kFxRowField: return t.fields;
    }
    return nullptr;
}

// One colour channel of a key between two coloured keys, by its time.
uint32_t MixColour(uint32_t a, uint32_t b, int32_t f) {
    uint32_t out = 0;
    // Treats the four bytes alike, alpha included, and in signed arithmetic so that a channel can
    // also fall. From 16 to 80 with f = 1024 gives 16 + 64 x 1024 / 4096 = 32.
    for (int32_t shift = 0; shift < 32; shift += 8) {
        const int32_t ca = static_cast<int32_t>((a >> shift) & 0xFFu);
        const int32_t cb = static_cast<int32_t>((b >> shift) & 0xFFu);
        out |= static_cast<uint32_t>(ca + (cb - ca) * f / kKeyTime) << shift;
    }
    return out;
}

// A negative size becomes exactly -1; plain truncation would turn -0.5 into 0, which is a real
// size. Sizes above 32767 are held there.
int16_t WholeSize(float size) { return size < 0.0f ? -1 : static_cast<int16_t>(std::min(size, 32767.0f)); }

// A full turn is 4096 units, so 90 degrees give 1024. Whole turns are not removed here, unlike in
// TurnsFromDegrees.
int16_t Angle(int16_t degrees) { return static_cast<int16_t>(static_cast<int32_t>(degrees) * 4096 / 360); }

uint8_t Byte255(float value) { return static_cast<uint8_t>(std::clamp(value * 255.0f, 0.0f, 255.0f)); }

// Squared in double and held at the largest 32-bit value, which limits from 65536 up reach. The
// sign of the limit is lost.
uint32_t Squared(float limit) {
    const double sq = static_cast<double>(limit) * limit;
    return static_cast<uint32_t>(std::min(sq, 4294967295.0));
}

// Keys 0 to 3 from the row: key 0 at time 0, the middle keys that exist, the
// last key at 4096; a key without a colour mixes its neighbours' colours.
void FillKeys(FXEmitter& e, const FxEmitterRow& row) {
    FxEmitterKey keys[4];
    int32_t n = 0;
    // The second key byte is stored times 16, so 1.5 becomes 24; the row's value has to stay below
    // 16 to fit the byte.
    keys[n++] = FxEmitterKey{row.key0Colour, WholeSize(row.key0Size), row.key0SizeVariation, 0,
                             {row.keyBytesA[0], static_cast<uint8_t>(row.keyBytesB[0] * 16.0f)}};
    const struct {
        uint32_t colour;
        float size;
        int16_t variation;
        int16_t pct;
    } middle[2] = {{row.key1Colour, row.key1Size, row.key1SizeVariation, row.key1Time},
                   {row.key2Colour, row.key2Size, row.key2SizeVariation, row.key2Time}};
    for (int32_t k = 0; k < 2; ++k) {
        // A middle key is left out only when it has neither a colour nor a size. With just one of
        // them it is kept, and a missing colour is mixed below.
        if (middle[k].colour == 0 && middle[k].size < 0.0f) continue;
        // Percent to key time: 25 gives 1024. The clamp keeps a middle key between the first and
        // the last.
        const int32_t time = std::clamp(middle[k].pct * kKeyTime / 100, 0, kKeyTime);
        keys[n++] = FxEmitterKey{middle[k].colour, WholeSize(middle[k].size), middle[k].variation,
                                 static_cast<uint16_t>(time),
                                 {row.keyBytesA[k + 1], static_cast<uint8_t>(row.keyBytesB[k + 1] * 16.0f)}};
    }
    // A last key without a size takes its size variation from key 0.
    const int16_t lastVariation = row.lastKeySize < 0.0f ? row.key0SizeVariation : row.lastKeySizeVariation;
    keys[n++] = FxEmitterKey{row.lastKeyColour, WholeSize(row.lastKeySize), lastVariation, kKeyTime,
                             {row.keyBytesA[3], static_cast<uint8_t>(row.keyBytesB[3] * 16.0f)}};
    // Colours of the keys without one, from the nearest coloured keys.
    uint32_t colours[4];
    // The mixed colours go to a separate array, so the searches below still see which keys had a
    // colour of their own. Written in place, a mixed colour would serve as the source for the next
    // uncoloured key.
    for (int32_t k = 0; k < n; ++k) colours[k] = keys[k].colour;
    for (int32_t k = 0; k < n; ++k) {
        if (keys[k].colour != 0) continue;
        int32_t before = -1, after = -1;
        for (int32_t j = k - 1; j >= 0 && before < 0; --j)
            if (keys[j].colour != 0) before = j;
        for (int32_t j = k + 1; j < n && after < 0; ++j)
            if (keys[j].colour != 0) after = j;
        if (before >= 0 && after >= 0) {
            const int32_t span = keys[after].time - keys[before].time;
            // The key's place between its coloured neighbours: at time 1024 between 0 and 4096 it
            // is a quarter of the way. A span of 0 or less, possible when the middle keys are out
            // of order, takes the earlier key's colour.
            const int32_t f = span > 0 ? (keys[k].time - keys[before].time) * kKeyTime / span : 0;
            colours[k] = MixColour(keys[before].colour, keys[after].colour, f);
        } else if (before >= 0 || after >= 0) {
            // With a coloured key on one side only, its colour is copied. If no key has a colour,
            // they all stay 0.
            colours[k] = keys[before >= 0 ? before : after].colour;
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        keys[k].colour = colours[k];
        e.keys[k] = keys[k];
    }
    // Between 2 and 4, as the first and last key are always there.
    e.keyCount = static_cast<uint8_t>(n);
}

// Degrees as 1/4096 turns; a whole turn or more keeps its remainder.
int16_t TurnsFromDegrees(float degrees) {
    if (!std::isfinite(degrees)) return 0;
    // std::fmod keeps the sign, so 450 degrees give 1024 and -450 give -1024.
    return static_cast<int16_t>(std::fmod(degrees, 360.0f) * 4096.0f / 360.0f);
}

// The spin values: degrees a tick, scaled by 1/50 by a nonzero axis mode.
int16_t SpinValue(float degrees, float mode) {
    // The division comes before whole turns are removed: 720 degrees with a nonzero mode become
    // 14.4 and give 163, while the other order would give 0.
    return TurnsFromDegrees(mode != 0.0f ? degrees / 50.0f : degrees);
}

// Where a segment of the source is now, for the start rate's distance scale.
qel::Vector3 SegmentPosition(Instance* source, int32_t segment) {
    // The fixed segment stands for the marked event position and is not a bone. Without a marked
    // position it falls through to the lookup at the end.
    if (segment == kEmitterSegmentFixed && INSTANCE_EventPositionMarked()) return INSTANCE_GetEventPosition();
    // A bone is read straight from the instance's matrices when it has them and the index is in
    // range; other segments, negative ones included, go through the lookup.
    if (segment >= 0 && source->boneMatrices != nullptr && segment < INSTANCE_GetBoneCount(source)) {
        const qel::Matrix4& m = source->boneMatrices[segment];
        return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    qel::Vector3 at;
    INSTANCE_GetBoneOrMarkerPosition(at, source, segment);
    return at;
}

// The row's frame list and sequence table, taken only while they lie inside
// the data the row came from: a frame list must hold the frames from the
// first frame on, and every sequence its own.
void FillTextureAnimation(FXEmitter& e, const FxEmitterRow& row, const FxTableSource& bytes) {
    e.frameCount = row.textureFrames;
    e.frameRateVariation = row.frameVariation;
    e.frameRate = row.textureAnim176[0];
    // An interval of 0 in the row is raised to 1.
    e.frameInterval = std::max<uint8_t>(row.textureAnim176[1], 1);
    e.frameFlags = row.textureAnim145[1];
    const uint32_t* frames = row.frameList.Get();
    // The list is indexed from its first frame, so first frame 3 with 5 frames needs 8 entries, or
    // 32 bytes.
    const uint64_t needed = (uint64_t{row.textureAnim145[0]} + row.textureFrames) * sizeof(uint32_t);
    e.frameList = frames != nullptr && bytes.Holds(frames, needed) ? frames : nullptr;
    // A frame list counts from its own first frame; without one the atlas's.
    if (e.frameList != nullptr) e.startFrame = row.textureAnim145[0];
    const FxFrameSequence* sequences = row.sequenceTable.Get();
    const uint8_t count = row.textureAnim176[2];
    if (sequences == nullptr || count == 0 || !bytes.Holds(sequences, uint64_t{count} * sizeof(FxFrameSequence)))
        return;
    // One sequence that does not fit rejects the whole table. The emitter's fields are set only
    // after the loop, so it does not get a partly checked table.
    for (uint8_t k = 0; k < count; ++k) {
        const FxFrameSequence& q = sequences[k];
        const uint32_t* list = q.frames.Get();
        if (list == nullptr || !bytes.Holds(list, (uint64_t{q.firstFrame} + q.frameCount) * sizeof(uint32_t))) return;
    }
    e.sequences = sequences;
    e.sequenceCount = count;
}

// The particle key by the row's key mode.
int32_t ParticleKey(uint8_t flagsD, Instance* owner) {
    // Mode 1 gives all emitters of one owner the same key, made on first use and kept in the
    // instance. Mode 2 gives key 0, and the other modes a new key for each emitter.
    switch ((flagsD >> 2) & 0x3) {
    case 1:
        if (owner == nullptr) return FX_NextEffectKey();
        if (owner->effectKey == 0) owner->effectKey = FX_NextEffectKey();
        return owner->effectKey;
    case 2: return 0;
    default: return FX_NextEffectKey();
    }
}

// The row's values as emitter state (steps 4 to 12).
void FillEmitter(FXEmitter& e, FxEmitterRow& row, const FxTableSource& bytes, const void* object,
                 Instance* instance, Instance* target, int32_t segmentA, int32_t countdown, int32_t segmentB,
                 int32_t remap, const Instance* other) {
    const ObjectTrackerEntry* entry = TrackerEntry(object);
    // 4.
    e.objectIndex = entry != nullptr ? entry->objectId : 0;
    // The key belongs to the target, which is another instance than the caller's when the row
    // redirects or an attach instance is given.
    e.particleKey = ParticleKey(row.flagsD, target);
    // 5.
    if (row.attachFlag & 0x1) {
        // The source is the instance the effect sits on, the owner the one that asked for it; the
        // marker bit goes to the owner.
        e.source = target;
        e.owner = instance;
        e.ownerSerial = instance->serial;
        instance->markerBits |= kInstanceMarkerEffects;
    }
    // 6.
    e.variant = row.type;
    if (row.type == 2) e.kind = FX_KIND_CHAIN_EMITTER;
    FillKeys(e, row);
    // 7. The ambient sample waits for the first spawn (and is retried
    // until it succeeds); shapes 5 and 6 find their model in the object's.
    e.effectData = object;
    e.ambientBlend = row.ambientBlend;
    e.ambientHeight = row.ambientHeight;
    e.ambientScale = row.ambientScale;
    if (row.ambientBlend != 0) e.particleFlags |= kEmitterAmbientPending;
    // 8.
    e.endCountdown = static_cast<int16_t>(countdown != 0 ? countdown : row.emitterLife);
    const uint8_t a = row.flagsA;
    if (a & 0x2) e.particleFlags |= kEmitterIgnoreSourceFade;
    if (a & 0x4) e.particleFlags |= kEmitterSpawnUnseen;
    if (a & 0x8) e.particleFlags |= 0x10000000u;
    if (a & 0x10) e.emitFlags |= kEmitFloor;
    if (a & 0x20) e.particleFlags |= kEmitterFloorCollision;
    // Sets what bits 0x10 and 0x20 set together.
    if (a & 0x40) {
        e.emitFlags |= kEmitFloor;
        e.particleFlags |= kEmitterFloorCollision;
    }
    if (a & 0x80) e.particleFlags |= kEmitterModelParticles;
    if (row.flagsB & 0x1) e.emitFlags |= 0x1;
    if (row.flagsB & 0x2) e.emitFlags |= 0x2000;
    e.fadeInCount = row.fadeIn;
    e.fadeOutCount = row.fadeOut;
    if (row.fadeIn != 0 || row.fadeOut != 0) e.particleFlags |= kEmitterAlphaFade;
    e.speedMax = static_cast<int16_t>(row.speedMax);
    e.speedMin = static_cast<int16_t>(row.speedMin);
    e.baseVelocity = qel::Vector3(row.baseVelocity[0], row.baseVelocity[1], row.baseVelocity[2]);
    e.velocitySpread = qel::Vector3(row.velocitySpread[0], row.velocitySpread[1], row.velocitySpread[2]);
    if (row.velocitySpread[0] != 0.0f || row.velocitySpread[1] != 0.0f || row.velocitySpread[2] != 0.0f)
        e.particleFlags |= kEmitterVelocitySpread;
    e.gravity = qel::Vector3(row.gravity[0] * 0.25f, row.gravity[1] * 0.25f, row.gravity[2] * 0.25f);
    e.wobble = row.wobble;
    e.life = row.particleLife;
    e.offset = qel::Vector3(row.offset[0], row.offset[1], row.offset[2]);
    // The chain and surface byte; a type 1 row of value 2 becomes shape 7 in
    // the loaded data, so the shape below reads 7.
    if (row.type == 2) {
        if (row.chainFlags == 1) e.particleFlags |= 0x10;
        if (row.chainFlags == 2) e.particleFlags |= 0x20;
    } else if (row.type == 1) {
        // This state is provisional: bit 0x10 of flagsE further down replaces it with 9.
        e.particleState = row.chainFlags == 1 ? 7 : row.chainFlags == 2 ? 10 : 2;
        if (row.chainFlags == 2) row.shape = 7;
    }
    if (row.shape == 5 || row.shape == 6) {
        if (row.chainFlags & 0x1) e.particleFlags |= 0x400;
        if (row.chainFlags & 0x2) e.particleFlags |= 0x800;
        if (row.chainFlags & 0x4) e.particleFlags |= 0x1000;
    }
    e.shape = row.shape;
    // Keeps only the low four bits, because the water mode is placed above them later: model 3
    // with water mode 2 gives 0x23.
    e.shapeModel = static_cast<uint8_t>(row.surfaceModel & 0x0F);
    e.particleKeyByte = row.keyByte;
    e.id = static_cast<uint16_t>(static_cast<int16_t>(row.effectId));
    // Shape 9 has fixed settings. They have to follow the general assignments above, and the
    // countdown of -1 also discards the caller's argument.
    if (row.shape == 9) {
        e.particleFlags |= kEmitterSpawnUnseen;
        e.endCountdown = -1;
        e.id = 1026;
        e.particleKeyByte = 63;
    }
    e.farLimitSq = Squared(row.farLimit);
    e.nearLimitSq = Squared(row.nearLimit);
    e.lifeVariation = row.type == 2 ? 0 : row.lifeVariation;
    // Has to come before the model lookup on the next line. The cleared slot is also written back
    // to the loaded row by EmitterFromRow.
    if (row.type == 2) row.modelSlot = 0;
    if (e.particleFlags & kEmitterModelParticles) e.model = ModelOfSlot(object, row.modelSlot);
    const uint8_t c = row.flagsC;
    if ((c & 0x3) == 1) e.particleFlags |= 0x1;
    if (c & 0x4) {
        e.particleFlags |= kEmitterVelocitySmoothing;
        e.maxSpeed = row.maxSpeed;
        e.velocityBlend = row.velocityBlend;
    }
    if (c & 0x8) e.particleFlags |= kEmitterRelativeSizes;
    if (c & 0x10) e.emitFlags |= 0x8;
    if (const uint8_t water = static_cast<uint8_t>((c >> 5) & 0x3)) {
        e.emitFlags |= kEmitWaterMode;
        e.shapeModel = static_cast<uint8_t>(e.shapeModel | (water << 4));
    }
    if (c & 0x80) e.emitFlags |= kEmitRateRamps | kEmitWeatherRate;
    if (row.flagsD & 0x1) e.emitFlags |= kEmitPassed1000;
    if (row.flagsD & 0x2) e.emitFlags |= kEmitWeatherAboveTerrain;
    // The distance unit counts only for shape 7, including rows that were turned into shape 7
    // above; for other shapes it is 0, whatever the row says.
    if (e.shape == 7) {
        e.distanceUnit = Byte255(row.distanceUnit);
        e.distanceFloor = static_cast<int8_t>(row.distanceFloor);
        if (e.distanceUnit != 0) e.emitFlags |= kEmitRateRamps;
    } else {
        e.distanceUnit = 0;
    }
    e.velocityTarget = row.velocityTarget;
    e.velocitySegment = row.velocitySegment;
    e.pullSpeed = row.pullSpeed;
    e.pullRange = row.pullRange;
    e.attachScale = row.attachScale;
    e.pullToGravity = row.pullToGravity / 100.0f;
    if (row.pullToGravity != 0.0f) e.particleFlags |= kEmitterPullBendsGravity;
    e.attachSegment = row.attachSegment;
    e.orientSegment = row.orientSegment;
    e.rampInTicks = row.rampInTicks;
    e.rampOutTicks = row.rampOutTicks;
    // A negative value is a reciprocal: -4 gives 1/4 and 4 gives 4, both then halved to 0.125 and
    // 2. A value of 0 gives 0.
    auto rampRate = [](int8_t n) { return (n < 0 ? 1.0f / static_cast<float>(-n) : static_cast<float>(n)) * 0.5f; };
    e.rampInRate = rampRate(row.rampInRate);
    e.rampOutRate = rampRate(row.rampOutRate);
    if (row.rampInTicks != 0 || row.rampOutTicks != 0 || row.rampInRate != 0 || row.rampOutRate != 0)
        e.emitFlags |= kEmitRateRamps;
    const uint8_t flagsE = row.flagsE;
    if (flagsE & 0x1) e.emitFlags |= kEmitPassed40;
    if (flagsE & 0x4) e.particleFlags |= 0x40000;
    if (flagsE & 0x10) {
        e.particleFlags |= 0x1000000;
        e.particleState = 9;
    }
    // This bit works the other way round: the particle flag is set when the row's bit is clear.
    if (!(flagsE & 0x20)) e.particleFlags |= 0x800000;
    if (flagsE & 0x40) e.particleFlags |= 0x200000;
    if (flagsE & 0x80) e.particleFlags |= 0x100000;
    e.counterLimit = row.counterLimit;
    if (row.counterLimit != 0) e.particleFlags |= kEmitterCounts;
    e.startAngle = Angle(row.startAngle);
    e.angleVariation = Angle(row.angleVariation);
    e.spin = SpinValue(row.spin[0], row.spin[2]);
    e.spinVariation = SpinValue(row.spin[1], row.spin[2]);
    e.modelBone = row.bone;
    for (int32_t k = 0; k < 3; ++k) e.modelRotation[k] = TurnsFromDegrees(row.modelRotation[k]);
    e.modelScales[0] = row.modelScales[0];
    e.modelScales[1] = row.modelScales[1];
    e.texture = row.texture;
    e.maxSegmentSpeed = row.maxSegmentSpeed;
    if (row.inheritFlag & 0x1) {
        e.inheritFactor = qel::Vector3(row.inheritFactor[0], row.inheritFactor[1], row.inheritFactor[2]);
        e.emitFlags |= kEmitInheritBodyVelocity;
    }
    e.useRegions = Byte255(row.regionWeight);
    e.actionAnimA = row.actionAnimA;
    e.actionAnimB = row.actionAnimB;
    e.actionWord = FX_PackActionWord(row.actions);
    if (row.actions & 0x7) e.emitFlags |= kEmitActionA;
    if (row.actions & 0x380) e.emitFlags |= kEmitActionB;
    if (row.actions & 0x10) e.emitFlags |= kEmitAlignActionA;
    if (row.actions & 0x800) e.emitFlags |= kEmitAlignActionB;
    e.actionDtpA = static_cast<int16_t>(row.actionDtpA);
    e.actionDtpB = static_cast<int16_t>(row.actionDtpB);
    if (row.flagsF & 0x1) e.emitFlags |= 0x4000;
    if (row.flagsF & 0x2) e.emitFlags |= 0x80000;
    // Bit 0x40 of flagsE cancels the ground probe even when the row asks for one.
    if (row.groundProbe != 0 && !(flagsE & 0x40)) e.emitFlags |= kEmitNeedsGroundProbe;
    // Added to the flags collected so far. The cast limits the row's value to the low 16 bits, so
    // it cannot touch the upper flags.
    e.particleFlags |= static_cast<uint16_t>(row.particleFlagBits);
    e.frameColumns = row.atlas[0];
    e.frameRows = row.atlas[1];
    e.frameCells = row.atlas[2];
    e.startFrame = row.atlas[3];
    // Has to follow the atlas values, since a usable frame list replaces the start frame just set.
    FillTextureAnimation(e, row, bytes);
    // 9.
    if (INSTANCE_EventPositionMarked()) {
        // A marked event position overrides the caller's segments as well as the row's.
        e.segmentA = kEmitterSegmentFixed;
        e.segmentB = kEmitterSegmentFixed;
    } else {
        // A segment argument of 0 means the row's own, so a caller cannot ask for segment 0 over a
        // different value in the row.
        int32_t a = segmentA != 0 ? segmentA : row.segmentA;
        int32_t b = segmentB != 0 ? segmentB : row.segmentB;
        // Only the low byte of remap counts. Negative segments are not mirrored.
        if (remap & 0xFF) {
            if (a >= 0) a = INSTANCE_MirrorSegment(target, a);
            if (b >= 0) b = INSTANCE_MirrorSegment(target, b);
        }
        e.segmentA = static_cast<int16_t>(a);
        e.segmentB = static_cast<int16_t>(b);
    }
    // 10. The light rig of (target, key), one use more.
    if (row.lightRigKey != 0)
        if (ParticleSystem* system = PeekParticleSystem())
            e.lightingRig = system->FindOrCreateLightRig(target, row.lightRigKey);
    // 11. Per half-tick; with no emitter life the burst count as it is.
    if (e.endCountdown == 0) {
        // A burst count is not a rate over time, so it is not halved.
        e.rate = row.rate;
    } else if (row.rate < 0.0f) {
        // A negative rate is the number of ticks per particle: -4 gives 0.125 per half-tick, one
        // particle in 8 half-ticks. A rate of 3 gives 1.5 below.
        e.rate = 0.5f / -row.rate;
    } else {
        e.rate = row.rate * 0.5f;
    }
    // Once, by how long the segment pair looks from the other instance.
    if (row.distanceRateMode != 0 && other != nullptr) {
        // The source is set only for attached rows, so the target stands in for the others.
        Instance* from = e.source != nullptr ? e.source : target;
        // Without a second segment both ends are the same point. The scale needs the segments, the
        // halved rate and the distance unit, so it has to come after all of them.
        const int32_t b = e.segmentB == kEmitterSegmentNone ? e.segmentA : e.segmentB;
        e.rate = FX_DistanceRateScale(e.rate, SegmentPosition(from, e.segmentA), SegmentPosition(from, b),
                                      other->position, static_cast<float>(e.distanceUnit) / 255.0f,
                                      e.distanceFloor);
    }
    // About half of the emitters with a rate below 1 start with a carry of 0.5. The random number
    // is drawn only after the other two tests pass, so reordering them would change the random
    // sequence for later callers.
    e.carry = row.type != 2 && e.rate < 1.0f && (qel::NextRandom15() & 0x1) ? 0.5f : 0.0f;
    // 12.
    if (INSTANCE_EventPositionMarked()) {
        const qel::Vector3& at = INSTANCE_GetEventPosition();
        e.fixedPosition = qel::Vector4(at.x, at.y, at.z, 1.0f);
        e.emitFlags |= kEmitFixedPositionValid;
    } else if (row.flagsB & 0x4) {
        qel::Vector3 at;
        // Looked up once, so the stored position does not follow the segment afterwards.
        INSTANCE_GetBoneOrMarkerPosition(at, e.source != nullptr ? e.source : target, e.segmentA);
        e.fixedPosition = qel::Vector4(at.x, at.y, at.z, 1.0f);
        e.emitFlags |= kEmitFixedPositionValid;
    }
}

// Returns null, without creating an emitter, when the instance is null, the row is negative,
// outside its table or not enabled while enabledOnly is set, or no target is found. The header
// bytes it changes in the row stay changed for later calls.
FXInstance* EmitterFromRow(Instance* instance, const void* object, const void* table, int32_t row, int32_t segmentA,
                           int32_t countdown, int32_t segmentB, Instance* attach, int32_t remap, int32_t enabledOnly,
                           const Instance* other, bool linked, int32_t depth) {
    if (instance == nullptr || row < 0) return nullptr;
    // 1.
    const FxTableSource source = FX_ResolveTables(object, table);
    // The const is cast away because two bytes are written back to the loaded data below.
    auto* bytes = const_cast<uint8_t*>(FX_TableRow(source, kFxRowEmitter, static_cast<uint32_t>(row)));
    if (bytes == nullptr) return nullptr;
    // The row is read and written in place (its shape and model bytes).
    FxEmitterRow fields;
    std::memcpy(&fields, bytes, sizeof fields);
    if (enabledOnly != 0 && !(fields.flagsA & kFxRowEnabled)) return nullptr;
    // 2.
    Instance* target = attach != nullptr ? attach : FX_RedirectTarget(instance, fields.target, false);
    if (target == nullptr) return nullptr;
    // 3.
    auto* e = static_cast<FXEmitter*>(FXInstance::CreateEmitter(target, 0));
    if (e == nullptr) return nullptr;
    FillEmitter(*e, fields, source, object, instance, target, segmentA, countdown, segmentB, remap, other);
    // Only these two bytes go back; other fields of the loaded row are not written. Repeating the
    // call on the changed row gives the same shape and slot.
    std::memcpy(bytes + offsetof(FxEmitterRow, shape), &fields.shape, 1);
    std::memcpy(bytes + offsetof(FxEmitterRow, modelSlot), &fields.modelSlot, 1);
    // 13. A linked row names at most one more emitter (a row linking back to
    // itself would never end).
    if (!linked) FXInstance::LinkActive(e);
    if ((fields.flagsE & 0x2) && depth == 0) {
        // The linked emitter is not put in the active list and is reached only through this
        // pointer, which is null if its row gives no emitter. A depth of 1 stops it from linking
        // further.
        e->linkedEmitter = static_cast<FXEmitter*>(EmitterFromRow(instance, object, table, fields.linkedRow, segmentA,
                                                                  countdown, segmentB, attach, remap, enabledOnly,
                                                                  other, true, depth + 1));
    }
    return e;
}

}  // namespace

bool FxTableSource::Holds(const void* p, uint64_t bytes) const {
    if (base == nullptr || p == nullptr) return false;
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto from = reinterpret_cast<uintptr_t>(base);
    if (at < from) return false;
    const uint64_t start = at - from;
    // Compared by subtraction, so a huge byte count cannot overflow a sum. With size 100 and start
    // 96, 4 bytes fit and 5 do not; 0 bytes fit even at the very end.
    return start <= size && bytes <= size - start;
}

// A given table is accepted only inside the object's data or, failing that, the current
// timeline's. Without one, the object's definition leads to its own table. The result keeps the
// base and size of the data, against which rows are tested later.
FxTableSource FX_ResolveTables(const void* object, const void* table) {
    if (table != nullptr) {
        for (FxTableSource source : {ObjectBytes(object), FX_ScopedTimelineTables::Current()}) {
            // Tests only the table block itself; the rows it refers to are tested in FX_TableRow.
            if (!source.Holds(table, sizeof(FxEffectTableBlock))) continue;
            source.table = static_cast<const FxEffectTableBlock*>(table);
            return source;
        }
        return FxTableSource{};
    }
    FxTableSource source = ObjectBytes(object);
    // Has to pass before the definition's block reference can be read.
    if (source.base == nullptr || source.size < sizeof(ObjectDefinition)) return FxTableSource{};
    const auto* def = reinterpret_cast<const ObjectDefinition*>(source.base);
    const ObjectDefinitionBlock* block = def->block.Get();
    if (block == nullptr || !source.Holds(block, sizeof(ObjectDefinitionBlock))) return FxTableSource{};
    const FxEffectTableBlock* tables = block->effects.Get();
    if (tables == nullptr || !source.Holds(tables, sizeof(FxEffectTableBlock))) return FxTableSource{};
    source.table = tables;
    return source;
}

const uint8_t* FX_TableRow(const FxTableSource& source, FxRowKind kind, uint32_t row) {
    if (source.table == nullptr) return nullptr;
    // Only emitter and field rows are tested against a count; for the other kinds the limit is the
    // end of the data.
    if (kind == kFxRowEmitter && row >= source.table->emitterCount) return nullptr;
    if (kind == kFxRowField && row >= source.table->fieldCount) return nullptr;
    const qel::Ref32<uint8_t> rows = RowTable(*source.table, kind);
    if (rows.IsNull()) return nullptr;
    const uint32_t size = RowSize(kind);
    const auto* first = static_cast<const uint8_t*>(qel::ArenaPointer(rows.Offset()));
    if (!source.Holds(first, 0)) return nullptr;
    // Multiplied in 64 bits, so a large row number cannot wrap round to a small offset.
    const uint64_t at = static_cast<uint64_t>(row) * size;
    if (!source.Holds(first, at + size)) return nullptr;
    return first + at;
}

Instance* FX_RedirectTarget(Instance* instance, uint8_t target, bool beam) {
    if (instance == nullptr) return nullptr;
    // The tests run in order: 0 or a blocked instance keeps the effect on the instance, then bit
    // 0x80 wins over the exact values, so 0x82 means links[0] and not the query. Values not
    // matched end at links[1]. The result can be null, which EmitterFromRow answers with no
    // emitter.
    if (target == 0 || (instance->flags & kNoRowEffectsFlag)) return instance;
    if (target & 0x80) return instance->links[0];
    if (target == 2) return reinterpret_cast<Instance*>(INSTANCE_Query(instance, kQueryEffectTarget));
    if (beam && target == 3) return instance->links[1] != nullptr ? instance->links[1]->links[2] : nullptr;
    return instance->links[1];
}

uint16_t FX_NextEffectKey() {
    // Wraps from 65535 to 1 and skips 0, which marks an instance without a key and is the shared
    // key of mode 2.
    s_effectKey = static_cast<uint16_t>(s_effectKey == 65535 ? 1 : s_effectKey + 1);
    return s_effectKey;
}

// Saves the previous tables and restores them on destruction, so scopes can nest but have to end
// in reverse order. The source refers to the timeline's data by pointer, so that data has to stay
// loaded for the whole scope.
FX_ScopedTimelineTables::FX_ScopedTimelineTables(const FxTableSource& source) : m_saved(s_timelineTables) {
    s_timelineTables = source;
}
FX_ScopedTimelineTables::~FX_ScopedTimelineTables() { s_timelineTables = m_saved; }
const FxTableSource& FX_ScopedTimelineTables::Current() { return s_timelineTables; }

FXInstance* FXInstance::CreateEmitterFromRow(Instance* instance, const void* object, const void* table, int32_t row,
                                             int32_t segmentA, int32_t countdown, int32_t segmentB, Instance* attach,
                                             int32_t remap, int32_t enabledOnly, const Instance* other) {
    // Starts as an unlinked row at depth 0, so the emitter enters the active list and may bring
    // one linked emitter.
    return EmitterFromRow(instance, object, table, row, segmentA, countdown, segmentB, attach, remap, enabledOnly,
                          other, false, 0);
}

const ObjectModelHeader* FX_ObjectModelOfSlot(const void* object, uint8_t slot) { return ModelOfSlot(object, slot); }
