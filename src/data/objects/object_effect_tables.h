// An object definition's effect tables: the effect instructions and the rows
// they create effects from.
// object_definition.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

namespace qel {
struct VectorFieldDef;
}

// ---- Effect tables ------------------------------------------------------------
// The rows an object's effect instructions create effects from, and those
// instructions. The block's counts bound only the instruction map, the
// emitter rows and the vector-field rows; the other tables are indexed without
// a bound, so a reader takes their row only while its bytes lie inside the
// data that holds the block (else the row is missing).

// One effect instruction (in event lists, effect values and timelines).
// Ops 50 and 52 read 32 bits at offset 4 (op 50 at 2 .. 5, see its reader);
// op 13 names its effect by a Ref32 at offset 4.
struct FxEffectInstruction {
    uint16_t op;                 // 0: 1 to 52
    uint16_t a1;                 // 2
    uint16_t a2;                 // 4
    uint16_t a3;                 // 6
    uint32_t a4;                 // 8: float or integer by op
    float a5;                    // 12
};
static_assert(sizeof(FxEffectInstruction) == 16);
static_assert(offsetof(FxEffectInstruction, a4) == 8 && offsetof(FxEffectInstruction, a5) == 12);

// An instruction-map entry (op 47): the key, the kind of table (0 emitter,
// 1 trail, 2 glow, 3 beam, 4 ring, 5 pulse, 6 light, 7 instance fade,
// 8 model spread; 255 none) and the row.
struct FxInstructionMapEntry {
    uint8_t key;
    uint8_t kind;
    uint8_t row;
    uint8_t spare;
};
static_assert(sizeof(FxInstructionMapEntry) == 4);
inline constexpr uint8_t kFxMapKindNone = 255;

// Row sizes of the tables whose rows other kinds read.
inline constexpr uint32_t kFxTrailRowSize = 44;
inline constexpr uint32_t kFxGlowRowSize = 88;
inline constexpr uint32_t kFxBeamRowSize = 184;
inline constexpr uint32_t kFxRingRowSize = 100;
inline constexpr uint32_t kFxPulseRowSize = 40;
inline constexpr uint32_t kFxLightRowSize = 36;
inline constexpr uint32_t kFxFadeRowSize = 12;
inline constexpr uint32_t kFxSpreadRowSize = 60;
inline constexpr uint32_t kFxFieldRowSize = 16;

// A spread row (model spreads): a change that creeps over the owner's model
// from vertex to vertex, with two point buffers left behind.
struct FxSpreadRow {
    uint8_t decrement;           // 0: level taken off per half-tick
    uint8_t startValue;          // 1: the start vertex's value; also an active triangle's threshold
    int8_t pointsPerPass;        // 2: positive: points per triangle; negative n: a 1 in 4096 / -n chance
    uint8_t frontPoints;         // 3: bit 0: points along the change front
    uint32_t textures[2];        // 4: point buffers A and B (0: default effect frames 0 and 5)
    uint32_t drawWords[2];       // 12
    uint8_t tint[3];             // 20: given to the owner
    uint8_t pad23;
    int16_t sizes[2];            // 24
    int16_t driftA[3];           // 28
    int16_t fadeA;               // 34: fade step 255 / fade (not 0)
    int16_t driftB[3];           // 36
    int16_t fadeB;               // 42
    uint8_t blendCodes[2];       // 44
    int16_t trianglesPerFrame;   // 46: 0 = the model's default
    int16_t startVertex;         // 48: -127 random, -n nearest to marker n, else first of segment n
    uint8_t pad50;
    uint8_t spreadType;          // 51
    uint8_t effectId;            // 52
    uint8_t endBits[4];          // 53: model-part bits + 1 set at the end; 255 none
    uint8_t pad57[3];
};
static_assert(sizeof(FxSpreadRow) == kFxSpreadRowSize);
static_assert(offsetof(FxSpreadRow, textures) == 4 && offsetof(FxSpreadRow, drawWords) == 12);
static_assert(offsetof(FxSpreadRow, tint) == 20 && offsetof(FxSpreadRow, sizes) == 24);
static_assert(offsetof(FxSpreadRow, driftA) == 28 && offsetof(FxSpreadRow, fadeA) == 34);
static_assert(offsetof(FxSpreadRow, driftB) == 36 && offsetof(FxSpreadRow, fadeB) == 42);
static_assert(offsetof(FxSpreadRow, blendCodes) == 44 && offsetof(FxSpreadRow, trianglesPerFrame) == 46);
static_assert(offsetof(FxSpreadRow, startVertex) == 48 && offsetof(FxSpreadRow, spreadType) == 51);
static_assert(offsetof(FxSpreadRow, effectId) == 52 && offsetof(FxSpreadRow, endBits) == 53);

