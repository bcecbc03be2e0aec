// The level record: the data of one stream unit, the first section of the
// unit's resource file (type 0, a generic section), so the resolve object hands
// its address to the unit slot. The demo builder (tools/datagen) writes it from
// this header and the streaming code reads it; this is the one definition.
//
// Layout rules: little-endian, fixed width, every pointer slot a Ref32 written by
// a table-0 fixup of the level section (0 = none). A list is a count and a
// reference to its first record. Readers check each count and reference against
// the section before they use it (LevelRecord_Check).
//
// Record types the streaming code reads whole are defined here; the ones only
// counted so far are declared and get their bodies with the code that reads them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/fields/vector_field.h"
#include "core/math/matrix.h"
#include "core/memory/ref32.h"
#include "physics/collision_mesh.h"
#include "render/scene/cell_group_data.h"

// The version word every level record starts with; any other value is refused.
inline constexpr uint32_t kLevelRecordVersion = 0x4C204BC;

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

// Records counted by the level but read by code that defines them.
struct LevelTerrainGroup;    // terrain groups with their collision entries and surfaces
struct LevelOptionalRecord;  // registered handle and effect records


// ---- Markup and markers ----
// A markup record: a box or a polyline that characters climb, hang from or
// balance on. Level units hold an array of them (the "markup items"), object
// models and object families hold their own. 144 bytes.
struct MarkupPolyline;
// Where a walk off an open end of a polyline record goes on: onto the item of
// markup id `markupId` among the same unit's markup (an object's: among the
// same owner's), at `position` (segment index plus fraction) on it. `ends`
// says which end joins (kMarkupConnect...); 0 is no connection. It lies in
// bytes of the record the manager never reads, so records written without
// one (all zero) join nothing.
struct MarkupConnectionRecord {
    uint8_t ends;               // 0
    uint8_t pad;                // 1
    int16_t markupId;           // 2
    float position;             // 4
};
static_assert(sizeof(MarkupConnectionRecord) == 8);
inline constexpr uint8_t kMarkupConnectForward = 0x1;    // past the last point
inline constexpr uint8_t kMarkupConnectBackward = 0x2;   // before the first point
struct MarkupRecord {
    uint32_t sourceWord;        // 0: bit 2 of a source's flag byte when built from one
    uint32_t words[2];          // 4
    MarkupConnectionRecord connection;   // 12
    // 20: the item's camera request (a 24-byte request the cameras read; all
    // zero: none).
    uint8_t cameraRequest[24];
    // 44: the item's camera data: the class of camera markup it is (the game
    // camera's settings say in which situations each class counts), and with
    // kMarkupCameraInstance the intro unique id of an instance whose camera
    // request comes with it.
    int8_t cameraClass;         // 44
    uint8_t cameraFlags;        // 45: kMarkupCamera...
    uint8_t pad46[2];
    uint32_t cameraInstance;    // 48
    uint8_t reserved[36];       // 52
    float jumpPriority;         // 88: added to a jump's cost of landing here (0: the jumper's default)
    uint32_t flags;             // 92: 0 = derive from the type
    int16_t introName;          // 96: the owning intro's unique id (low 16 bits)
    int16_t markupId;           // 98
    int16_t boneIndex;          // 100
    int8_t kind;                // 102: 0 plain, 1 rides on a source's segment chain
    int8_t type;                // 103: 0..24
    float centre[3];            // 104
    float minOffset[3];         // 116: relative to the centre
    float maxOffset[3];         // 128
    qel::Ref32<MarkupPolyline> polyline;   // 140: 0 = a box
};
static_assert(sizeof(MarkupRecord) == 144);
static_assert(offsetof(MarkupRecord, flags) == 92 && offsetof(MarkupRecord, jumpPriority) == 88);
static_assert(offsetof(MarkupRecord, kind) == 102);
static_assert(offsetof(MarkupRecord, connection) == 12 && offsetof(MarkupRecord, cameraRequest) == 20 &&
              offsetof(MarkupRecord, cameraClass) == 44 && offsetof(MarkupRecord, cameraFlags) == 45 &&
              offsetof(MarkupRecord, cameraInstance) == 48 && offsetof(MarkupRecord, reserved) == 52);
inline constexpr uint8_t kMarkupCameraInstance = 0x1;   // cameraInstance names an instance
static_assert(offsetof(MarkupRecord, centre) == 104);
static_assert(offsetof(MarkupRecord, polyline) == 140);

// A polyline: the point count, then `count` points of four floats (x, y, z, w)
// from byte 16. n points make n - 1 segments.
struct MarkupPolyline {
    int32_t count;
    uint32_t pad[3];
};
static_assert(sizeof(MarkupPolyline) == 16);
inline constexpr uint32_t kMarkupPolylinePointSize = 16;

// The segment chain a kind-1 source rides on: its first byte is the item type,
// then the chain block handed to the chain animator (registered only when the
// block's word at offset 8 is not 0) and the link array, one link per point,
// each with its radius at link offset 44.
struct MarkupChain {
    uint8_t type;                    // 0
    uint8_t pad1[3];
    qel::Ref32<uint8_t> chainBlock;  // 4: kMarkupChainBlockSize bytes
    uint32_t pad8[2];
    qel::Ref32<uint8_t> links;       // 16: kMarkupChainLinkSize bytes each, one per source point
};
static_assert(sizeof(MarkupChain) == 20);
static_assert(offsetof(MarkupChain, links) == 16);
inline constexpr uint32_t kMarkupChainBlockSize = 12;
inline constexpr uint32_t kMarkupChainLinkSize = 100;
inline constexpr uint32_t kMarkupChainLinkRadius = 44;

// A markup source (the unit's "markup2" list): points placed by a matrix,
// turned into a markup record at load. 224 bytes; bytes not named are not read.
struct MarkupSourcePoint {
    float position[3];
    uint8_t pad[20];
};
static_assert(sizeof(MarkupSourcePoint) == 32);
struct MarkupSource {
    float matrix[16];               // 0: rows 0-2 the axes, row 3 the translation
    uint8_t pad64[8];               // 64
    int16_t markupId;               // 72
    int16_t secondId;               // 74
    uint8_t kind;                   // 76
    uint8_t type;                   // 77
    uint8_t pad78[2];
    uint8_t flags;                  // 80: bit 2 goes to the record's source word
    uint8_t pad81[119];
    qel::Ref32<MarkupChain> chain;  // 200: kind 1 only
    int32_t pointCount;             // 204
    qel::Ref32<MarkupSourcePoint> points;   // 208
    uint8_t pad212[12];
};
static_assert(sizeof(MarkupSource) == 224);
static_assert(offsetof(MarkupSource, markupId) == 72);
static_assert(offsetof(MarkupSource, flags) == 80);
static_assert(offsetof(MarkupSource, chain) == 200);
static_assert(offsetof(MarkupSource, pointCount) == 204);
static_assert(offsetof(MarkupSource, points) == 208);

// A level marker: a named place. 144 bytes.
struct LevelMarker {
    float rotation[4];      // 0: Euler angles
    float position[4];      // 16
    uint8_t pad32[50];
    int16_t number;         // 82
    uint8_t pad84[4];
    int32_t id;             // 88
    uint8_t pad92[52];
};
static_assert(sizeof(LevelMarker) == 144);
static_assert(offsetof(LevelMarker, number) == 82);
static_assert(offsetof(LevelMarker, id) == 88);

// The level's markers-and-markup block: markers, occupancy groups, camera
// views and under-water rays as counts and references. (The markup records
// and sources themselves are the level record's markupBoxes and
// markupPolylines lists.) Bytes not named are reserved.
struct LevelMarkerBlock {
    uint8_t pad0[28];
    uint32_t markerCount;                     // 28
    qel::Ref32<LevelMarker> markers;          // 32
    uint8_t pad36[244];
    uint32_t occupancyCount;                  // 280
    qel::Ref32<uint8_t> occupancyGroups;      // 284
    uint8_t pad288[16];
    uint32_t cameraViewCount;                 // 304: 96 bytes each
    qel::Ref32<uint8_t> cameraViews;          // 308
    uint8_t pad312[40];
    uint32_t underWaterRayCount;              // 352: 256 bytes each
    qel::Ref32<uint8_t> underWaterRays;       // 356
};
static_assert(sizeof(LevelMarkerBlock) == 360);
static_assert(offsetof(LevelMarkerBlock, markerCount) == 28);
static_assert(offsetof(LevelMarkerBlock, occupancyCount) == 280);
static_assert(offsetof(LevelMarkerBlock, cameraViewCount) == 304);
static_assert(offsetof(LevelMarkerBlock, underWaterRayCount) == 352);
inline constexpr uint32_t kLevelCameraViewSize = 96;

// A camera view of the marker block: what a monitor of the unit showing it
// pictures. A camera monitor looks through its camera instance with its
// field of view; a mirror reflects the world in its display instance's
// surface, fading out between its two distances. Instances are named by
// intro unique id (0 = none). Bytes not named are reserved.
inline constexpr int32_t kCameraViewCamera = 0;
inline constexpr int32_t kCameraViewMirror = 1;
struct LevelCameraView {
    int32_t kind;                          // 0: kCameraViewCamera or kCameraViewMirror
    float fieldOfView;                     // 4: degrees
    float fadeNear;                        // 8: mirror
    float fadeFar;                         // 12
    float strength;                        // 16
    uint32_t cameraId;                     // 20
    uint32_t displayId;                    // 24
    uint8_t ownView;                       // 28: mirror drawn from its own matrix, not reflected
    uint8_t reserved29[67];
};
static_assert(sizeof(LevelCameraView) == kLevelCameraViewSize);
static_assert(offsetof(LevelCameraView, fadeNear) == 8 && offsetof(LevelCameraView, cameraId) == 20 &&
              offsetof(LevelCameraView, displayId) == 24 && offsetof(LevelCameraView, ownView) == 28);
inline constexpr uint32_t kLevelUnderWaterRaySize = 256;

