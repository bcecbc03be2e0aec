// The level record's intros: the overrides blocks, the intro record with its
// cues and dependencies, spline key frames, generator settings and the intro
// flag bytes.
// level_record.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// The payload of an intro's overrides block of kinds 12 and 16 (the block is a
// 32-bit kind followed by the payload). Kind 16 ignores the part mask.
struct IntroOverridePayload {
    float value1;                // 0: replaces the instance's value1 when not 0
    float value2;                // 4
    uint8_t modelIndex;          // 8: selects that model when not 0 and in range
    uint8_t reserved9[35];
    qel::Ref32<uint32_t> partMask;   // 44: the part mask word; 0 = none
};
static_assert(sizeof(IntroOverridePayload) == 48);
static_assert(offsetof(IntroOverridePayload, partMask) == 44);

struct IntroOverrides {
    int32_t kind;
    IntroOverridePayload payload;
};
static_assert(offsetof(IntroOverrides, payload) == 4);

// The overrides payload of kind 11, a water volume's: the generic model part,
// then the volume's settings. Level 0 keeps the level the box gives, a
// negative one makes the volume push instead of float.
inline constexpr int32_t kIntroOverrideWater = 11;
struct IntroWaterRecord {
    float value1;                // 0: as IntroOverridePayload
    float value2;                // 4
    uint8_t modelIndex;          // 8
    uint8_t reserved9;
    int16_t priority;            // 10: the volume a player stands in is the highest
    uint8_t reserved12[2];
    uint16_t setting14;          // 14
    float tieBreak;              // 16: the last tie-break between equal volumes
    uint8_t reserved20[24];
    uint32_t callbackKey;        // 44: the render callback's key; 0 none
    float level;                 // 48: the initial level above the bottom
    int16_t markerA;             // 52
    int16_t markerB;             // 54
    float currentStrength;       // 56
    float currentRadius;         // 60
    int16_t waveHeight;          // 64
    int16_t wavePeriod;          // 66
    float waveLength;            // 68
    int16_t linkedSurface;       // 72: intro id of the surface instance
    uint16_t flags;              // 74
    uint8_t reserved76[28];
    float waveAmplitude;         // 104
    float waveRows[16];          // 108: wave numbers x and y (interleaved), weights, speeds
    float surfaceSettings[3];    // 172: the ripple surface's settings
};
static_assert(sizeof(IntroWaterRecord) == 184);
static_assert(offsetof(IntroWaterRecord, callbackKey) == 44 && offsetof(IntroWaterRecord, level) == 48 &&
              offsetof(IntroWaterRecord, flags) == 74 && offsetof(IntroWaterRecord, waveAmplitude) == 104 &&
              offsetof(IntroWaterRecord, surfaceSettings) == 172);

// The overrides block of kind 17, an uber object's: the generic part of the
// payload (value1, value2 and the model byte, as IntroOverridePayload lays
// them out), then in place of the part mask the command rows the composite
// runs at birth. The record's data area follows the list reference.
inline constexpr int32_t kIntroOverrideCommandRows = 17;
struct IntroCommandRows {
    int32_t kind;                  // 0: kIntroOverrideCommandRows
    uint8_t generic[44];           // 4: read as an IntroOverridePayload's first 44 bytes
    uint32_t rowCount;             // 48
    qel::Ref32<int32_t> rows;      // 52: rowCount row numbers
};
static_assert(sizeof(IntroCommandRows) == 56);
static_assert(offsetof(IntroCommandRows, rowCount) == 4 + offsetof(IntroOverridePayload, partMask));