// A light row: a dynamic light on the instance, or a light effect that sits
// where a ray from a segment meets the world.
struct FxLightRow {
    uint8_t type;                // 0: 0 a ray along the segment, 1 a ray from segment to second segment
    uint8_t optionsHigh;         // 1: bits 8-15 of the dynamic light's options
    int16_t rayLength;           // 2: type 0; 0 with type 0: a plain light, no effect
    int8_t priority;             // 4
    uint8_t optionsLow;          // 5: bits 0-7 of the options; a plain light's bits 1, 2, 0 set mask A bits 8, 4, 1
    int16_t segment;             // 6: the ray's start (-127 the instance position)
    int16_t secondSegment;       // 8: type 1's ray end
    uint8_t nearColour[3];       // 10: red, green, blue
    uint8_t narrowMask;          // 13: bit 0 the ray meets only the narrow collision mask
    uint8_t farColour[3];        // 14
    uint8_t flags;               // 17: kFxRowEnabled
    uint16_t nearRadius;         // 18
    uint16_t farRadius;          // 20
    int16_t life;                // 22: ticks, -1 endless
    int16_t fadeIn;              // 24: ticks
    int16_t fadeOut;             // 26: ticks
    int8_t effectId;             // 28
    uint8_t reserved29[3];
    uint32_t lightItemId;        // 32: the light item, 0 the default light
};
static_assert(sizeof(FxLightRow) == kFxLightRowSize);
static_assert(offsetof(FxLightRow, segment) == 6 && offsetof(FxLightRow, nearColour) == 10);
static_assert(offsetof(FxLightRow, farColour) == 14 && offsetof(FxLightRow, nearRadius) == 18);
static_assert(offsetof(FxLightRow, life) == 22 && offsetof(FxLightRow, effectId) == 28);
static_assert(offsetof(FxLightRow, lightItemId) == 32);

// A vector-field row: a timed region of the vector-field set around the owner.
struct FxFieldRow {
    uint32_t reserved0[2];
    qel::Ref32<qel::VectorFieldDef> region;   // 8: 0 refused
    qel::Ref32<uint8_t> settings;        // 12: the 16-bit word at 28 is the duration in ticks
};
static_assert(sizeof(FxFieldRow) == kFxFieldRowSize);
static_assert(offsetof(FxFieldRow, region) == 8 && offsetof(FxFieldRow, settings) == 12);
inline constexpr uint32_t kFxFieldDurationAt = 28;