// An under-water ray record of the marker block. The ray volume stands on
// its base: rows 0-2 of the transform are its first horizontal, second
// horizontal and vertical axes, row 3 the base's position. Its columns rise
// H = 1000 x heightFactor + baseOffset along the vertical axis; its width is
// the largest half-size value. Bytes not named are reserved.
struct LevelUnderWaterRay {
    float transform[16];                   // 0
    float baseOffset;                      // 64
    float halfSize[4];                     // 68
    float heightFactor;                    // 84
    // 88: the render resource id of the material the ray pass draws the
    // columns with; 0 = the ray is not drawn.
    uint32_t materialId;
    uint8_t reserved92[40];
    uint32_t flags;                        // 132: bit 0 drawn with the shared mesh
    float rayLength;                       // 136
    // 140: the occupancy grid (LevelRayGrid); 0 = none, the ray has no columns.
    // Rays of one grid key name the same grid.
    qel::Ref32<uint8_t> grid;
    int32_t gridKey;                       // 144: rays of one key share a mesh; -1 = not cached
    uint8_t reserved148[84];
    qel::Ref32<void> item;                 // 232: written at load: the game's item
    uint8_t reserved236[20];
};
static_assert(sizeof(LevelUnderWaterRay) == kLevelUnderWaterRaySize);
static_assert(offsetof(LevelUnderWaterRay, baseOffset) == 64 && offsetof(LevelUnderWaterRay, halfSize) == 68 &&
              offsetof(LevelUnderWaterRay, heightFactor) == 84 &&
              offsetof(LevelUnderWaterRay, materialId) == 88 && offsetof(LevelUnderWaterRay, flags) == 132 &&
              offsetof(LevelUnderWaterRay, rayLength) == 136 && offsetof(LevelUnderWaterRay, grid) == 140 &&
              offsetof(LevelUnderWaterRay, gridKey) == 144 && offsetof(LevelUnderWaterRay, item) == 232);
inline constexpr uint32_t kUnderWaterRayFlags = offsetof(LevelUnderWaterRay, flags);
inline constexpr uint32_t kUnderWaterRayBackRef = offsetof(LevelUnderWaterRay, item);
inline constexpr uint32_t kUnderWaterRaySharedMesh = 0x1;

// An under-water ray's occupancy grid: int32 N (the grid is N x N), then from
// byte 18 N x N entries of 4 bytes, row by row; an entry whose first byte is
// not 0 is a solid cell. The load refuses a grid whose entries would lie
// outside the level.
inline constexpr uint32_t kRayGridEntries = 18;
inline constexpr uint32_t kRayGridEntrySize = 4;
// The bytes a grid of side n takes (n >= 0).
constexpr uint64_t RayGridBytes(int32_t n) {
    return kRayGridEntries + uint64_t{kRayGridEntrySize} * static_cast<uint64_t>(n) * static_cast<uint64_t>(n);
}

// An occupancy group of the marker block: its placement in the unit and its
// points. 96 bytes; bytes not named are not read.
struct LevelOccupancyGroup {
    float matrix[16];                      // 0: rows 0-2 the axes, row 3 the translation
    uint8_t pad64[12];
    uint32_t pointCount;                   // 76
    qel::Ref32<uint8_t> points;            // 80: pointCount x LevelOccupancyPoint
    uint8_t pad84[12];
};
static_assert(sizeof(LevelOccupancyGroup) == 96);
static_assert(offsetof(LevelOccupancyGroup, pointCount) == 76);
static_assert(offsetof(LevelOccupancyGroup, points) == 80);
// An occupancy point: its placement in the group (its -y axis faces away
// from its cover), three values and a flag word (only bit 0 is read). As a
// tactical point the values are its cover's sector angle (degrees), depth and
// height, and it carries its own radius, its tactical kind and the two
// words the enemies' candidate filter is given (-1 none). 96 bytes.
struct LevelOccupancyPoint {
    float matrix[16];                      // 0
    float radius;                          // 64
    float values[3];                       // 68, 72, 76
    uint32_t flags;                        // 80
    int32_t tacticalKind;                  // 84: 0 anywhere, 1 only near the enemy, above 1 never searched
    int32_t tacticWords[2];                // 88, 92
};
static_assert(sizeof(LevelOccupancyPoint) == 96);
static_assert(offsetof(LevelOccupancyPoint, radius) == 64 && offsetof(LevelOccupancyPoint, values) == 68);
static_assert(offsetof(LevelOccupancyPoint, flags) == 80 && offsetof(LevelOccupancyPoint, tacticalKind) == 84);
static_assert(offsetof(LevelOccupancyPoint, tacticWords) == 88);

// Heights meaning "no plane".
inline constexpr float kLevelNoHeightHigh = 16384000.0f;
inline constexpr float kLevelNoHeightLow = -16384000.0f;

// Signals: an id and a flag word, the area blend a crossing applies, and the
// words the running game keeps in the record (zero in the file).
inline constexpr uint16_t kSignalFlagLoadWithUnit = 0x100;  // the neighbour loads with this unit
inline constexpr uint16_t kSignalFlagNoPortalCell = 0x200;  // never linked in the scene
inline constexpr uint16_t kSignalFlagUnitEnvironment = 0x800;  // blends the unit's own environment block
inline constexpr uint16_t kSignalStateCrossed = 0x1;        // crossed forwards this frame
struct LevelSignal {
    int16_t id;                // 0
    uint16_t flags;            // 2
    uint16_t state;            // 4: run time, kSignalState* bits
    int16_t portalIndex;       // 6: run time: the portal whose own signal this is; -1 none
    int32_t environmentKey;    // 8: area-blend block key applied without kSignalFlagUnitEnvironment
    int16_t unitFade;          // 12: fade distance with kSignalFlagUnitEnvironment
    int16_t fade;              // 14: fade distance otherwise
    int16_t portalUnit;        // 16: run time: that portal's neighbour unit id
    uint16_t pad;
};
static_assert(sizeof(LevelSignal) == 20);
static_assert(offsetof(LevelSignal, state) == 4);
static_assert(offsetof(LevelSignal, environmentKey) == 8);
static_assert(offsetof(LevelSignal, portalUnit) == 16);

// What a unit signal does to the instance it is applied to (the unit's
// enter and surface signals of its water, and the actions of crossed
// signals, found by their signal id): the area blend, messages 57, 29, 40
// and 58, the reverb, a global byte variable and the move into the unit
// the link names. 64 bytes.
inline constexpr uint16_t kUnitSignalPostMessage57 = 0x8000;
inline constexpr uint16_t kUnitSignalPostMessage29 = 0x4000;
inline constexpr uint16_t kUnitSignalOwnAreaBlend = 0x400;   // the level's own blend instead of the key
struct LevelUnitSignal {
    uint8_t reserved0[8];
    uint16_t signalId;          // 8
    uint16_t flags;             // 10: kUnitSignal...
    uint8_t reserved12[4];
    int32_t unitLink;           // 16: the unit the instance moves into; -1 none
    uint8_t reserved20[4];
    qel::Ref32<const uint8_t> payload;   // 24: message 58's payload (kUnitSignalPayloadSize bytes); 0 none
    int32_t reverbPreset;       // 28: -1 none
    float reverbValue;          // 32
    int32_t byteVarIndex;       // 36: 0 none
    uint32_t byteVarValue;      // 40
    uint8_t notify;             // 44: non-zero: message 40 to an object flagged for it
    uint8_t pad45[3];
    int32_t areaBlendKey;       // 48
    uint8_t reserved52[4];
    int16_t areaBlendFade;      // 56
    uint8_t pad58[6];
};
static_assert(sizeof(LevelUnitSignal) == 64);
static_assert(offsetof(LevelUnitSignal, signalId) == 8 && offsetof(LevelUnitSignal, flags) == 10 &&
              offsetof(LevelUnitSignal, unitLink) == 16 && offsetof(LevelUnitSignal, payload) == 24 &&
              offsetof(LevelUnitSignal, reverbPreset) == 28 && offsetof(LevelUnitSignal, byteVarIndex) == 36 &&
              offsetof(LevelUnitSignal, notify) == 44 && offsetof(LevelUnitSignal, areaBlendKey) == 48 &&
              offsetof(LevelUnitSignal, areaBlendFade) == 56);
inline constexpr uint32_t kUnitSignalPayloadSize = 16;

// A face of the level's signal geometry: a triangle (x, y, z, w corners) tied to
// a signal of the level's list. Crossed forwards when a segment passes from the
// side its winding faces (a, b, c counter-clockwise seen from there) to the
// other.
inline constexpr uint16_t kNoSignal = 0xFFFF;
struct LevelSignalFace {
    float corners[3][4];
    uint16_t signalIndex;      // 48: kNoSignal = plain collision face
    uint8_t pad[14];
};
static_assert(sizeof(LevelSignalFace) == 64);
static_assert(offsetof(LevelSignalFace, signalIndex) == 48);

// The unit's own area-blend environment: a count and its block, whose first
// word is the block key. The mode word is what the environment blend towards
// the unit takes besides the key.
struct LevelEnvironmentBlock {
    int32_t key;               // 0: 0 = none
    uint8_t enabled;           // 4
    uint8_t pad[3];
    int32_t mode;              // 8
    uint8_t pad12[4];
};
static_assert(sizeof(LevelEnvironmentBlock) == 16);
static_assert(offsetof(LevelEnvironmentBlock, mode) == 8);
struct LevelAreaBlend {
    uint32_t count;
    qel::Ref32<LevelEnvironmentBlock> block;   // 0 = none
};
static_assert(sizeof(LevelAreaBlend) == 8);

// A sound marker: a point with its sounds and the trigger spheres around it.
// Each sound index has a sound id and a handle slot the running game fills.
struct LevelSoundHandleSlot {
    uint32_t owner;            // run time: the playing sound's owner + 1; 0 = none
    uint32_t serial;
};
static_assert(sizeof(LevelSoundHandleSlot) == 8);

// Trigger flags (word 0) and state (word 12).
inline constexpr uint32_t kTriggerArmed = 0x1;
inline constexpr uint32_t kTriggerKindMask = 0x6;        // 0 at once, 2 enter, 4 leave, 6 enter
inline constexpr uint32_t kTriggerActionShift = 3;       // bits 3-6
inline constexpr uint32_t kTriggerRepeatable = 0x1;
inline constexpr uint32_t kTriggerInside = 0x2;
inline constexpr uint32_t kTriggerFireCountShift = 2;    // bits 2-7
struct LevelSoundTrigger {
    uint32_t flags;            // 0
    float radius;              // 4
    uint32_t unused;           // 8
    uint32_t state;            // 12
    uint16_t stopParameter;    // 16: low byte: variable index; high byte (17): operand
    uint16_t soundCount;       // 18: entries of `sounds`
    qel::Ref32<int32_t> sounds;  // 20: sound indices of the marker; negative = none
};
static_assert(sizeof(LevelSoundTrigger) == 24);
static_assert(offsetof(LevelSoundTrigger, state) == 12);
static_assert(offsetof(LevelSoundTrigger, stopParameter) == 16);
static_assert(offsetof(LevelSoundTrigger, sounds) == 20);