// The overrides payload of kind 19, a trigger's shape (18 is a monitor
// screen's, whose handler makes the instance a monitor): kind 1 a box of the
// half-extents, 2 a sphere of the radius (planes use the x and z half-extents
// as their rectangle); gate 1 makes a volume a gate (every player inside).
// The word at 44 stands where the generic payload keeps its part mask and is
// always 0, so the intro check reads the block as any other.
inline constexpr int32_t kIntroOverrideTriggerShape = 19;
struct IntroTriggerShape {
    uint8_t kind;                // 0
    uint8_t gate;                // 1
    uint8_t reserved2[2];
    float halfExtents[3];        // 4
    float radius;                // 16
    uint8_t reserved20[24];
    uint32_t zero44;             // 44
};
static_assert(sizeof(IntroTriggerShape) == sizeof(IntroOverridePayload));
static_assert(offsetof(IntroTriggerShape, radius) == 16 && offsetof(IntroTriggerShape, zero44) == 44);

// A placed object of the level (an intro); 160 bytes. Only the members the
// streaming and introduction code read are named; the rest is kept as read.
struct LevelIntro {
    float rotation[4];           // 0: Euler angles x, y, z (radians), fourth word kept
    float position[4];           // 16: moved by the base offset at load and by relocations
    float position2[4];          // 32: the second position vector, moved with it
    uint8_t reserved48[16];
    float miniScale[4];          // 64: the scale of a mini instance (flags113 0x10)
    uint16_t objectId;           // 80: the object to instance; 0 = none
    uint16_t nameNumber;         // 82
    qel::Ref32<char> name;       // 84: NUL-terminated intro name
    int32_t uniqueId;            // 88: the intro's unique id
    uint8_t reserved92[4];
    uint16_t initialAnim;        // 96: 0xFFFF = none
    uint8_t options;             // 98: spline flags; bit 0x10 waits while a level is loading
    uint8_t reserved99;
    uint32_t splineMode;         // 100: low 4 bits
    qel::Ref32<void> spline;     // 104: spline data; 0 = none
    uint16_t splineClipStart;    // 108
    int16_t splineFrame;         // 110
    uint8_t flags112;            // 112: kIntro112* bits
    uint8_t flags113;            // 113: kIntro113* bits
    uint8_t state;               // 114: kIntroState* bits
    uint8_t options2;            // 115: kIntro115* bits
    uint8_t reserved116[4];
    float scale[3];              // 120: used with kIntro113Scale
    uint8_t reserved132[4];
    qel::Ref32<IntroOverrides> overrides;   // 136: 0 = none
    uint32_t scriptId;           // 140: intro script type id; 0 = none
    int32_t dependencyCount;     // 144: intros this one waits for
    qel::Ref32<struct LevelIntroDependency> dependencies;   // 148: dependencyCount entries
    uint32_t cueCount;           // 152: entries of the intro's cue table
    qel::Ref32<struct LevelIntroCueEntry> cues;   // 156: cueCount entries; 0 = none
};
static_assert(sizeof(LevelIntro) == 160);
static_assert(offsetof(LevelIntro, miniScale) == 64);
static_assert(offsetof(LevelIntro, position) == 16);
static_assert(offsetof(LevelIntro, position2) == 32);
static_assert(offsetof(LevelIntro, objectId) == 80);
static_assert(offsetof(LevelIntro, name) == 84);
static_assert(offsetof(LevelIntro, uniqueId) == 88);
static_assert(offsetof(LevelIntro, initialAnim) == 96);
static_assert(offsetof(LevelIntro, options) == 98);
static_assert(offsetof(LevelIntro, spline) == 104);
static_assert(offsetof(LevelIntro, flags112) == 112);
static_assert(offsetof(LevelIntro, state) == 114);
static_assert(offsetof(LevelIntro, scale) == 120);
static_assert(offsetof(LevelIntro, overrides) == 136);
static_assert(offsetof(LevelIntro, scriptId) == 140);
static_assert(offsetof(LevelIntro, options2) == 115);
static_assert(offsetof(LevelIntro, dependencyCount) == 144);
static_assert(offsetof(LevelIntro, dependencies) == 148);
static_assert(offsetof(LevelIntro, cueCount) == 152 && offsetof(LevelIntro, cues) == 156);