// A glow row: a camera-facing sprite on a bone or marker of the instance, or
// streaks between anchors. Its lists lie in the same data and carry their own
// counts: colours {int32 count, count x uint32 (red lowest, alpha highest)},
// textures {int32 count, count x uint32 texture id}.
struct FxGlowRow {
    uint8_t flags;               // 0: kFxRowEnabled, kFxGlow... below
    int8_t creationMode;         // 1: <= 1 one anchor, 2 a streak, 3 or more streaks over that many anchors
    int16_t anchor;              // 2: bone, -key of a marker, -126 the event point
    int16_t secondAnchor;        // 4
    uint16_t pad6;
    qel::Ref32<uint8_t> colours; // 8: 0 = one grey colour
    int8_t effectId;             // 12
    int8_t target;               // 13: 0 the instance; negative link slot 1; 2 query 97; other link slot 2
    int8_t startFrameRange;      // 14: animated textures start on a random frame below it
    int8_t periodJitter;         // 15: the colour period varies by up to this either way
    int16_t colourPeriod;        // 16: ticks per list colour
    int16_t facingRange;         // 18: degrees
    uint16_t width;              // 20
    uint16_t height;             // 22
    int16_t targetWidth;         // 24: the width at the end of the life (negative: no growth)
    int16_t targetHeight;        // 26
    int32_t life;                // 28: ticks, 0 or less endless
    uint16_t fadeIn;             // 32: ticks
    int16_t fadeOut;             // 34: ticks
    int16_t depthBias;           // 36
    uint8_t facingTest;          // 38: 0 none, 4 towards the point, +-1..3 along an anchor axis
    uint8_t pad39;
    int16_t facingFrom;          // 40
    int16_t facingTo;            // 42
    float spinStart;             // 44: degrees
    float spinStartRange;        // 48
    float spinSpeed;             // 52: degrees per tick
    float spinSpeedRange;        // 56
    uint8_t frameTicks;          // 60: half-ticks per texture frame, 0 a random list entry
    uint8_t viewCondition;       // 61: 1 only under water, 2 only above
    uint16_t pad62;
    uint32_t texture;            // 64: texture id, 0 the default glow texture
    qel::Ref32<uint8_t> textures;   // 68: 0 = none
    int16_t offset[3];           // 72: from the anchor, in its space
    uint16_t fadeFar;            // 78
    uint16_t fadeNear;           // 80
    uint8_t reserved82[6];
};
static_assert(sizeof(FxGlowRow) == kFxGlowRowSize);
static_assert(offsetof(FxGlowRow, colours) == 8 && offsetof(FxGlowRow, colourPeriod) == 16);
static_assert(offsetof(FxGlowRow, life) == 28 && offsetof(FxGlowRow, facingFrom) == 40);
static_assert(offsetof(FxGlowRow, spinStart) == 44 && offsetof(FxGlowRow, frameTicks) == 60);
static_assert(offsetof(FxGlowRow, texture) == 64 && offsetof(FxGlowRow, offset) == 72);
static_assert(offsetof(FxGlowRow, fadeFar) == 78 && offsetof(FxGlowRow, fadeNear) == 80);
// FxGlowRow::flags besides kFxRowEnabled.
inline constexpr uint8_t kFxGlowAgeFade = 0x02;
inline constexpr uint8_t kFxGlowNoDepth = 0x04;
inline constexpr uint8_t kFxGlowScreenTilt = 0x08;
inline constexpr uint8_t kFxGlowRandomPhase = 0x10;
inline constexpr uint8_t kFxGlowFixed = 0x20;
inline constexpr uint8_t kFxGlowBlendMask = 0xC0;     // 0x40: the second blend