struct LevelSoundMarker {
    float position[4];                           // 0
    qel::Ref32<LevelSoundHandleSlot> handles;    // 16: soundCount slots
    qel::Ref32<int32_t> soundIds;                // 20: soundCount ids
    int32_t triggerCount;                        // 24
    qel::Ref32<LevelSoundTrigger> triggers;      // 28
    int32_t soundCount;                          // 32: entries of handles and soundIds
    uint8_t pad[12];
};
static_assert(sizeof(LevelSoundMarker) == 48);
static_assert(offsetof(LevelSoundMarker, triggerCount) == 24);
static_assert(offsetof(LevelSoundMarker, soundCount) == 32);

// A stream portal: where this unit meets a neighbour.
struct LevelPortal {
    char unitName[128];       // 0: the neighbour; cut at 128 when not terminated
    int16_t targetSignal;     // 128: signal id in the neighbour to hook to
    int16_t ownSignal;        // 130: this portal's signal id in this unit
    int16_t unitId;           // 132: the neighbour's unit id
    uint8_t pad0[2];
    float blendDistance;      // 136: how far before the portal the neighbour's environment blends in
    uint32_t link;            // 140: run time: the neighbour's slot index + 1 while loaded, else 0
    float position[4];        // 144: the portal's bounding box minimum
    float direction[4];       // 160: its bounding box maximum; moves with the position
    float corners[4][4];      // 176: the portal quad's corners c0 .. c3
    float normal[4];          // 240: the quad's unit normal
};
static_assert(sizeof(LevelPortal) == 256);
static_assert(offsetof(LevelPortal, targetSignal) == 128);
static_assert(offsetof(LevelPortal, ownSignal) == 130);
static_assert(offsetof(LevelPortal, unitId) == 132);
static_assert(offsetof(LevelPortal, blendDistance) == 136);
static_assert(offsetof(LevelPortal, link) == 140);
static_assert(offsetof(LevelPortal, normal) == 240);
static_assert(offsetof(LevelPortal, position) == 144);
static_assert(offsetof(LevelPortal, corners) == 176);

// A stream group: heavy data of a group of cells, in "StreamGroups\<name>.res".
struct LevelStreamGroup {
    char name[48];
    uint32_t hasResource;     // 0: the group has no file and is never requested
    int32_t itemCount;
    uint8_t pad[8];
};
static_assert(sizeof(LevelStreamGroup) == 64);

// A cell's sub-item that names a stream group of its own.
struct LevelCellItem {
    int32_t key;              // requesting key (the owning unit's id)
    int32_t streamGroup;      // index into the unit's group table, -1 none
};
static_assert(sizeof(LevelCellItem) == 8);

// A cell's reference to a group of another unit.
struct LevelCellCrossRef {
    int16_t unitId;
    int16_t groupIndex;
};
static_assert(sizeof(LevelCellCrossRef) == 4);

struct LevelCell {
    float boxMin[3];
    float boxMax[3];
    int32_t streamGroup;      // 24: index into the group table, -1 none
    uint16_t itemCount;
    uint16_t crossRefCount;
    qel::Ref32<LevelCellItem> items;                // 32
    qel::Ref32<LevelCellCrossRef> crossRefs;
    qel::Ref32<qel::VectorFieldDef> environment;   // kind 2 region; 0 = none
    uint32_t flags;
    char name[16];
};
static_assert(sizeof(LevelCell) == 64);
static_assert(offsetof(LevelCell, streamGroup) == 24);
static_assert(offsetof(LevelCell, items) == 32);

// A unit's effect group: one effect spread over a list of points. Centre and
// radius (the farthest point plus the margin) are computed when the unit loads
// and again at a death reset; a group without points keeps its centre. The
// carrier words are the game's, 0 until a carrier is made.
struct LevelPointGroup {
    float position[4];        // centre (w kept)
    int32_t unitId;           // written at load
    float radius;             // written at load
    int32_t pointCount;
    qel::Ref32<float> points;  // pointCount x {x, y, z, w}
    int32_t effectId;          // 32: 0 = none
    float margin;              // 36: added to the radius
    uint32_t carrier;          // 40: run time
    uint32_t carrierSerial;    // 44: run time
    uint8_t pad[96];
};
static_assert(sizeof(LevelPointGroup) == 144);
static_assert(offsetof(LevelPointGroup, effectId) == 32);
static_assert(offsetof(LevelPointGroup, margin) == 36);

// Collision primitives of a placed record or box: the second vector of each
// entry moves with the unit, the third and fourth too when the list has flag 0x8.
inline constexpr uint32_t kCollisionListMovesAll = 0x8;
struct LevelCollisionPrimitive {
    float v[4][4];
};
static_assert(sizeof(LevelCollisionPrimitive) == 64);
struct LevelCollisionList {
    int32_t count;
    uint32_t flags;
    qel::Ref32<LevelCollisionPrimitive> entries;
    uint32_t pad;
};
static_assert(sizeof(LevelCollisionList) == 16);

// A box record: 16-bit world coordinates.
struct LevelBox {
    int16_t min[3];
    int16_t max[3];
    qel::Ref32<LevelCollisionList> collision;
};
static_assert(sizeof(LevelBox) == 16);

// A record of the 144-byte placement list.
struct LevelPlacement {
    float position[4];
    float position2[4];
    qel::Ref32<LevelCollisionList> collision;
    uint8_t pad[108];
};
static_assert(sizeof(LevelPlacement) == 144);

// A path: the first vector is its origin; nodes follow. The node-reference
// table has one entry per node; the file leaves it zero and the unit's load
// fills entry i with a reference to node i (a path with nodes must have it).
struct LevelPath {
    float position[4];                      // 0
    int32_t nodeCount;                      // 16
    qel::Ref32<float> nodes;                // 20: nodeCount x {x, y, z, w}
    qel::Ref32<qel::Ref32<float>> nodeRefs; // 24: nodeCount entries
    uint8_t pad[4];
};
static_assert(sizeof(LevelPath) == 32);
static_assert(offsetof(LevelPath, nodes) == 20);
static_assert(offsetof(LevelPath, nodeRefs) == 24);

// The level's collision record: its position and its signal tree's, and the
// tree's faces.
struct LevelCollisionRecord {
    float position[4];
    float signalTreePosition[4];
    uint32_t signalFaceCount;                 // 32
    qel::Ref32<LevelSignalFace> signalFaces;  // 36
};
static_assert(sizeof(LevelCollisionRecord) == 40);

// A light of the level; the scene light made from it at stream-in is kept by
// the streaming code, not in the record.
inline constexpr int32_t kLightResourcePlaced = 2;   // placed by its resource; keeps its own cell
struct LevelLight {
    float matrix[4][4];
    int32_t resourceKind;         // 0: no light resource
    uint16_t resourceAttenuation; // the resource's attenuation word
    uint8_t colourEnable;
    uint8_t colour[3];            // R, G, B
    uint8_t intensityEnable;
    uint8_t fadeEnable;
    float intensity;
    float fade;
    uint8_t attenuationMode[2];
    uint8_t group;
    uint8_t ownCell;              // put into the scene's global cell
    float attenuation[2][3];
    uint8_t castFlags[32];        // two blocks of 16 bool bytes
    uint8_t sharedFlags[3];       // 0x1000000, 0x2000000 and 0x80000000 of both words
    uint8_t firstOption;          // entity flags 2 when set
    float radius[3];
    uint32_t falloff;
    uint8_t modeBytes[2];
    uint8_t draw;
    uint8_t disabled;             // 1 while a script has switched the light off
    uint32_t sort;
    // 172: the light item (data table, sub-type 17) the light is made from;
    // 0, or an item not loaded: a light without a resource.
    uint32_t lightItem;
};
static_assert(sizeof(LevelLight) == 176);
static_assert(offsetof(LevelLight, lightItem) == 172);
static_assert(offsetof(LevelLight, disabled) == 167);
static_assert(offsetof(LevelLight, castFlags) == 112);
static_assert(offsetof(LevelLight, radius) == 148);

// The collision record of a terrain group; only its flag byte is read here.
struct LevelTerrainCollision {
    uint8_t reserved0[2];
    uint8_t flags;               // 2: kTerrainCollisionMoved
    uint8_t reserved3;
};
static_assert(sizeof(LevelTerrainCollision) == 4);
inline constexpr uint8_t kTerrainCollisionMoved = 0x80;   // the group moved this frame

// How a terrain group's surface is drawn: with kSurfaceWater the group is a
// water surface made from the three water parameters. 16 bytes. A group that
// names no descriptor gets the level's default one when the unit loads, so
// every group of a loaded (non-overlay) unit has one when the level has a
// default.
inline constexpr uint32_t kSurfaceWater = 0x1;
struct LevelSurfaceDescriptor {
    uint32_t flags;              // 0: kSurface* bits
    float water[3];              // 4: the water surface's parameters
};
static_assert(sizeof(LevelSurfaceDescriptor) == 16);

// A terrain group; 80 bytes. A group with a link index and an intro unique id
// follows that instance: it moves by the instance's movement each frame and
// carries the instances standing on it.
struct LevelTerrainGroup {
    float boundMin[4];           // 0
    float boundMax[4];           // 16
    int32_t linkIndex;           // 32: -1 = none
    int32_t introUniqueId;       // 36: the instance it follows; 0 = none
    qel::Ref32<LevelTerrainCollision> collision;   // 40: 0 = none
    qel::Ref32<LevelSurfaceDescriptor> surface;    // 44: 0 = none (the level's default from load on)
    uint8_t reserved48[32];
};
static_assert(sizeof(LevelTerrainGroup) == 80);
static_assert(offsetof(LevelTerrainGroup, linkIndex) == 32);
static_assert(offsetof(LevelTerrainGroup, introUniqueId) == 36);
static_assert(offsetof(LevelTerrainGroup, collision) == 40);
static_assert(offsetof(LevelTerrainGroup, surface) == 44);

// Settings block: copied into the unit slot at load end; the flags word steers
// the load (bit 0: no height plane lies above the level).
struct LevelSettings {
    float values[3];
    uint8_t bytes[3];            // [0] mode byte, [1] light mode, [2] spot lights (kLevelSettings*)
    uint8_t pad;                 // the slot's copy sets it to 0
    uint32_t flags;
    qel::Ref32<qel::VectorFieldDef> environment;   // the level-wide wind field; 0 = none
    qel::Ref32<LevelAreaBlend> areaBlend;          // 0 = none
};
static_assert(sizeof(LevelSettings) == 28);
static_assert(offsetof(LevelSettings, flags) == 16);
static_assert(offsetof(LevelSettings, environment) == 20);

