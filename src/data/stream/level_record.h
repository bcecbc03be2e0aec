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
#include <string>

#include "core/fields/vector_field.h"
#include "core/memory/ref32.h"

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

// A placed object of the level (an intro); 160 bytes. Only the members the
// streaming and introduction code read are named; the rest is kept as read.
struct LevelIntro {
    float rotation[4];           // 0: Euler angles x, y, z (radians), fourth word kept
    float position[4];           // 16
    uint8_t reserved32[32];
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
    uint8_t reserved115[5];
    float scale[3];              // 120: used with kIntro113Scale
    uint8_t reserved132[4];
    qel::Ref32<IntroOverrides> overrides;   // 136: 0 = none
    uint32_t scriptId;           // 140: intro script type id; 0 = none
    uint8_t reserved144[16];
};
static_assert(sizeof(LevelIntro) == 160);
static_assert(offsetof(LevelIntro, miniScale) == 64);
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
struct LevelSignal;          // signal records
struct LevelPortal;          // stream portals, 256 bytes each
struct LevelTerrainGroup;    // terrain groups with their collision entries
struct LevelPlacement;       // the 144-byte placement records
struct LevelPath;            // path records with their nodes
struct LevelMarkupBox;       // markup boxes
struct LevelMarkupPolyline;  // markup polylines
struct LevelPointGroup;      // records holding a list of points
struct LevelLight;           // light records
struct LevelCell;            // cells with their stream-group names
struct LevelSoundMarker;     // sound markers
struct LevelAreaBlend;       // the level's own area-blend block
struct LevelOptionalRecord;  // registered handle and effect records

// Settings block: copied into the unit slot at load end; the flags word steers
// the load (bit 0: no height plane lies above the level).
struct LevelSettings {
    float values[3];
    uint8_t bytes[3];
    uint8_t pad;                 // the slot's copy sets it to 0
    uint32_t flags;
    qel::Ref32<qel::VectorFieldDef> environment;   // the level-wide wind field; 0 = none
    qel::Ref32<LevelAreaBlend> areaBlend;          // 0 = none
};
static_assert(sizeof(LevelSettings) == 28);
static_assert(offsetof(LevelSettings, flags) == 16);
static_assert(offsetof(LevelSettings, environment) == 20);

inline constexpr uint32_t kLevelFlagNoPlaneAbove = 0x1;

// The level's weather settings.
struct LevelWeather {
    uint32_t flags;                   // bit 1: weather sound variable; kLevelWeatherFarStreaks
    int32_t flashMin;                 // whole frames between flashes; max < min: no flashes
    int32_t flashMax;
    float dropRowThreshold;           // viewer speed from which drops start anywhere on screen
    int32_t streakDepthThreshold;     // depth beyond which streaks fall slower
    int32_t farStreakDepthThreshold;  // the same for far-streak levels
};
static_assert(sizeof(LevelWeather) == 24);
static_assert(offsetof(LevelWeather, dropRowThreshold) == 12);
inline constexpr uint32_t kLevelWeatherFarStreaks = 0x20000;

// A count and the first of `count` records.
template <class T>
struct LevelList {
    uint32_t count;
    qel::Ref32<T> first;
};
static_assert(sizeof(LevelList<LevelIntro>) == 8);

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
    LevelList<LevelMarkupBox> markupBoxes;   // 116
    LevelList<LevelMarkupPolyline> markupPolylines;  // 124
    LevelList<LevelPointGroup> pointGroups;  // 132
    LevelList<LevelLight> lights;            // 140
    LevelList<LevelCell> cells;              // 148
    LevelList<LevelSoundMarker> soundMarkers;  // 156
    LevelList<LevelOptionalRecord> handleRecords;  // 164
    LevelList<LevelOptionalRecord> effectRecords;  // 172
    qel::Ref32<void> optionalData[2];        // 180
    uint16_t ambienceObjectId;               // 188: the level's ambience object; 0 = the default
    uint16_t pad190;
    qel::Ref32<LevelWeather> weather;        // 192: 0 = no weather settings
};
static_assert(sizeof(LevelRecord) == 196);
static_assert(offsetof(LevelRecord, ambienceObjectId) == 188);
static_assert(offsetof(LevelRecord, weather) == 192);
static_assert(offsetof(LevelRecord, settings) == 8);
static_assert(offsetof(LevelRecord, heightPlane) == 36);
static_assert(offsetof(LevelRecord, intros) == 68);
static_assert(offsetof(LevelRecord, portals) == 84);
static_assert(offsetof(LevelRecord, optionalData) == 180);

// Checks the members the streaming code reads so far against a level section of
// `size` bytes at `level` (already fixed up): the version, and every intro lies
// inside the section with its name NUL-terminated there. False with `why` set
// otherwise.
bool LevelRecord_Check(const LevelRecord* level, uint32_t size, std::string* why);