// A beam row: a ribbon between two anchors of its owner (or of the instance
// its end object names), in segments with waves and jitter. Lists are
// {int32 count, count x uint32 texture id} inside the object's data; the
// default composite textures are texture ids (0 none).
struct FxBeamRow {
    uint8_t colourMode;          // 0: 2 -> 1, 3 -> 2, else 0
    int8_t target;               // 1: as glow rows; 3 link slot 3 of link slot 2
    int16_t life;                // 2: ticks, 0 no beam
    int16_t phase;               // 4: degrees, -1 random
    uint16_t pad6;
    float phaseSpeed;            // 8: degrees per tick
    float endPull;               // 12
    int16_t startOffset[3];      // 16
    int16_t startAnchor;         // 22
    int16_t endOffset[3];        // 24
    uint16_t orientAnchor;       // 30: 0xFF81 none
    int16_t endAnchor;           // 32
    int16_t segments;            // 34
    int16_t outerStartWidth;     // 36
    int16_t innerStartWidth;     // 38
    int16_t waveAmplitude;       // 40
    int16_t jitterAmplitude;     // 42
    uint32_t colours[4];         // 44: inner start, inner end, outer start, outer end
    float scroll[4];             // 60: inner u, inner v, outer u, outer v
    uint8_t flags;               // 76: kFxBeam... below
    int8_t effectId;             // 77
    int8_t pieces;               // 78
    uint8_t pad79;
    uint16_t orientAnchor2;      // 80
    int16_t outerEndWidth;       // 82
    int16_t innerEndWidth;       // 84
    uint16_t fadeIn;             // 86
    uint16_t fadeOut;            // 88
    uint16_t endObjectId;        // 90
    uint8_t pad92;
    int8_t distortion;           // 93
    uint16_t spare94;            // 94: carried, not read
    uint8_t edgeFlags;           // 96
    uint8_t blend;               // 97: low nibble draw options, bit 4 no depth test
    uint16_t pad98;
    uint32_t innerTexture;       // 100: 0 the default beam texture
    uint32_t outerTexture;       // 104
    uint16_t startRadius;        // 108
    uint16_t endRadius;          // 110
    uint32_t innerComposite;     // 112
    uint32_t outerComposite;     // 116
    // 120: inner first, last, middle composite; outer first, last, middle
    // composite; then the same six plain lists.
    qel::Ref32<uint8_t> lists[12];
    uint16_t travelStart;        // 168
    int16_t travelLength;        // 170
    uint8_t globalFade;          // 172: bit 0
    uint8_t pad173[3];
    float angleLimit;            // 176: degrees
    uint8_t reserved180[4];
};
static_assert(sizeof(FxBeamRow) == kFxBeamRowSize);
static_assert(offsetof(FxBeamRow, phaseSpeed) == 8 && offsetof(FxBeamRow, startOffset) == 16);
static_assert(offsetof(FxBeamRow, endAnchor) == 32 && offsetof(FxBeamRow, colours) == 44);
static_assert(offsetof(FxBeamRow, flags) == 76 && offsetof(FxBeamRow, orientAnchor2) == 80);
static_assert(offsetof(FxBeamRow, distortion) == 93 && offsetof(FxBeamRow, innerTexture) == 100);
static_assert(offsetof(FxBeamRow, lists) == 120 && offsetof(FxBeamRow, travelStart) == 168);
static_assert(offsetof(FxBeamRow, angleLimit) == 176);
// FxBeamRow::flags.
inline constexpr uint8_t kFxBeamFreeze = 0x02;
inline constexpr uint8_t kFxBeamAngleFade = 0x04;
inline constexpr uint8_t kFxBeamRandomSeed = 0x08;
inline constexpr uint8_t kFxBeamAlways = 0x10;
inline constexpr uint8_t kFxBeamOuterFollows = 0x20;
inline constexpr uint8_t kFxBeamBlendMask = 0xC0;     // 0x40: the second blend

// A ring row: a flat band of 32 segments around a point of the owner.
struct FxRingRow {
    uint8_t pad0;
    int8_t target;               // 1
    int16_t life;                // 2: updates, -99 endless (no end-radius test)
    int16_t offset[3];           // 4: from the segment, in its frame
    uint8_t depth;               // 10: bit 0 keeps the depth
    uint8_t pad11;
    int16_t orientSegment;       // 12: -127 its own rotation, -126 segment 0
    int16_t segment;             // 14: bone, -126 the event point, -key a marker
    uint16_t startRadius;        // 16
    uint16_t middleOffset;       // 18
    uint16_t outerOffset;        // 20
    uint16_t endRadius;          // 22
    uint16_t firstKey;           // 24
    uint16_t secondKey;          // 26
    uint8_t drawMode;            // 28: 1 -> 2, 4 -> 3, 5 -> 4, else 1
    uint8_t viewCondition;       // 29: low nibble, 1 only under water, 2 only above
    uint16_t radiusSpeed;        // 30: units per tick
    float radiusAccel;           // 32
    uint16_t heights[3];         // 36: inner, middle, outer
    int8_t distortion;           // 42
    uint8_t fixed;               // 43: bit 0
    uint32_t colours[3];         // 44: base, second (0 none), third
    uint8_t flags;               // 56: kFxRowEnabled, bit 1 faces the camera
    int8_t effectId;             // 57
    uint8_t distortionAxes;      // 58: 1 u only, 2 v only, else both
    uint8_t pad59;
    float textureRepeat;         // 60
    float scaleX;                // 64
    float scaleY;                // 68
    uint32_t texture;            // 72: 0 none
    int16_t offsetVelocity[3];   // 76: units per tick
    int16_t middleRate;          // 82
    float rotationSpeed[3];      // 84: / 360 radians per tick
    int16_t outerRate;           // 96
    uint16_t drawDistance;       // 98: 0 none
};
static_assert(sizeof(FxRingRow) == kFxRingRowSize);
static_assert(offsetof(FxRingRow, radiusAccel) == 32 && offsetof(FxRingRow, colours) == 44);
static_assert(offsetof(FxRingRow, textureRepeat) == 60 && offsetof(FxRingRow, offsetVelocity) == 76);
static_assert(offsetof(FxRingRow, rotationSpeed) == 84 && offsetof(FxRingRow, drawDistance) == 98);
inline constexpr uint8_t kFxRingFacing = 0x02;   // FxRingRow::flags