// Indices of LevelSettings::bytes. The mode byte becomes the current level
// byte; the light mode makes carried lights use the player's setting; the spot
// byte lets the player's carried spot lights be placed (0: never placed).
inline constexpr int kLevelSettingsModeByte = 0;
inline constexpr int kLevelSettingsLightMode = 1;
inline constexpr int kLevelSettingsSpotLights = 2;

inline constexpr uint32_t kLevelFlagNoPlaneAbove = 0x1;
inline constexpr uint32_t kLevelFlagAlwaysVisibleCell = 0x2;       // with no cells
inline constexpr uint32_t kLevelFlagFastLoad = 0x40;              // neighbours may load after the level opens
inline constexpr uint32_t kLevelFlagPlaceByNeighbour = 0x100000;   // hooks to any neighbour place this unit

// What the streaks of a level's weather look like: a texture per intensity
// band (render resource ids, 0: none), the four band bounds (intensities:
// the weather intensity / 1024, rising), the width factor with the least
// half width a streak keeps, the length factor (velocities to world units),
// the near limit and the fade distance (view depths), the colour word with
// alpha (red lowest), two words whose bytes scale the colour's channels by
// 255ths for the first and the second texture, and the flags
// (kLevelWeatherStreaksSplitHalf). Every float is finite.
struct LevelWeatherStreaks {
    uint32_t textures[3];             // 0
    float bands[4];                   // 12
    float widthFactor;                // 28
    float minHalfWidth;               // 32
    float lengthFactor;               // 36
    float nearLimit;                  // 40
    float fadeDistance;               // 44
    uint32_t colour;                  // 48
    uint32_t channelScales[2];        // 52
    uint8_t flags;                    // 60
    uint8_t pad61[3];
};
static_assert(sizeof(LevelWeatherStreaks) == 64);
static_assert(offsetof(LevelWeatherStreaks, widthFactor) == 28 && offsetof(LevelWeatherStreaks, colour) == 48 &&
              offsetof(LevelWeatherStreaks, flags) == 60);
// Split the streaks in halves between the band's two textures, their
// alphas weighted by the band fraction.
inline constexpr uint8_t kLevelWeatherStreaksSplitHalf = 0x1;

// The level's weather settings.
struct LevelWeather {
    uint32_t flags;                   // bit 1: weather sound variable; kLevelWeatherFarStreaks
    int32_t flashMin;                 // whole frames between flashes; max < min: no flashes
    int32_t flashMax;
    float dropRowThreshold;           // viewer speed from which drops start anywhere on screen
    int32_t streakDepthThreshold;     // depth beyond which streaks fall slower
    int32_t farStreakDepthThreshold;  // the same for far-streak levels
    // 24: how its streaks are drawn (0: they are not), and the flake frame
    // set its drops are drawn with (texture ids; none: the default effect
    // frame 0).
    qel::Ref32<LevelWeatherStreaks> streaks;
    uint32_t flakeFrameCount;         // 28
    qel::Ref32<uint32_t> flakeFrames; // 32: [flakeFrameCount]
};
static_assert(sizeof(LevelWeather) == 36);
static_assert(offsetof(LevelWeather, dropRowThreshold) == 12);
static_assert(offsetof(LevelWeather, streaks) == 24 && offsetof(LevelWeather, flakeFrames) == 32);
inline constexpr uint32_t kLevelWeatherFarStreaks = 0x20000;

// A record of the level's keyed object table: objects scripts switch by key.
// Kind 2 is a placed instance named by intro unique id (0: none), whose switch
// is message 7 with the flag; other kinds are not switched by scripts.
struct LevelKeyedObject {
    uint32_t kind;
    int32_t key;
    uint32_t object;      // kind 2: the intro unique id
    uint32_t reserved;
};
static_assert(sizeof(LevelKeyedObject) == 16);
inline constexpr uint32_t kLevelKeyedInstance = 2;

// A planner obstacle of the level: a box that blocks path planning while it
// is switched on (the planner's registration holds its kit obstacle, never
// the record). Active at load: switched on when the unit's navigation data
// goes to the path-finding kit, and again by a death reset; the others are
// switched off by it.
struct LevelPlannerObstacle {
    float transform[4][4];     // 0: the rotation rows, then the position row
    float halfExtents[3];      // 64
    uint32_t flags;            // 76: kLevelPlannerObstacleActive
    uint32_t reserved[4];      // 80
};
static_assert(sizeof(LevelPlannerObstacle) == 96);
static_assert(offsetof(LevelPlannerObstacle, halfExtents) == 64 && offsetof(LevelPlannerObstacle, flags) == 76);
inline constexpr uint32_t kLevelPlannerObstacleActive = 0x2;
// A waypoint set: 96 bytes, read by the "waypointset" script value, which
// writes the word at 72 and reads the word at 68; the rest is kept as read.
struct LevelWaypointSet {
    uint8_t reserved0[68];
    int32_t word68;      // 68
    int32_t word72;      // 72
    uint8_t reserved76[20];
};
static_assert(sizeof(LevelWaypointSet) == 96);
static_assert(offsetof(LevelWaypointSet, word68) == 68 && offsetof(LevelWaypointSet, word72) == 72);

// A planner volume: a volume of the unit's second navigation resource that
// scripts switch on and off, named by its index in the list.
struct LevelPlannerVolume {
    uint32_t reserved[20];
};
static_assert(sizeof(LevelPlannerVolume) == 80);

// The level's object and level values, taken when the level becomes the
// player's unit (STREAM_ApplyLevelSettings). The level object is one instance
// kept across units: a level naming the object already there keeps it.
struct LevelObjectSettings {
    uint16_t objectId;             // 0: no level object
    uint16_t alternativeId;        // taken instead while `useAlternative` is set
    float values[2];               // the object's two values
    float alternativeValues[2];
    uint8_t useAlternative;
    uint8_t keep;                  // without an object id: the current level object stays
    uint8_t hasLevelValues;        // the streaming code's level values come from `levelValues`
    uint8_t pad;
    float levelValues[2];
};
static_assert(sizeof(LevelObjectSettings) == 32);
static_assert(offsetof(LevelObjectSettings, useAlternative) == 20);
static_assert(offsetof(LevelObjectSettings, levelValues) == 24);

// A count and the first of `count` records.
template <class T>
struct LevelList {
    uint32_t count;
    qel::Ref32<T> first;
};
static_assert(sizeof(LevelList<LevelIntro>) == 8);

// A unit's environment: what the view's environment blend reads of the unit.
// Colours are 0..255; a fog end of 0 fogs out at the far clip.
struct LevelUnitEnvironment {
    uint8_t fogColour[3];             // 0
    uint8_t underWaterFogColour[3];   // 3
    uint8_t pad6[2];
    float farClip;                    // 8
    float nearClip;                   // 12
    float fogEnd;                     // 16: 0 = the far clip
    float fogStart;                   // 20
    float underWaterFarClip;          // 24
    float underWaterNearClip;         // 28
    float underWaterFogEnd;           // 32
    float underWaterFogStart;         // 36
    int32_t lightValue0;              // 40: blended and stored
    float lightValue1;                // 44
    float lightValue2;                // 48
    int32_t areaLightSets[2];         // 52: above water, under water; 0 = none
    float lightBlendDistances[2];     // 60
    int32_t underWaterEffectId;       // 68
    int32_t surfaceEffectId;          // 72
    float ambientScalar;              // 76
    uint8_t ambientColour[3];         // 80
    uint8_t pad83;
    float ambientIntensity;           // 84: multiplies the ambient colour
    float deviceValue;                // 88: handed to the device with every view
    uint32_t colourWord;              // 92: ARGB, the players' environment colour
    float colourValue;                // 96: goes with the colour word
    // 100: the render resource id of the material the one-pixel sample pass
    // draws while the player holds the sample item; 0 = the target is only
    // cleared. Its two values go to the quad with it.
    uint32_t sampleMaterialId;
    float sampleValues[2];            // 104
};
static_assert(sizeof(LevelUnitEnvironment) == 112);
static_assert(offsetof(LevelUnitEnvironment, sampleMaterialId) == 100);
static_assert(offsetof(LevelUnitEnvironment, sampleValues) == 104);
static_assert(offsetof(LevelUnitEnvironment, farClip) == 8);
static_assert(offsetof(LevelUnitEnvironment, lightValue0) == 40);
static_assert(offsetof(LevelUnitEnvironment, areaLightSets) == 52);
static_assert(offsetof(LevelUnitEnvironment, ambientScalar) == 76);
static_assert(offsetof(LevelUnitEnvironment, ambientColour) == 80);
static_assert(offsetof(LevelUnitEnvironment, deviceValue) == 88);
static_assert(offsetof(LevelUnitEnvironment, colourWord) == 92);

// The light kind words of a spot and of a directional unit light.
inline constexpr int32_t kUnitLightSpot = 1;
inline constexpr int32_t kUnitLightDirectional = 2;

// One of a unit's placed lights: the level light it switches (an index into
// the level's lights) and how the frame fades and colours it.
struct LevelUnitLight {
    int32_t lightIndex;          // 0: into the level's lights
    int32_t kind;                // 4: kUnitLightDirectional or another kind
    uint8_t excluded;            // 8: never the key light, never switched
    uint8_t enabledNormal;       // 9
    uint8_t enabledAlternate;    // 10
    uint8_t distanceFade;        // 11
    float range;                 // 12
    float fadeWidth;             // 16
    uint8_t ownIntensity;        // 20
    uint8_t ownColour;           // 21
    uint8_t colour[3];           // 22: R, G, B
    uint8_t colourChannel;       // 25: 0 or 1
    uint8_t pad26[2];
    float intensity;             // 28
};
static_assert(sizeof(LevelUnitLight) == 32);
static_assert(offsetof(LevelUnitLight, range) == 12);
static_assert(offsetof(LevelUnitLight, intensity) == 28);