// A cue of an intro: a bark (the script flag clear) of the bark data entry
// `id`, or a call of the instance script's cue function with `argument` and
// the cue in milliseconds. The two delays are in seconds: the speaker's own
// wait before the bark may come again and the wait shared by all speakers.
struct LevelIntroCue {
    uint32_t id;                 // 0
    uint32_t word;               // 4
    float delay;                 // 8
    float sharedDelay;           // 12
    uint32_t scriptFlag;         // 16
    int16_t argument;            // 20
    uint8_t reserved22[2];
};
static_assert(sizeof(LevelIntroCue) == 24);
static_assert(offsetof(LevelIntroCue, scriptFlag) == 16 && offsetof(LevelIntroCue, argument) == 20);

// An entry of an intro's cue table: the name its players ask for ("death",
// "getup", "attack", "melee", "foolhardy", ...; NUL-padded, the name may
// fill all 16 bytes) and the cue.
inline constexpr uint32_t kLevelIntroCueNameBytes = 16;
struct LevelIntroCueEntry {
    char name[kLevelIntroCueNameBytes];   // 0
    LevelIntroCue cue;                    // 16
};
static_assert(sizeof(LevelIntroCueEntry) == 40 && offsetof(LevelIntroCueEntry, cue) == 16);

// One intro an intro waits for: the unique id of that intro at 8.
struct LevelIntroDependency {
    uint8_t reserved0[8];
    int32_t uniqueId;
};
static_assert(sizeof(LevelIntroDependency) == 12);

// ---- Spline key frames (LevelIntro::spline) --------------------------------
// An intro's spline data: the current orientation and up to three curve sets
// (translation, rotation, scale), each keeping its current time in the block.
// Times are in frames (1.0 = one 30th of a second); a set of n keys has n
// frames, and its time runs from 0 to n: past the last key's time a set keeps
// the last key's value. All fields little-endian; the sets and their keys lie
// in the unit's data (INSTANCE_CheckSplineData).

// One key of a curve set, 32 bytes. Rotation keys hold a quaternion
// {x, y, z, w}; translation and scale keys a vector {x, y, z} with the fourth
// word kept. Between key k and k + 1 the set interpolates with
// f = (t - time) x inverseDuration: spherical for rotations, linear otherwise.
struct LevelSplineKey {
    float value[4];              // 0
    float time;                  // 16: the key's time in frames
    uint8_t reserved20[8];       // 20: kept as read
    float inverseDuration;       // 28: 1 / (next key's time - time); 0 on the last key
};
static_assert(sizeof(LevelSplineKey) == 32);
static_assert(offsetof(LevelSplineKey, time) == 16);
static_assert(offsetof(LevelSplineKey, inverseDuration) == 28);

// A curve set's header; its keyCount keys follow at offset 16.
inline constexpr uint8_t kSplineModeOnce = 1;
inline constexpr uint8_t kSplineModeLoop = 2;
inline constexpr uint8_t kSplineModeRepeat = 4;
inline constexpr uint8_t kSplineModeMask = 7;
// Bit 3 of the mode byte: a path-key set joins its keys by Bezier segments
// (else Hermite).
inline constexpr uint8_t kSplineModeBezier = 0x8;
// Values of the key-form byte.
inline constexpr uint8_t kSplineFormLinear = 0;   // LevelSplineKey, joined linearly (slerp for rotations)
inline constexpr uint8_t kSplineFormPath = 1;     // LevelPathKey, cubic segments
struct LevelSplineCurve {
    uint16_t keyCount;           // 0: the frame count; 0 = a set without keys
    uint8_t mode;                // 2: low three bits kSplineMode*, kSplineModeBezier
    uint8_t form;                // 3: kSplineForm*; other values read as linear
    float length;                // 4: the set's time span; 0 (or not finite) = the key count
    uint8_t reserved8[8];        // 8: kept as read
};
static_assert(sizeof(LevelSplineCurve) == 16);
static_assert(offsetof(LevelSplineCurve, form) == 3 && offsetof(LevelSplineCurve, length) == 4);