// A pulse row: a timed screen tint, or a screen overlay and a weighted light
// set, faded in, held and faded out.
struct FxPulseRow {
    uint8_t pad0;
    uint8_t flags;               // 1: kFxRowEnabled
    int16_t fadeIn;              // 2: ticks
    uint32_t colour;             // 4: red lowest, alpha highest
    uint8_t pad8;
    int8_t effectId;             // 9
    int16_t fadeOut;             // 10: ticks
    int16_t hold;                // 12: ticks, -1 until finished
    int16_t lightWeight;         // 14: / 128
    uint16_t fadeRadius;         // 16: 0 none
    int16_t cameraFraction;      // 18: / 4096
    uint32_t lightSetId;         // 20: a loaded data id, 0 none
    float screenRadius;          // 24: 0 none
    uint32_t overlayTexture;     // 28: 0 none
    uint8_t overlayBlend;        // 32: bit 0
    uint8_t reserved33[7];
};
static_assert(sizeof(FxPulseRow) == kFxPulseRowSize);
static_assert(offsetof(FxPulseRow, colour) == 4 && offsetof(FxPulseRow, lightSetId) == 20);
static_assert(offsetof(FxPulseRow, overlayTexture) == 28);

// One texture-animation sequence of an emitter row's sequence table: its
// frame ids (frames [firstFrame, firstFrame + frameCount) are played), the
// ticks a frame and bit 0 of flags: play once (else loop).
struct FxFrameSequence {
    qel::Ref32<uint32_t> frames;   // 0: low 16 bits of an entry a frame id
    uint8_t frameCount;            // 4
    uint8_t ticksPerFrame;         // 5
    uint8_t firstFrame;            // 6
    uint8_t flags;                 // 7
};
static_assert(sizeof(FxFrameSequence) == 8 && offsetof(FxFrameSequence, frameCount) == 4);