// A unit's screen-overlay block: the value the players' overlay constant
// takes while they are in the unit, and the level's screen overlay quad,
// taken from the block of the unit a level starts in.
struct LevelScreenOverlayBlock {
    float value;                 // 0
    uint32_t materialId;         // 4: render resource id of the quad's material; 0 = no quad
    float intensity;             // 8: the quad is drawn from |intensity| >= 0.000001
    float position[2];           // 12
    uint32_t colour;             // 20: ARGB
    uint8_t flags;               // 24: bit 0 the second value is used
    uint8_t pad25[3];
    float values[8];             // 28: further shader values
    uint8_t pad60[4];
};
static_assert(sizeof(LevelScreenOverlayBlock) == 64);
static_assert(offsetof(LevelScreenOverlayBlock, materialId) == 4 && offsetof(LevelScreenOverlayBlock, intensity) == 8 &&
              offsetof(LevelScreenOverlayBlock, position) == 12 && offsetof(LevelScreenOverlayBlock, colour) == 20 &&
              offsetof(LevelScreenOverlayBlock, flags) == 24 && offsetof(LevelScreenOverlayBlock, values) == 28);

// One collision mesh of a unit: the mesh record and its owner record inline,
// with the counts of the arrays the mesh names. The mesh record holds no
// counts, so these are what the loader checks every index and link against.
// The mesh's owner reference is null or names this entry's owner; the owner's
// flag bytes (null or at least two bytes) lie inside the level.
struct LevelCollisionMesh {
    CollisionMesh mesh;         // 0: vertices, faces and tree inside the level
    CollisionMeshOwner owner;   // 88
    uint32_t vertexCount;       // 140: 16-byte float or 6-byte int16 vertices, by mesh.floatVertices
    uint32_t faceCount;         // 144
    uint32_t nodeCount;         // 148: the tree's nodes, root first
};
static_assert(sizeof(LevelCollisionMesh) == 152);
static_assert(offsetof(LevelCollisionMesh, owner) == 88 && offsetof(LevelCollisionMesh, vertexCount) == 140 &&
              offsetof(LevelCollisionMesh, nodeCount) == 148);

// The block a level's collision-mesh reference names: the count, then that
// many LevelCollisionMesh records.
struct LevelCollisionMeshBlock {
    uint32_t count;             // 0
    LevelCollisionMesh meshes[1];  // 4: count of them
};
static_assert(offsetof(LevelCollisionMeshBlock, meshes) == 4);

// One unit object: a plain model placed in the unit, drawn by the render
// layer with one scene entity. 96 bytes.
struct LevelUnitObject {
    float matrix[16];                // 0: its world matrix
    uint32_t renderModelId;          // 64: render resource id; 0 = no model, no entity
    uint8_t reserved68[6];
    uint8_t viewMask;                // 74: 0 = not drawn in preset-2 views
    uint8_t reserved75;
    uint32_t materialWords[4];       // 76: 0 keeps the model's own
    qel::Ref32<void> entity;         // 92: written by the stream-in: its scene entity
};
static_assert(sizeof(LevelUnitObject) == 96);
static_assert(offsetof(LevelUnitObject, renderModelId) == 64 && offsetof(LevelUnitObject, viewMask) == 74 &&
              offsetof(LevelUnitObject, materialWords) == 76 && offsetof(LevelUnitObject, entity) == 92);

// Water-surface flags.
inline constexpr uint32_t kWaterSurfaceStatic = 0x1;          // an under-water view surface at its own place
inline constexpr uint32_t kWaterSurfaceCurrentUnitOnly = 0x2;  // seen from above only while its unit is current
inline constexpr uint32_t kWaterSurfaceMeshOff = 0x4;          // its under-water view draws no surface mesh
inline constexpr uint32_t kWaterSurfaceSeenAnywhere = 0x8;     // seen from above wherever the camera is
inline constexpr uint32_t kWaterSurfaceFollowsPlayer = 0x10;   // takes the first player's water volume

// One water surface of a unit: how its under-water look and its distortion
// seen from above are drawn. Heights and positions are the unit's (its
// offset is added); materials are render resource ids (0: none, that quad
// is not drawn). 128 bytes.
struct LevelWaterSurface {
    uint32_t flags;                  // 0: kWaterSurface*
    float nearFade;                  // 4: full strength closer than this
    float farFade;                   // 8: gone beyond this
    uint32_t colour;                 // 12: ARGB
    uint32_t tintMaterialId;         // 16: the under-water tint quad
    uint32_t compositeMaterialId;    // 20: the distortion composite
    uint32_t blurMaterialId;         // 24
    uint32_t surfaceMaterialId;      // 28: the surface mesh
    float position[4];               // 32
    float boxMin[3];                 // 48: offsets around the position
    float boxMax[3];                 // 60
    float bottom;                    // 72: the depth fraction runs from here ...
    float top;                       // 76: ... to the water level
    float meshSize[2];               // 80: the surface mesh's width and length
    uint16_t meshCells[2];           // 88: its columns and rows (0: one cell)
    uint32_t instanceId;             // 92: intro unique id of the instance a moving surface takes its place from; 0 none
    // 96: shader values: 0-1 wave scale and speed (the nearest surface's are
    // kept for the next view), 2 the distortion's damping (strength 1 - v /
    // 0.7), 3 the blur width per 1000 units of distance, 4-7 handed on.
    float values[8];
};
static_assert(sizeof(LevelWaterSurface) == 128);
static_assert(offsetof(LevelWaterSurface, position) == 32 && offsetof(LevelWaterSurface, bottom) == 72 &&
              offsetof(LevelWaterSurface, meshCells) == 88 && offsetof(LevelWaterSurface, instanceId) == 92 &&
              offsetof(LevelWaterSurface, values) == 96);

// ---- Camera requests, paths and placed focus points (read by the cameras) ----
// A camera request: the 24-byte record triggers, markup items, stream units,
// instance data and scripts carry to steer the camera, read in place. Kind 1
// asks for a camera mode; any other kind lists entries (a type and five
// payload words each), which the camera manager and the cameras read as
// commands.
struct CameraRequestEntry {
    int32_t type;              // 0
    uint32_t payload[5];       // 4
};
static_assert(sizeof(CameraRequestEntry) == 24);

struct CameraRequest {
    int32_t kind;                                  // 0
    qel::Ref32<const int32_t> mode;                // 4: kind 1: the camera mode asked for
    uint16_t anchorIndex;                          // 8: kind 1, mode 4: the anchor in the player's unit
    uint8_t restore;                               // 10: kind 1: clear: leaving it keeps the camera
    uint8_t reserved11;
    uint32_t entryCount;                           // 12
    qel::Ref32<const CameraRequestEntry> entries;  // 16
    uint32_t late;                                 // 20: read by the game camera, not the manager
};
static_assert(sizeof(CameraRequest) == 24);
static_assert(offsetof(CameraRequest, mode) == 4 && offsetof(CameraRequest, anchorIndex) == 8 &&
              offsetof(CameraRequest, restore) == 10 && offsetof(CameraRequest, entryCount) == 12 &&
              offsetof(CameraRequest, entries) == 16 && offsetof(CameraRequest, late) == 20);


// A camera anchor: where an anchored camera stands and how it behaves,
// read in place by the anchored camera and the camera manager's leave test.
// 96 bytes.

inline constexpr uint8_t kAnchorLookAtFocus = 0x01;
inline constexpr uint8_t kAnchorTrackFocus = 0x02;
inline constexpr uint8_t kAnchorFreeLookLimits = 0x04;
inline constexpr uint8_t kAnchorFreeLook = 0x08;
inline constexpr uint8_t kAnchorBlendIn = 0x10;
inline constexpr uint8_t kAnchorMovementLimit = 0x20;
inline constexpr uint8_t kAnchorDistanceLimit = 0x40;
inline constexpr uint8_t kAnchorAngleLimit = 0x80;
// Bit of the second flag byte.
inline constexpr uint8_t kAnchorTimeLimit = 0x01;

struct CameraAnchorRecord {
    // 0: rows right, down, forward (the default view direction) and the
    // position (before the unit offset); 4-aligned in the level data, so
    // read through CAMERA_AnchorTransform.
    float transform[4][4];
    float freeLookYawLimit;    // 64: degrees, with kAnchorFreeLookLimits
    float freeLookPitchLimit;  // 68
    float movementLimit;       // 72: how far the focus may move from its start
    float distanceLimit;       // 76: between the focus and the camera
    float angleLimit;          // 80: degrees between the look and the start direction
    float timeLimit;           // 84: seconds
    float transitionTime;      // 88: seconds of a blend into or out of the anchored camera
    uint8_t flags;             // 92: kAnchor*
    uint8_t flags2;            // 93: kAnchorTimeLimit
    uint8_t reserved94[2];
};
static_assert(sizeof(CameraAnchorRecord) == 96);
// The anchor's transform as a matrix.
inline qel::Matrix4 CAMERA_AnchorTransform(const CameraAnchorRecord& anchor) {
    qel::Matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = anchor.transform[r][c];
    return m;
}
inline void CAMERA_SetAnchorTransform(CameraAnchorRecord& anchor, const qel::Matrix4& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) anchor.transform[r][c] = m.m[r][c];
}
static_assert(offsetof(CameraAnchorRecord, freeLookYawLimit) == 64 && offsetof(CameraAnchorRecord, timeLimit) == 84 &&
              offsetof(CameraAnchorRecord, transitionTime) == 88 && offsetof(CameraAnchorRecord, flags) == 92 &&
              offsetof(CameraAnchorRecord, flags2) == 93);

// A key of a camera spline: position and tangent (w unused). Segment s runs
// from key s to key s + 1. 32 bytes.
struct CameraSplineKey {
    float position[4];
    float tangent[4];
};
static_assert(sizeof(CameraSplineKey) == 32);

// The markup list of a kind-3 position path: references to markup records of
// the unit (compared with the current camera markup's record, never read).
struct CameraPathMarkupList {
    uint32_t count;
    qel::Ref32<const qel::Ref32<const MarkupRecord>> entries;
};
static_assert(sizeof(CameraPathMarkupList) == 8);

// A force of a position path: the camera's 68-byte force record (its layout is
// the camera settings' one); the level only counts and bounds them.
inline constexpr uint32_t kCameraPathForceSize = 68;