// One key of a path-key set, 48 bytes: the segment from this key to the next
// starts at `time` and lasts 1 / inverseLength. Hermite segments read `a` as
// the tangent leaving this key and `b` as the tangent arriving at the next
// (both per unit of the segment parameter); Bezier segments read them as the
// two inner control points.
struct LevelPathKey {
    float position[3];           // 0
    float time;                  // 12
    float a[3];                  // 16
    float inverseLength;         // 28: 0 on the last key
    float b[3];                  // 32
    uint32_t reserved44;         // 44: kept as read
};
static_assert(sizeof(LevelPathKey) == 48);
static_assert(offsetof(LevelPathKey, time) == 12 && offsetof(LevelPathKey, inverseLength) == 28 &&
              offsetof(LevelPathKey, b) == 32);
inline const LevelPathKey* LevelPathKeys(const LevelSplineCurve* curve) {
    return reinterpret_cast<const LevelPathKey*>(reinterpret_cast<const uint8_t*>(curve) + sizeof(LevelSplineCurve));
}
inline bool LevelSplineIsPath(const LevelSplineCurve* curve) {
    return curve != nullptr && curve->form == kSplineFormPath;
}
// The bytes of a curve set with its keys.
inline uint32_t LevelSplineCurveBytes(const LevelSplineCurve* curve) {
    const uint32_t key = LevelSplineIsPath(curve) ? sizeof(LevelPathKey) : 32u;
    return curve != nullptr ? 16u + key * curve->keyCount : 0u;
}
inline LevelSplineKey* LevelSplineKeys(LevelSplineCurve* curve) {
    return reinterpret_cast<LevelSplineKey*>(reinterpret_cast<uint8_t*>(curve) + sizeof(LevelSplineCurve));
}
inline const LevelSplineKey* LevelSplineKeys(const LevelSplineCurve* curve) {
    return reinterpret_cast<const LevelSplineKey*>(reinterpret_cast<const uint8_t*>(curve) + sizeof(LevelSplineCurve));
}

// The current time of one curve set and the key whose interval holds it.
struct LevelSplineTime {
    float time;
    uint32_t key;
};
static_assert(sizeof(LevelSplineTime) == 8);

inline constexpr int32_t kSplineTranslation = 0;
inline constexpr int32_t kSplineRotation = 1;
inline constexpr int32_t kSplineScale = 2;
struct LevelSplineData {
    float matrix[16];                              // 0: the current orientation (row-major 4 x 4)
    qel::Ref32<LevelSplineCurve> curves[3];        // 64, 68, 72: translation, rotation, scale; 0 = absent
    LevelSplineTime times[3];                      // 76, 84, 92
};
static_assert(sizeof(LevelSplineData) == 100);
static_assert(offsetof(LevelSplineData, curves) == 64);
static_assert(offsetof(LevelSplineData, times) == 76);

// ---- Generator settings (the overrides payload of a generator intro) -------
// A generator intro's overrides block carries the common payload followed by
// the spawner settings; offsets below are from the payload's start.

// A spot an entry may spawn at: the position starts at offset 16.
struct SpawnerPositionRecord {
    float angles[3];             // 0: orientation, Euler angles in radians (the despawn points' facing)
    uint32_t reserved12;
    float position[4];           // 16
};
static_assert(sizeof(SpawnerPositionRecord) == 32);

struct SpawnerPosition {
    uint32_t weight;
    qel::Ref32<SpawnerPositionRecord> record;
};
static_assert(sizeof(SpawnerPosition) == 8);

// One entry of a spawn table, 28 bytes.
struct SpawnerEntry {
    uint16_t objectId;           // 0
    uint8_t weight;              // 2: sequential: spawns in a row; by weight: its weight
    uint8_t key;                 // 3
    uint32_t positionMode;       // 4: 0 sequential, 1 weighted
    uint32_t noPositionWeight;   // 8
    uint32_t positionCount;      // 12
    qel::Ref32<SpawnerPosition> positions;   // 16: [positionCount]
    uint32_t scriptId;           // 20: script type of the spawned instance; 0 = its object's
    qel::Ref32<IntroOverrides> overrides;    // 24: given to the spawned instance; 0 = none
};
static_assert(sizeof(SpawnerEntry) == 28);
static_assert(offsetof(SpawnerEntry, positions) == 16);