// An emitter row: what FXInstance::CreateEmitterFromRow makes an emitter
// from. Floats 32-bit, integers little-endian; pct = percent of the
// particle's life. The texture word (272) is an id. Texture animation: 112
// the frame count of the frame list (276), 113 the frame-rate variation,
// 145 the first frame, 146 bit 0 play once and bit 1 blend frames, 176 the
// ticks a frame, 177 the frame interval (every n-th particle is set up, 0 as
// 1), 178 the count of the sequence table (280); the other texture fields
// are not read.
struct FxEmitterRow {
    float key0Size;              // 0
    uint8_t flagsA;              // 4: kFxRowEnabled ...
    uint8_t flagsB;              // 5
    uint8_t type;                // 6: 2 makes a chain emitter
    uint8_t fadeIn;              // 7
    uint8_t fadeOut;             // 8
    uint8_t pad9;
    int16_t segmentA;            // 10
    int16_t segmentB;            // 12
    uint16_t pad14;
    float speedMax;              // 16
    float baseVelocity[3];       // 20
    float velocitySpread[3];     // 32
    float gravity[3];            // 44: per tick squared
    uint32_t key0Colour;         // 56
    uint32_t lastKeyColour;      // 60
    uint8_t modelSlot;           // 64
    uint8_t target;              // 65: target redirection
    uint8_t wobble;              // 66
    uint8_t pad67;
    int16_t emitterLife;         // 68: ticks; -1 endless, 0 burst
    int16_t particleLife;        // 70: ticks
    float rate;                  // 72: particles per tick; negative n: one every n ticks
    float offset[3];             // 76
    uint8_t chainFlags;          // 88
    uint8_t attachFlag;          // 89
    int16_t rotationStart[2];    // 90
    uint16_t pad94;
    float rotationWeights[2];    // 96
    uint8_t shape;               // 104
    uint8_t surfaceModel;        // 105
    uint16_t pad106;
    float speedMin;              // 108
    uint8_t textureFrames;       // 112
    uint8_t frameVariation;      // 113
    int8_t effectId;             // 114
    uint8_t pad115;
    float farLimit;              // 116
    float nearLimit;             // 120
    uint8_t lifeVariation;       // 124
    uint8_t pad125[3];
    float lastKeySize;           // 128: negative keeps the size before
    int16_t lastKeySizeVariation;  // 132
    int16_t key0SizeVariation;   // 134
    uint8_t flagsC;              // 136
    uint8_t flagsD;              // 137
    uint16_t pad138;
    float distanceUnit;          // 140
    uint8_t distanceFloor;       // 144
    uint8_t textureAnim145[2];   // 145
    uint8_t pad147;
    int16_t velocityTarget;      // 148
    int16_t velocitySegment;     // 150
    float pullSpeed;             // 152
    float pullToGravity;         // 156
    float pullRange;             // 160
    float attachScale;           // 164
    int16_t attachSegment;       // 168
    int16_t orientSegment;       // 170
    uint8_t rampInTicks;         // 172
    uint8_t rampOutTicks;        // 173
    int8_t rampInRate;           // 174
    int8_t rampOutRate;          // 175
    uint8_t textureAnim176[3];   // 176
    uint8_t flagsE;              // 179
    uint32_t pad180;
    uint32_t key1Colour;         // 184
    float key1Size;              // 188
    int16_t key1SizeVariation;   // 192
    uint16_t pad194;
    uint32_t key2Colour;         // 196
    float key2Size;              // 200
    int16_t key2SizeVariation;   // 204
    int16_t key1Time;            // 206: pct
    int16_t key2Time;            // 208: pct
    uint16_t pad210;
    float modelRotation[3];      // 212: degrees
    float keyBytesB[4];          // 224
    uint8_t bone;                // 240
    uint8_t counterLimit;        // 241
    uint8_t keyByte;             // 242
    uint8_t linkedRow;           // 243
    int16_t startAngle;          // 244: degrees
    int16_t angleVariation;      // 246: degrees
    float spin[6];               // 248
    uint32_t texture;            // 272
    qel::Ref32<uint32_t> frameList;             // 276: [textureFrames] frame ids
    qel::Ref32<FxFrameSequence> sequenceTable;  // 280: [textureAnim176[2]]
    uint8_t keyBytesA[4];        // 284
    float maxSegmentSpeed;       // 288
    float maxSpeed;              // 292
    float velocityBlend;         // 296
    uint8_t inheritFlag;         // 300
    uint8_t pad301[3];
    float inheritFactor[3];      // 304
    float regionWeight;          // 316
    float modelScales[2];        // 320
    uint8_t actionAnimA;         // 328
    uint8_t actionAnimB;         // 329
    uint16_t actions;            // 330
    uint8_t flagsF;              // 332
    uint8_t pad333[3];
    uint16_t actionDtpA;         // 336
    uint16_t pad338;
    uint16_t actionDtpB;         // 340
    uint16_t pad342;
    float ambientHeight;         // 344
    float ambientScale;          // 348
    uint8_t ambientBlend;        // 352
    uint8_t groundProbe;         // 353
    int16_t particleFlagBits;    // 354
    int16_t textureSettings[2];  // 356
    int16_t distanceRateMode;    // 360
    uint16_t pad362;
    uint32_t textureLists[2];    // 364
    int32_t lightRigKey;         // 372
    uint8_t atlas[4];            // 376: columns, rows, frame count, start frame
    uint32_t pad380;
};
static_assert(sizeof(FxEmitterRow) == 384);
static_assert(offsetof(FxEmitterRow, segmentA) == 10 && offsetof(FxEmitterRow, speedMax) == 16);
static_assert(offsetof(FxEmitterRow, key0Colour) == 56 && offsetof(FxEmitterRow, modelSlot) == 64);
static_assert(offsetof(FxEmitterRow, emitterLife) == 68 && offsetof(FxEmitterRow, rate) == 72);
static_assert(offsetof(FxEmitterRow, chainFlags) == 88 && offsetof(FxEmitterRow, rotationWeights) == 96);
static_assert(offsetof(FxEmitterRow, shape) == 104 && offsetof(FxEmitterRow, speedMin) == 108);
static_assert(offsetof(FxEmitterRow, effectId) == 114 && offsetof(FxEmitterRow, lifeVariation) == 124);
static_assert(offsetof(FxEmitterRow, lastKeySize) == 128 && offsetof(FxEmitterRow, flagsC) == 136);
static_assert(offsetof(FxEmitterRow, distanceUnit) == 140 && offsetof(FxEmitterRow, velocityTarget) == 148);
static_assert(offsetof(FxEmitterRow, pullSpeed) == 152 && offsetof(FxEmitterRow, attachSegment) == 168);
static_assert(offsetof(FxEmitterRow, rampInTicks) == 172 && offsetof(FxEmitterRow, flagsE) == 179);
static_assert(offsetof(FxEmitterRow, key1Colour) == 184 && offsetof(FxEmitterRow, key2Colour) == 196);
static_assert(offsetof(FxEmitterRow, key1Time) == 206 && offsetof(FxEmitterRow, modelRotation) == 212);
static_assert(offsetof(FxEmitterRow, keyBytesB) == 224 && offsetof(FxEmitterRow, bone) == 240);
static_assert(offsetof(FxEmitterRow, startAngle) == 244 && offsetof(FxEmitterRow, spin) == 248);
static_assert(offsetof(FxEmitterRow, texture) == 272 && offsetof(FxEmitterRow, keyBytesA) == 284);
static_assert(offsetof(FxEmitterRow, maxSegmentSpeed) == 288 && offsetof(FxEmitterRow, inheritFlag) == 300);
static_assert(offsetof(FxEmitterRow, inheritFactor) == 304 && offsetof(FxEmitterRow, regionWeight) == 316);
static_assert(offsetof(FxEmitterRow, actionAnimA) == 328 && offsetof(FxEmitterRow, actions) == 330);
static_assert(offsetof(FxEmitterRow, flagsF) == 332 && offsetof(FxEmitterRow, actionDtpA) == 336);
static_assert(offsetof(FxEmitterRow, actionDtpB) == 340 && offsetof(FxEmitterRow, ambientHeight) == 344);
static_assert(offsetof(FxEmitterRow, ambientBlend) == 352 && offsetof(FxEmitterRow, particleFlagBits) == 354);
static_assert(offsetof(FxEmitterRow, distanceRateMode) == 360 && offsetof(FxEmitterRow, textureLists) == 364);
static_assert(offsetof(FxEmitterRow, lightRigKey) == 372 && offsetof(FxEmitterRow, atlas) == 376);
inline constexpr uint8_t kFxRowEnabled = 0x1;   // flagsA bit 0