// A position path the game camera's orbit steers toward. 112 bytes.
inline constexpr int32_t kCameraPathNearestToPivot = 0;
inline constexpr int32_t kCameraPathMarkupProgress = 1;
inline constexpr int32_t kCameraPathMarkupReversed = 2;
inline constexpr int32_t kCameraPathMarkupListed = 3;
struct CameraPositionPath {
    uint8_t reserved0[68];
    uint32_t keyCount;                       // 68
    qel::Ref32<const CameraSplineKey> keys;  // 72
    int32_t kind;                            // 76: kCameraPath...
    // 80: kind 0 the offset along the spline direction (a float); kind 3 a
    // Ref32 to its CameraPathMarkupList; other kinds unused.
    uint32_t offsetOrList;
    float maxAngularSpeed;                   // 84: degrees per second
    float distanceSpeed;                     // 88: units per second
    float captureRadius;                     // 92
    uint32_t forceCount;                     // 96
    qel::Ref32<const uint8_t> forces;        // 100: forceCount x kCameraPathForceSize
    uint8_t distanceOn;                      // 104
    uint8_t captureOn;                       // 105
    uint8_t pad106[6];
};
static_assert(sizeof(CameraPositionPath) == 112);
static_assert(offsetof(CameraPositionPath, keyCount) == 68 && offsetof(CameraPositionPath, kind) == 76 &&
              offsetof(CameraPositionPath, offsetOrList) == 80 && offsetof(CameraPositionPath, captureRadius) == 92 &&
              offsetof(CameraPositionPath, forces) == 100 && offsetof(CameraPositionPath, distanceOn) == 104);

// A look path the game camera's look point moves along. 96 bytes.
struct CameraLookPathRecord {
    uint8_t reserved0[68];
    uint32_t keyCount;                       // 68
    qel::Ref32<const CameraSplineKey> keys;  // 72
    uint32_t holdWord;                       // 76: non-zero: the point is not moved
    float offset;                            // 80: along the spline direction
    uint8_t reserved84[12];
};
static_assert(sizeof(CameraLookPathRecord) == 96);
static_assert(offsetof(CameraLookPathRecord, holdWord) == 76 && offsetof(CameraLookPathRecord, offset) == 80);

// A path a follow-spline camera rides beside the player: its points (a
// spline of keys), how the player's progress picks the point, how far the
// camera moves in one update and the look bias it allows. 96 bytes.
inline constexpr uint8_t kFollowPathLookBias = 0x1;     // the player may bias the view
inline constexpr uint8_t kFollowPathBiasLimits = 0x2;   // within the path's own limits
struct CameraFollowPathRecord {
    uint8_t reserved0[68];
    uint32_t pointCount;                       // 68
    qel::Ref32<const CameraSplineKey> points;  // 72
    uint8_t progressMode;                      // 76: 0 nearest point, 1 and 2 the player's progress along its markup
    uint8_t pad77[3];
    float maxStep;                             // 80: the most the camera moves in one update
    float yawLimit;                            // 84: degrees of look bias
    float pitchLimit;                          // 88
    uint8_t flags;                             // 92: kFollowPath*
    uint8_t pad93[3];
};
static_assert(sizeof(CameraFollowPathRecord) == 96);
static_assert(offsetof(CameraFollowPathRecord, pointCount) == 68 && offsetof(CameraFollowPathRecord, progressMode) == 76 &&
              offsetof(CameraFollowPathRecord, maxStep) == 80 && offsetof(CameraFollowPathRecord, yawLimit) == 84 &&
              offsetof(CameraFollowPathRecord, flags) == 92);

// A focus point placed in the unit. 256 bytes. Curves are 64-byte byte curves.
inline constexpr uint8_t kFocusPointLineOfSight = 0x01;
inline constexpr uint8_t kFocusPointPlayerInRadius = 0x02;
inline constexpr uint8_t kFocusPointEnabled = 0x04;
inline constexpr uint8_t kFocusPointViewTest = 0x08;
inline constexpr uint8_t kFocusPointFallOff = 0x10;
inline constexpr uint8_t kFocusPointCommanded = 0x20;   // activated by a camera command
struct CameraFocusPointRecord {
    float position[3];                       // 0: unit-local
    uint8_t reserved12[8];
    float weight;                            // 20: percent
    float activationRadius;                  // 24
    float viewRadius;                        // 28
    float fallOffDistance;                   // 32
    uint8_t fallOffCurve[64];                // 36
    int32_t fadeInMode;                      // 100: 0 stick, 1 distance, 2 time, other instant
    float fadeInTime;                        // 104
    uint8_t fadeInCurve[64];                 // 108
    uint8_t fadeInCurveOn;                   // 172
    uint8_t pad173[3];
    int32_t fadeOutMode;                     // 176
    float fadeOutTime;                       // 180
    uint8_t fadeOutCurve[64];                // 184
    uint8_t fadeOutCurveOn;                  // 248
    uint8_t pad249[3];
    uint8_t flags;                           // 252: kFocusPoint...
    uint8_t pad253[3];
};
static_assert(sizeof(CameraFocusPointRecord) == 256);
static_assert(offsetof(CameraFocusPointRecord, weight) == 20 && offsetof(CameraFocusPointRecord, fallOffCurve) == 36 &&
              offsetof(CameraFocusPointRecord, fadeInMode) == 100 && offsetof(CameraFocusPointRecord, fadeInCurveOn) == 172 &&
              offsetof(CameraFocusPointRecord, fadeOutMode) == 176 && offsetof(CameraFocusPointRecord, fadeOutCurveOn) == 248 &&
              offsetof(CameraFocusPointRecord, flags) == 252);

// An event of a camera spline's key or look-at point: {kind, value, second
// value}. The value word is an int (a spline index, a script value, a shake
// key) or a float (seconds, degrees) by the kind; the second value (a float)
// only serves the look-at blend of kind 1. 12 bytes.
struct CameraSplineEvent {
    int32_t kind;      // 0
    uint32_t value;    // 4
    float second;      // 8
};
static_assert(sizeof(CameraSplineEvent) == 12);
inline float CAMERA_SplineEventSeconds(const CameraSplineEvent& event) {
    float f;
    std::memcpy(&f, &event.value, sizeof f);
    return f;
}

// A key of a camera spline's position spline. 192 bytes.
struct CameraSplinePositionKey {
    float position[4];                          // 0: spline-local
    float rotation[4];                          // 16: quaternion {x, y, z, w}
    float tangent[4];                           // 32
    float time;                                 // 48: seconds (timed modes)
    uint16_t easing[64];                        // 52: 0..65535 meaning 0..1 (time mode 3)
    uint32_t eventCount;                        // 180
    qel::Ref32<const CameraSplineEvent> events; // 184
    uint8_t pad188[4];
};
static_assert(sizeof(CameraSplinePositionKey) == 192);
static_assert(offsetof(CameraSplinePositionKey, rotation) == 16 && offsetof(CameraSplinePositionKey, tangent) == 32 &&
              offsetof(CameraSplinePositionKey, time) == 48 && offsetof(CameraSplinePositionKey, easing) == 52 &&
              offsetof(CameraSplinePositionKey, eventCount) == 180 && offsetof(CameraSplinePositionKey, events) == 184);

// A point of a camera spline's look-at spline. 176 bytes.
struct CameraSplineLookAtPoint {
    float position[4];                          // 0
    float tangent[4];                           // 16
    float time;                                 // 32
    uint16_t easing[64];                        // 36
    uint8_t relative;                           // 164: relative to the first player's model
    uint8_t pad165[3];
    uint32_t eventCount;                        // 168
    qel::Ref32<const CameraSplineEvent> events; // 172
};
static_assert(sizeof(CameraSplineLookAtPoint) == 176);
static_assert(offsetof(CameraSplineLookAtPoint, time) == 32 && offsetof(CameraSplineLookAtPoint, easing) == 36 &&
              offsetof(CameraSplineLookAtPoint, relative) == 164 && offsetof(CameraSplineLookAtPoint, eventCount) == 168 &&
              offsetof(CameraSplineLookAtPoint, events) == 172);

// Time modes of the position spline and of the look-at spline.
inline constexpr int32_t kSplinePositionTimed = 0;
inline constexpr int32_t kSplinePositionSpeed = 2;
inline constexpr int32_t kSplinePositionEased = 3;
inline constexpr int32_t kSplineLookAtSpeed = 0;
inline constexpr int32_t kSplineLookAtTimed = 1;
inline constexpr int32_t kSplineLookAtEased = 2;

// A camera spline of the unit, the path an auto-spline camera flies. 112
// bytes. Positions are relative to the spline's base position (the position
// row of its transform; the unit's origin without one), itself unit-local.
struct CameraSplineRecord {
    qel::Ref32<const float> transform;                  // 0: 16 floats, rows right, down, forward, position; 0 none
    qel::Ref32<const CameraSplinePositionKey> keys;     // 4
    uint32_t keyCount;                                  // 8
    int32_t timeMode;                                   // 12: kSplinePosition*
    float speed;                                        // 16: units per second (speed mode)
    qel::Ref32<const CameraSplineLookAtPoint> lookAt;   // 20
    uint32_t lookAtCount;                               // 24
    int32_t lookAtTimeMode;                             // 28: kSplineLookAt*
    float lookAtSpeed;                                  // 32
    qel::Ref32<const char> name;                        // 36: for the debug display; 0 none
    uint8_t reserved40[36];
    float fov;                               // 76: degrees
    float blendIn;                           // 80: seconds of the blend into the spline's camera
    float blendOut;                          // 84: seconds of the blend out of it
    uint8_t reserved88[12];
    uint8_t hasLookAt;                       // 100
    uint8_t stretchLookAt;                   // 101: look-at timing stretched to the position spline's
    uint8_t reserved102[10];
};
static_assert(sizeof(CameraSplineRecord) == 112);
static_assert(offsetof(CameraSplineRecord, keyCount) == 8 && offsetof(CameraSplineRecord, lookAt) == 20 &&
              offsetof(CameraSplineRecord, name) == 36 && offsetof(CameraSplineRecord, fov) == 76 &&
              offsetof(CameraSplineRecord, blendIn) == 80 && offsetof(CameraSplineRecord, blendOut) == 84 &&
              offsetof(CameraSplineRecord, hasLookAt) == 100);
// Where a spline's points start: the position row of its transform (the
// transform is 4-aligned in the level data, so read by copy).
inline qel::Vector3 CAMERA_SplineBasePosition(const CameraSplineRecord& spline) {
    if (spline.transform.IsNull()) return qel::Vector3(0.0f, 0.0f, 0.0f);
    float row[3];
    std::memcpy(row, spline.transform.Get() + 12, sizeof row);
    return qel::Vector3(row[0], row[1], row[2]);
}