// A count, then count entries.
struct SpawnerEntryTable {
    uint32_t count;
};
static_assert(sizeof(SpawnerEntryTable) == 4);
inline const SpawnerEntry* SpawnerEntries(const SpawnerEntryTable* table) {
    return reinterpret_cast<const SpawnerEntry*>(reinterpret_cast<const uint8_t*>(table) + sizeof(SpawnerEntryTable));
}

inline constexpr uint8_t kSpawnerPauseWhileFlagged = 0x2;   // pause while the generator has flags bit 0x80
inline constexpr uint8_t kSpawnerByWeight = 0x4;            // choose entries by weight
struct SpawnerSettings {
    IntroOverridePayload common;                          // 0
    uint16_t maxAlive;                                    // 48
    uint16_t reserved50;
    int16_t totalLimit;                                   // 52: negative = unlimited
    uint16_t reserved54;
    uint8_t reserved56[4];
    float delayMin;                                       // 60: while fewer than the maximum live
    float delayMax;                                       // 64
    float fullDelayMin;                                   // 68: otherwise
    float fullDelayMax;                                   // 72
    uint8_t reserved76[8];
    float despawnFlagged;                                 // 84: spawned instances with flags bit 0x80; 0 = never
    float despawnOther;                                   // 88
    uint8_t flags;                                        // 92: kSpawner*
    uint8_t reserved93[3];
    qel::Ref32<qel::Ref32<SpawnerEntryTable>> fallback;   // 96
    qel::Ref32<SpawnerEntryTable> entries;                // 100: a count of 0 uses the fallback
    float lifetime;                                       // 104
    uint32_t referenceId;                                 // 108: intro unique id of the despawn reference
};
static_assert(sizeof(SpawnerSettings) == 112);
static_assert(offsetof(SpawnerSettings, maxAlive) == 48);
static_assert(offsetof(SpawnerSettings, totalLimit) == 52);
static_assert(offsetof(SpawnerSettings, delayMin) == 60);
static_assert(offsetof(SpawnerSettings, fullDelayMin) == 68);
static_assert(offsetof(SpawnerSettings, despawnFlagged) == 84);
static_assert(offsetof(SpawnerSettings, flags) == 92);
static_assert(offsetof(SpawnerSettings, fallback) == 96);
static_assert(offsetof(SpawnerSettings, entries) == 100);
static_assert(offsetof(SpawnerSettings, lifetime) == 104);
static_assert(offsetof(SpawnerSettings, referenceId) == 108);

// Bits of LevelIntro::options.
inline constexpr uint8_t kIntroOptionWaitWhileLoading = 0x10;
// Bits of LevelIntro::options2.
inline constexpr uint8_t kIntro115HomeIsParent = 0x8;     // an overlay's instance calls the parent home
inline constexpr uint8_t kIntro115WaitingForDeps = 0x20;  // held by the intro dependency manager

inline constexpr uint8_t kIntro112Backwards = 0x1;
inline constexpr uint8_t kIntro112Flags3 = 0x2;
inline constexpr uint8_t kIntro113Scale = 0x10;
inline constexpr uint8_t kIntro113Mini = 0x20;
inline constexpr uint8_t kIntro113Flags2High = 0x40;
inline constexpr uint8_t kIntro113KeepSaved = 0x80;

// Bits of LevelIntro::state.
inline constexpr uint8_t kIntroStateNotTracked = 0x2;   // its object has no tracker entry
inline constexpr uint8_t kIntroStateHandledCopy = 0x8;  // mirrors kIntroStateHandled at request time
inline constexpr uint8_t kIntroStateHandled = 0x80;        // introduced
inline constexpr uint8_t kIntroStateFlags2 = 0x1;
inline constexpr uint8_t kIntroStateAtSplineEnd = 0x4;
inline constexpr uint8_t kIntroStateSwitchedOff = 0x10;
inline constexpr uint8_t kIntroStateClearAfterSetup = 0x20;