// The effect-table block.
struct FxEffectTableBlock {
    uint32_t reserved0;                              // 0
    uint16_t mapCount;                               // 4
    uint16_t pad6;
    qel::Ref32<FxInstructionMapEntry> map;           // 8: [mapCount]
    uint16_t emitterCount;                           // 12
    uint16_t pad14;
    qel::Ref32<FxEmitterRow> emitters;               // 16: [emitterCount]
    uint32_t reserved20;
    qel::Ref32<uint8_t> trails;                      // 24: kFxTrailRowSize each
    uint32_t reserved28;
    qel::Ref32<uint8_t> glows;                       // 32: kFxGlowRowSize each
    uint32_t reserved36;
    qel::Ref32<uint8_t> beams;                       // 40: kFxBeamRowSize each
    uint32_t reserved44;
    qel::Ref32<uint8_t> rings;                       // 48: kFxRingRowSize each
    uint32_t reserved52;
    qel::Ref32<uint8_t> pulses;                      // 56: kFxPulseRowSize each
    uint32_t reserved60;
    qel::Ref32<uint8_t> lights;                      // 64: kFxLightRowSize each
    uint32_t reserved68;
    qel::Ref32<uint8_t> fades;                       // 72: kFxFadeRowSize each
    uint32_t reserved76[3];
    qel::Ref32<uint8_t> spreads;                     // 88: kFxSpreadRowSize each
    uint16_t fieldCount;                             // 92
    uint16_t pad94;
    qel::Ref32<uint8_t> fields;                      // 96: [fieldCount] x kFxFieldRowSize
};
static_assert(sizeof(FxEffectTableBlock) == 100);
static_assert(offsetof(FxEffectTableBlock, map) == 8 && offsetof(FxEffectTableBlock, emitters) == 16);
static_assert(offsetof(FxEffectTableBlock, trails) == 24 && offsetof(FxEffectTableBlock, glows) == 32);
static_assert(offsetof(FxEffectTableBlock, beams) == 40 && offsetof(FxEffectTableBlock, rings) == 48);
static_assert(offsetof(FxEffectTableBlock, pulses) == 56 && offsetof(FxEffectTableBlock, lights) == 64);
static_assert(offsetof(FxEffectTableBlock, fades) == 72 && offsetof(FxEffectTableBlock, spreads) == 88);
static_assert(offsetof(FxEffectTableBlock, fieldCount) == 92 && offsetof(FxEffectTableBlock, fields) == 96);