// Sound geometry (soundItems): the unit's region graph for sound propagation.
// The 48-byte items are the regions, the 64-byte items their portals, in
// region order. Offsets are Ref32 into the level's own section; positions are
// the unit's own (the registry adds the unit's offset).
struct LevelSoundRegion {
    float centre[3];                    // 0: bounding sphere
    float radius;                       // 12
    qel::Ref32<float> planes;           // 16: planeCount x {nx, ny, nz, d}: inside where n.p + d <= 0
    uint32_t planeCount;                // 20
    uint32_t firstPortal;               // 24: index into the unit's portal items
    uint32_t portalCount;               // 28
    uint32_t reserved[4];               // 32
};
static_assert(sizeof(LevelSoundRegion) == 48);

struct LevelSoundPortal {
    float plane[4];                     // 0: {nx, ny, nz, d}
    float point[3];                     // 16: the reference point a path passes through
    float pad28;
    int32_t targetRegion;               // 32: a region of this unit, or -1: the region of a
                                        //     neighbouring unit's portal with the same id
    int32_t portalId;                   // 36
    qel::Ref32<float> distances;        // 40: the row of portal-to-portal distances: from this
                                        //     portal to each portal of its target region
    uint32_t distanceCount;             // 44: the target region's portal count
    qel::Ref32<float> polygon;          // 48: polygonCount x {x, y, z}: the opening, a convex
                                        //     polygon on the plane, vertices in order (none: a
                                        //     path always bends at the reference point)
    uint32_t polygonCount;              // 52
    uint32_t reserved[2];               // 56
};
static_assert(sizeof(LevelSoundPortal) == 64);
static_assert(offsetof(LevelSoundPortal, polygon) == 48 && offsetof(LevelSoundPortal, polygonCount) == 52);

// ---- Navigation data --------------------------------------------------------
// One of a unit's navigation images (platform/nav/nav_format.h), which the
// path-finding kit reads and writes in place while it holds it: the first
// entry is the unit's navigation graphs, the second its second resource
// (volume graphs).
struct LevelNavImage {
    qel::Ref32<uint8_t> image;   // 0: 0 = none
    uint32_t size;               // 4: bytes of the image, inside the level
    int32_t handle;              // 8: the kit's resource while it holds it; -1 as written
    uint32_t reserved;           // 12
};
static_assert(sizeof(LevelNavImage) == 16);

// A link group of the unit: a link from point 0 to point 1, or with four
// points from the segment 0-1 to the segment 2-3, in the unit's space.
struct LevelNavLinkPoint {
    float position[3];
    uint32_t enabled;            // 12: 0 = this end is off
};
static_assert(sizeof(LevelNavLinkPoint) == 16);
struct LevelNavLinkGroup {
    uint32_t pointCount;                 // 0: 2 to 4 (fewer: no link; more: the first 4)
    LevelNavLinkPoint points[4];         // 4
    uint8_t bidirectional;               // 68
    uint8_t pad69[3];
    uint8_t areaFilter[16];              // 72: non-zero byte i: areas with flag i are not used
    float cost;                          // 88
    uint32_t type;                       // 92: the movers that may take it; 0 every mover
    uint32_t params[2];                  // 96: the link's two parameters
    int32_t layer;                       // 104
    uint32_t link;                       // 108: the kit's link while the unit's data is held; 0 as written
};
static_assert(sizeof(LevelNavLinkGroup) == 112);
static_assert(offsetof(LevelNavLinkGroup, bidirectional) == 68 && offsetof(LevelNavLinkGroup, areaFilter) == 72 &&
              offsetof(LevelNavLinkGroup, cost) == 88 && offsetof(LevelNavLinkGroup, layer) == 104);

// A jump helper of the unit: a navigation shortcut the scripts switch on and
// off by id, through the link group it names.
struct LevelJumpHelper {
    uint16_t id;                 // 0: the id scripts name it by
    uint16_t pad2;
    int32_t linkGroup;           // 4: index into the unit's link groups; -1 none
    uint32_t enabled;            // 8: run time: 0 while switched off
    uint32_t reserved12;
};
static_assert(sizeof(LevelJumpHelper) == 16 && offsetof(LevelJumpHelper, linkGroup) == 4);

// What the menus read of a level: its level-progression index (a level of
// the current game mode's level table; -1 none), whether its map is off, and
// how a world position maps onto its map: ((x + offset[0]) x scale[0],
// -(y + offset[1]) x scale[1]).
struct LevelMapInfo {
    int32_t progressionIndex;                // 0
    uint8_t mapDisabled;                     // 4: not 0: the map is off
    uint8_t pad[3];
    float offset[2];                         // 8
    float scale[2];                          // 16
};
static_assert(sizeof(LevelMapInfo) == 24 && offsetof(LevelMapInfo, offset) == 8 && offsetof(LevelMapInfo, scale) == 16);

struct LevelRecord {
    uint32_t version;                        // 0: kLevelRecordVersion
    int32_t unitId;                          // 4
    LevelSettings settings;                  // 8
    float heightPlane;                       // 36: a z value; 0 = none
    float baseOffset[3];                     // 40: subtracted from intro and path positions
    float basePosition[4];                   // 52
    LevelList<LevelIntro> intros;            // 68
    LevelList<LevelSignal> signals;          // 76
    LevelList<LevelPortal> portals;          // 84
    LevelList<LevelTerrainGroup> terrainGroups;  // 92
    LevelList<LevelPlacement> placements;    // 100
    LevelList<LevelPath> paths;              // 108
    LevelList<MarkupRecord> markupBoxes;     // 116: the markup records
    LevelList<MarkupSource> markupPolylines;  // 124: the markup sources
    LevelList<LevelPointGroup> pointGroups;  // 132
    LevelList<LevelLight> lights;            // 140
    LevelList<LevelCell> cells;              // 148
    LevelList<LevelSoundMarker> soundMarkers;  // 156
    LevelList<LevelOptionalRecord> handleRecords;  // 164
    LevelList<LevelOptionalRecord> effectRecords;  // 172
    qel::Ref32<void> optionalData[2];        // 180
    LevelList<LevelStreamGroup> streamGroups;  // 188: the groups the cells name by index
    LevelList<LevelBox> boxes;               // 196
    qel::Ref32<LevelCollisionRecord> collision;  // 204: 0 = none
    // Sound geometry: 48-byte and 64-byte items.
    LevelList<uint8_t> soundItems[2];        // 208
    uint16_t ambienceObjectId;               // 224: the level's ambience object; 0 = the default
    uint16_t pad226;
    qel::Ref32<LevelWeather> weather;        // 228: 0 = no weather settings
    qel::Ref32<LevelMarkerBlock> markerBlock;  // 232: 0 = none
    LevelList<LevelKeyedObject> keyedObjects;  // 236: the keyed object table
    qel::Ref32<LevelSurfaceDescriptor> defaultSurface;  // 244: given to terrain groups without one; 0 = none
    LevelList<LevelPlannerObstacle> plannerObstacles;  // 248
    qel::Ref32<LevelObjectSettings> levelObject;  // 256: 0 = no level object, default level values
    // 260: the unit's scene block; 0 = the unit takes no part in the scene.
    // When set, the cells list holds one record per scene cell, in its order.
    qel::Ref32<qel::CellGroupData> sceneBlock;
    // 264: instances that fall below this height leave play (the animation
    // pass removes them, family 29 excepted).
    float killHeight;
    // 268: the unit's collision meshes, placed in the physics world while the
    // unit is loaded; 0 = none.
    qel::Ref32<LevelCollisionMeshBlock> collisionMeshes;
    // 272: the unit's environment (fog, clip distances, ambient); 0 = none,
    // the views keep what the last blend gave them.
    qel::Ref32<LevelUnitEnvironment> environmentRecord;
    // 276: the unit's placed lights, switched and faded by the frame; 0 = none.
    qel::Ref32<LevelList<LevelUnitLight>> unitLights;
    // 280: the unit's screen-overlay block; 0 = none.
    qel::Ref32<LevelScreenOverlayBlock> screenOverlays;
    // 284: the unit's placed models, each drawn with one scene entity.
    LevelList<LevelUnitObject> unitObjects;
    // 292: the base height of the unit's water reflection planes, to which
    // each water entry adds its own height.
    float reflectionHeight;
    // 296: the unit's water surfaces. A record written before this list
    // ends at 296 bytes and loads with none (LevelRecord_WaterSurfaces).
    LevelList<LevelWaterSurface> waterSurfaces;
    // 304: the view biases of the unit: how far its views' aim tilts along
    // the camera's right (first) and down (second) axes. A record written
    // before them ends at 304 bytes and reads none (LevelRecord_ViewBias).
    float viewBias[2];
    // 312: the unit's cinematic value, which a cinematic takes while its
    // camera stands over the unit (0 none; LevelRecord_CinematicValue).
    uint32_t cinematicValue;
    // ---- The cameras' lists ----
    // 316: the position paths and 324 the look paths of the game camera; 332
    // the placed focus points. A record that ends before a list loads with
    // none (LevelRecord_CameraPositionPaths and the two after it).
    LevelList<CameraPositionPath> cameraPositionPaths;
    LevelList<CameraLookPathRecord> cameraLookPaths;
    LevelList<CameraFocusPointRecord> cameraFocusPoints;
    // 340: the unit's camera request, whose entries the game camera applies
    // while its target is in the unit (none when it lists no entries). A
    // record that ends before it has none (LevelRecord_CameraRequest).
    CameraRequest cameraRequest;
    // 364: the unit's camera anchors.
    LevelList<CameraAnchorRecord> cameraAnchors;
    // 372: the unit's camera splines.
    LevelList<CameraSplineRecord> cameraSplines;
    // 380: the paths the follow-spline camera rides.
    LevelList<CameraFollowPathRecord> cameraFollowPaths;
    // ---- 388: navigation. A record that ends before 416 has none.
    // 388: the unit's navigation images; 396: its link groups.
    LevelList<LevelNavImage> navImages;
    LevelList<LevelNavLinkGroup> navLinkGroups;
    // 404: the relocation vector: the offset the set-up takes off the
    // unit's positions, which its navigation data shares.
    float navRelocation[3];
    // 416: the planner volumes. A record that ends before 424 has none
    // (LevelRecord_PlannerVolumes).
    LevelList<LevelPlannerVolume> plannerVolumes;
    // 424: the unit's waypoint sets, which enemy scripts name by index. A
    // record that ends before 432 has none (LevelRecord_WaypointSets).
    LevelList<LevelWaypointSet> waypointSets;
    // 432: the unit's cinematics, which scripts name by index: each entry a
    // NUL-terminated stream name. A record that ends before 440 has none
    // (LevelRecord_CinematicNames).
    LevelList<qel::Ref32<const char>> cinematicNames;
    // 440: the level's place in the progression and its map. A record that
    // ends before 464 has none (LevelRecord_Map).
    LevelMapInfo map;
    // 464: the unit signals, and 472 and 476 which of them (index + 1; 0
    // none) an instance entering the unit's water and its head coming up
    // through the surface run. A record that ends before 480 has none
    // (LevelRecord_UnitSignal).
    LevelList<LevelUnitSignal> unitSignals;
    uint32_t enterSignal;
    uint32_t surfaceSignal;
    // 480: the unit's jump helpers. A record that ends before 488 has none
    // (LevelRecord_JumpHelpers).
    LevelList<LevelJumpHelper> jumpHelpers;
    // 488: which unit signal (index + 1; 0 none) a player entering the unit
    // runs (its switch record). A record that ends before 492 has none
    // (LevelRecord_SwitchSignal).
    uint32_t switchSignal;
    // 492: the level's current objective: an entry of the current level
    // set's objective table (-1 none), and the objective flag (not 0: the
    // objective screens take the default). A record that ends before 496
    // has none (LevelRecord_Objective).
    int16_t objectiveIndex;
    uint8_t objectiveFlag;
    uint8_t pad495;
};
static_assert(sizeof(LevelRecord) == 496);
inline constexpr uint32_t kLevelRecordSignalsEnd = 480;
inline constexpr uint32_t kLevelRecordSwitchEnd = 492;
inline constexpr uint32_t kLevelRecordObjectiveEnd = 496;
static_assert(offsetof(LevelRecord, objectiveIndex) == kLevelRecordSwitchEnd &&
              offsetof(LevelRecord, objectiveFlag) == 494);
static_assert(offsetof(LevelRecord, jumpHelpers) == kLevelRecordSignalsEnd);
static_assert(offsetof(LevelRecord, switchSignal) + sizeof(uint32_t) == kLevelRecordSwitchEnd);
static_assert(offsetof(LevelRecord, unitSignals) == 464 && offsetof(LevelRecord, enterSignal) == 472 &&
              offsetof(LevelRecord, surfaceSignal) == 476);
static_assert(offsetof(LevelRecord, map) == 440);
static_assert(offsetof(LevelRecord, cinematicNames) == 432);
static_assert(offsetof(LevelRecord, waypointSets) == 424);
static_assert(offsetof(LevelRecord, plannerVolumes) == 416);
static_assert(offsetof(LevelRecord, viewBias) == 304 && offsetof(LevelRecord, cinematicValue) == 312 &&
              offsetof(LevelRecord, cameraPositionPaths) == 316 &&
              offsetof(LevelRecord, cameraLookPaths) == 324 && offsetof(LevelRecord, cameraFocusPoints) == 332 &&
              offsetof(LevelRecord, cameraRequest) == 340 && offsetof(LevelRecord, cameraAnchors) == 364 &&
              offsetof(LevelRecord, cameraSplines) == 372 && offsetof(LevelRecord, cameraFollowPaths) == 380);
static_assert(offsetof(LevelRecord, navImages) == 388 && offsetof(LevelRecord, navLinkGroups) == 396 &&
              offsetof(LevelRecord, navRelocation) == 404);
static_assert(offsetof(LevelRecord, waterSurfaces) == 296);
static_assert(offsetof(LevelRecord, unitObjects) == 284);
static_assert(offsetof(LevelRecord, reflectionHeight) == 292);
static_assert(offsetof(LevelRecord, environmentRecord) == 272);
static_assert(offsetof(LevelRecord, unitLights) == 276);
static_assert(offsetof(LevelRecord, screenOverlays) == 280);
static_assert(offsetof(LevelRecord, killHeight) == 264);
static_assert(offsetof(LevelRecord, collisionMeshes) == 268);
static_assert(offsetof(LevelRecord, sceneBlock) == 260);
static_assert(offsetof(LevelRecord, levelObject) == 256);
static_assert(offsetof(LevelRecord, plannerObstacles) == 248);
static_assert(offsetof(LevelRecord, defaultSurface) == 244);
static_assert(offsetof(LevelRecord, keyedObjects) == 236);
static_assert(offsetof(LevelRecord, markerBlock) == 232);
static_assert(offsetof(LevelRecord, streamGroups) == 188);
static_assert(offsetof(LevelRecord, soundItems) == 208);
static_assert(offsetof(LevelRecord, ambienceObjectId) == 224);
static_assert(offsetof(LevelRecord, weather) == 228);
static_assert(offsetof(LevelRecord, settings) == 8);
static_assert(offsetof(LevelRecord, heightPlane) == 36);
static_assert(offsetof(LevelRecord, intros) == 68);
static_assert(offsetof(LevelRecord, portals) == 84);
static_assert(offsetof(LevelRecord, optionalData) == 180);

// Checks the level section of `size` bytes at `level` (already fixed up): the
// version, and every count and reference the streaming code reads (intros with
// their names, signals, portals, cells with their items, references and
// fields, stream-group indices, point groups, placements, paths with their
// node-reference tables, boxes, lights, terrain groups with their collision
// records and surface descriptors, the default surface, the collision record, sound
// geometry, the environment field, the navigation entries, the level object
// settings, the scene block with its cells, names, portals, links, occluders
// and partitions, the water surfaces, the camera paths with their keys, forces
// and markup lists, the placed focus points, the unit's camera request with
// its mode word and entries, the camera anchors, the camera splines, the
// follow paths with their
// points, the navigation images and link groups, the planner volumes) lies
// inside the section, and that no two of
// these records share a byte (load steps write into them). A record of at
// least kLevelRecordShortestSize bytes that ends before its water-surface
// list is accepted with none; a surface mesh finer than kWaterSurfaceMaxCells
// a side is refused. False with `why` set otherwise.
bool LevelRecord_Check(const LevelRecord* level, uint32_t size, std::string* why);

// The shortest level record that loads: one written before the water-surface list.
inline constexpr uint32_t kLevelRecordShortestSize = offsetof(LevelRecord, waterSurfaces);
// The finest water-surface mesh a level may ask for, per side.
inline constexpr uint16_t kWaterSurfaceMaxCells = 64;
// The water surfaces of a level record of `size` bytes: none when the
// record ends before its list.
LevelList<LevelWaterSurface> LevelRecord_WaterSurfaces(const LevelRecord* level, uint32_t size);
// The cameras' lists of a level record of `size` bytes: none when the record
// ends before the list.
LevelList<CameraPositionPath> LevelRecord_CameraPositionPaths(const LevelRecord* level, uint32_t size);
LevelList<CameraLookPathRecord> LevelRecord_CameraLookPaths(const LevelRecord* level, uint32_t size);
LevelList<CameraFocusPointRecord> LevelRecord_CameraFocusPoints(const LevelRecord* level, uint32_t size);
// The unit's camera request of a level record of `size` bytes, or null when
// the record ends before it.
const CameraRequest* LevelRecord_CameraRequest(const LevelRecord* level, uint32_t size);
LevelList<CameraAnchorRecord> LevelRecord_CameraAnchors(const LevelRecord* level, uint32_t size);
LevelList<CameraFollowPathRecord> LevelRecord_CameraFollowPaths(const LevelRecord* level, uint32_t size);
LevelList<CameraSplineRecord> LevelRecord_CameraSplines(const LevelRecord* level, uint32_t size);
// The two view biases of a level record of `size` bytes into out; zeros when
// the record ends before them or holds a value that is not a finite number.
void LevelRecord_ViewBias(const LevelRecord* level, uint32_t size, float out[2]);
// The navigation block of a level record of `size` bytes: empty lists and
// no relocation vector (false) when the record ends before it.
inline constexpr uint32_t kLevelRecordNavigationEnd = offsetof(LevelRecord, plannerVolumes);
LevelList<LevelNavImage> LevelRecord_NavImages(const LevelRecord* level, uint32_t size);
LevelList<LevelNavLinkGroup> LevelRecord_NavLinkGroups(const LevelRecord* level, uint32_t size);
bool LevelRecord_HasNavigation(const LevelRecord* level, uint32_t size);
// The planner volumes of a level record of `size` bytes: none when the record
// ends before the list.
LevelList<LevelPlannerVolume> LevelRecord_PlannerVolumes(const LevelRecord* level, uint32_t size);
LevelList<LevelWaypointSet> LevelRecord_WaypointSets(const LevelRecord* level, uint32_t size);
LevelList<qel::Ref32<const char>> LevelRecord_CinematicNames(const LevelRecord* level, uint32_t size);
// The unit's jump helpers; none when the record ends before the list.
LevelList<LevelJumpHelper> LevelRecord_JumpHelpers(const LevelRecord* level, uint32_t size);
// The level's map block; null when the record ends before it.
const LevelMapInfo* LevelRecord_Map(const LevelRecord* level, uint32_t size);
// Entry `index` of the unit signals of a level record of `size` bytes; null
// past the list or when the record ends before it.
const LevelUnitSignal* LevelRecord_UnitSignal(const LevelRecord* level, uint32_t size, int32_t index);
// The unit's enter and surface signals; null when it has none.
const LevelUnitSignal* LevelRecord_EnterSignal(const LevelRecord* level, uint32_t size);
const LevelUnitSignal* LevelRecord_SurfaceSignal(const LevelRecord* level, uint32_t size);
// The unit's switch record: the signal a player entering the unit runs;
// null when it has none or the record ends before its index.
const LevelUnitSignal* LevelRecord_SwitchSignal(const LevelRecord* level, uint32_t size);
// The first unit signal with that signal id; null when none has it.
const LevelUnitSignal* LevelRecord_FindUnitSignal(const LevelRecord* level, uint32_t size, int32_t id);
// Entry `index` of the unit's cinematic name list; null past its end.
const char* LevelRecord_CinematicName(const LevelRecord* level, uint32_t size, int32_t index);
// The level's current objective index and objective flag; -1 and 0 when
// the record ends before them.
struct LevelObjectiveState {
    int32_t index = -1;
    uint8_t flag = 0;
};
LevelObjectiveState LevelRecord_Objective(const LevelRecord* level, uint32_t size);
// The cinematic value of a level record of `size` bytes; 0 when the record
// ends before it.
uint32_t LevelRecord_CinematicValue(const LevelRecord* level, uint32_t size);