// A loaded effect definition (a data-table item): its own effect tables (0:
// the owner object's) and its timeline's events, in the object event-list
// format ended by kObjectEventEnd (0: none). Both lie inside the item.
struct FxEffectDefinition {
    qel::Ref32<FxEffectTableBlock> table;            // 0
    qel::Ref32<uint16_t> events;                     // 4
};
static_assert(sizeof(FxEffectDefinition) == 8);

// A trail row: a ribbon of quad particles left behind by two segments of the
// instance (bit 15 of a segment: a marker, number = the negated value).
struct FxTrailRow {
    int8_t effectId;             // 0
    uint8_t flags;               // 1: kFxRowEnabled; value >> 6 (64 or more) the quads' blend mode
    uint8_t reserved2[2];
    uint32_t frameWord;          // 4: the quads' texture-frame word
    int16_t segmentA;            // 8
    int16_t segmentB;            // 10
    uint8_t type;                // 12: 1 a chain through every segment from A to B, else two points
    uint8_t target;              // 13: the redirection byte
    int16_t life;                // 14: ticks (-1 endless, 0 refused)
    int16_t particleLife;        // 16: ticks of each quad (0 refused)
    uint16_t alpha;              // 18: the tail's start alpha at half scale
    uint32_t colourA;            // 20
    uint32_t colourB;            // 24
    int8_t subdivisions;         // 28: at most this many quads a frame along the curve
    uint8_t reserved29[3];
    uint32_t texture;            // 32: 0 the default effect texture
    uint8_t spare;               // 36: kept with the trail
    uint8_t fadeIn;              // 37: ticks
    uint8_t fadeOut;             // 38: ticks
    uint8_t reserved39[5];
};
static_assert(sizeof(FxTrailRow) == kFxTrailRowSize);
static_assert(offsetof(FxTrailRow, frameWord) == 4 && offsetof(FxTrailRow, segmentA) == 8);
static_assert(offsetof(FxTrailRow, type) == 12 && offsetof(FxTrailRow, life) == 14);
static_assert(offsetof(FxTrailRow, alpha) == 18 && offsetof(FxTrailRow, colourA) == 20);
static_assert(offsetof(FxTrailRow, subdivisions) == 28 && offsetof(FxTrailRow, texture) == 32);
static_assert(offsetof(FxTrailRow, spare) == 36 && offsetof(FxTrailRow, fadeOut) == 38);
