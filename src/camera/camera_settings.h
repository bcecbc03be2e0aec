// Camera settings records: data items of the global banks, each configuring
// the camera of one mode, and the other camera data the game reads in place
// (anchors of the level data). One layout per record, shared by the cameras
// and the demo-data writer. Every record begins with the camera mode it is for
// (a 32-bit word at 0); its own fields start at byte 16. Pointer slots are
// Ref32 (arena offsets written by the loader's fix-up), so a record is checked
// against its data item before anything reads through one.
//
// Records are read on demand by data id (never cached): the item may be
// replaced or dropped between frames. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "camera/camera_curves.h"
#include "camera/camera_request.h"
#include "core/math/matrix.h"
#include "core/memory/ref32.h"
#include "data/res/section_span.h"
#include "data/stream/level_record.h"

// The data-table sub-type camera settings items are written with (no
// resource type handler reads them; cameras find them by data id).
inline constexpr uint8_t kCameraSettingsItemSubType = 60;

// The first 16 bytes of every settings record.
struct CameraSettingsHeader {
    int32_t mode;              // 0: the camera mode the record configures
    uint8_t reserved4[12];     // 4: not read by any camera
};
static_assert(sizeof(CameraSettingsHeader) == 16);

// ---- The camera components' records ----
// What the camera components read from camera settings, object data and the
// response curve table: tracked-point definitions, force sets and forces,
// angle limits and angle targets, the look tuning, focus point definitions
// and the target focus parameters. A count and reference that leave their
// item select nothing (CameraDataSpan below is what each reader checks them
// against).
// The bytes of the data item a record was read from: the records it names
// must lie inside. An empty span holds only empty lists.
using CameraDataSpan = SectionSpan;

// A tracked-point modifier: kind 1 mirror the offset, 2 take segment b, both
// while animation processor a reports its mirror flag; 3 the player camera's
// axes at the segment's position; 4 the group point.
struct TrackedPointModifierRecord {
    int32_t kind;
    int32_t a;
    int32_t b;
};
static_assert(sizeof(TrackedPointModifierRecord) == 12);

// Tracked-point definition flags.
inline constexpr uint8_t kTrackedPointHeight = 0x01;        // the player's height is added
inline constexpr uint8_t kTrackedPointFollowLimits = 0x02;  // dead zone, curve and speed are given
// A tracked-point definition. 108 bytes.
struct TrackedPointDefinitionRecord {
    uint16_t segment;                                      // 0
    uint8_t pad2[2];
    float offset[3];                                       // 4
    float deadZone[3];                                     // 16
    float followSpeed;                                     // 28
    uint8_t followCurve[64];                               // 32
    uint32_t modifierCount;                                // 96: more than 2 refuses the record
    qel::Ref32<const TrackedPointModifierRecord> modifiers;  // 100
    uint8_t flags;                                         // 104: kTrackedPoint...
    uint8_t pad105[3];
};
static_assert(sizeof(TrackedPointDefinitionRecord) == 108);
static_assert(offsetof(TrackedPointDefinitionRecord, offset) == 4 &&
              offsetof(TrackedPointDefinitionRecord, followCurve) == 32 &&
              offsetof(TrackedPointDefinitionRecord, modifierCount) == 96 &&
              offsetof(TrackedPointDefinitionRecord, flags) == 104);

// A force of a force set or position path: its kind, then a factor (kinds 1,
// 2, 5, 6, 7) or a byte curve (kinds 3, 4). 68 bytes.
struct CameraForceRecord {
    int32_t kind;
    uint8_t data[64];

    float Factor() const {
        float f;
        std::memcpy(&f, data, sizeof(f));
        return f;
    }
};
static_assert(sizeof(CameraForceRecord) == 68 && sizeof(CameraForceRecord) == kCameraPathForceSize);

// A force set: an orbit angle the controller turns toward and the forces that
// weigh its speed. 20 bytes.
struct CameraForceSetRecord {
    float angle;                                  // 0: degrees (data angle)
    float strength;                               // 4: degrees per second
    int32_t mode;                                 // 8: 0 fixed, 1 lateral, 2 vertical, 3 ride motion
    uint32_t forceCount;                          // 12: the first 8 are used
    qel::Ref32<const CameraForceRecord> forces;   // 16
};
static_assert(sizeof(CameraForceSetRecord) == 20);

// An angle limit: a range about a centre with a soft edge. 20 bytes.
struct CameraAngleLimitRecord {
    float centre;      // degrees (data angle)
    float halfWidth;   // degrees
    float softWidth;   // degrees; without `soft` the half width
    float pullBack;    // degrees per second; without `soft` 100000
    uint8_t soft;
    uint8_t pad17[3];
};
static_assert(sizeof(CameraAngleLimitRecord) == 20);

// A one-shot turn: to an angle, at a speed, held for a time. 12 bytes.
struct CameraAngleRecord {
    float angle;   // degrees (data angle)
    float speed;   // degrees per second
    float hold;    // seconds
};
static_assert(sizeof(CameraAngleRecord) == 12);

// The shaping of one look axis. 28 bytes.
struct AxisTuning {
    int32_t curve;      // 0: response curve number
    float base;         // 4: degrees per second
    float accel;        // 8: degrees per second squared
    float decel;        // 12: degrees per second squared
    float fullTilt;     // 16: degrees per second
    float rampDelay;    // 20: seconds at full tilt before the rate rises
    float rampTime;     // 24: seconds; up to 0.01 counts as 0.01
};
static_assert(sizeof(AxisTuning) == 28);

// The look tuning of a camera's settings. 64 bytes (16 words).
struct LookTuning {
    AxisTuning horizontal;   // 0
    AxisTuning vertical;     // 28
    float maxAbove;          // 56: degrees above the pivot's horizontal plane
    float maxBelow;          // 60: degrees below it
};
static_assert(sizeof(LookTuning) == 64);

// The response curve table the general bank names (byte 456): a data item
// whose second word references its curves; curve number n is the n-th.
struct CameraResponseCurveTable {
    uint32_t count;
    qel::Ref32<const ByteCurve> curves;
};
static_assert(sizeof(CameraResponseCurveTable) == 8);

// How a dynamic focus point fades in and out: its fade mode (0 stick, 1
// distance, 2 time, other instant), fade time and optional curve. 76 bytes.
struct CameraFocusPointDefinition {
    int32_t fadeMode;     // 0
    float fadeTime;       // 4
    uint8_t curve[64];    // 8
    uint8_t curveOn;      // 72
    uint8_t pad73[3];
};
static_assert(sizeof(CameraFocusPointDefinition) == 76);

// What a camera's combat target focus reads of its settings. 84 bytes.
struct TargetFocusParameters {
    CameraFocusPointDefinition definition;   // 0: copied into the focus point
    float followSpeed;                       // 76: units per second
    float lingerTime;                        // 80: seconds a dead target stays in view
};
static_assert(sizeof(TargetFocusParameters) == 84 && offsetof(TargetFocusParameters, followSpeed) == 76);

// ---- The transition camera (mode 3) ----

// A blend duration for one pair of camera modes.
struct CameraTransitionPair {
    int32_t fromMode;          // 0
    int32_t toMode;            // 4
    float duration;            // 8: seconds
};
static_assert(sizeof(CameraTransitionPair) == 12);

struct CameraTransitionSettings {
    CameraSettingsHeader header;                 // 0: mode 3
    float defaultDuration;                       // 16: seconds, for pairs without an entry
    uint32_t pairCount;                          // 20
    qel::Ref32<const CameraTransitionPair> pairs;   // 24: pairCount entries
};
static_assert(sizeof(CameraTransitionSettings) == 28);
static_assert(offsetof(CameraTransitionSettings, defaultDuration) == 16 &&
              offsetof(CameraTransitionSettings, pairCount) == 20 && offsetof(CameraTransitionSettings, pairs) == 24);

// ---- The game camera (mode 11) ----

// A list of tracked-point definitions a settings record names for its pivot
// or look point, and which of them it takes.
struct TrackedPointDefinitionList {
    uint32_t count;                                          // 0
    qel::Ref32<const TrackedPointDefinitionRecord> definitions;   // 4: count x 108 bytes
};
static_assert(sizeof(TrackedPointDefinitionList) == 8);

// The situations a mode entry applies in and its commands (24 bytes each,
// the camera request entry's layout). The entry for a situation is the first
// whose keys hold it and whose command count is not 0.
struct GameCameraModeEntry {
    uint32_t keyCount;                              // 0
    qel::Ref32<const int32_t> keys;                 // 4: situation codes
    uint32_t commandCount;                          // 8
    qel::Ref32<const CameraRequestEntry> commands;  // 12
};
static_assert(sizeof(GameCameraModeEntry) == 16);

// A class of camera markup and the situations in which its request counts.
struct GameCameraContextClass {
    int8_t classNumber;                 // 0
    uint8_t reserved1[3];
    uint32_t keyCount;                  // 4
    qel::Ref32<const int32_t> keys;     // 8: situation codes
};
static_assert(sizeof(GameCameraContextClass) == 12);

// An antic of the target's object data: a short scripted look (kind 1: a
// focus point near the player; 2: also a turn to the angle records named).
struct CameraAnticRecord {
    int32_t id;                                // 0
    int32_t kind;                              // 4
    float position[3];                         // 8: in the pivot frame
    CameraFocusPointDefinition definition;     // 20: its dynamic focus point
    int32_t yawAngleIndex;                     // 96: the target's yaw angle records, -1 none
    int32_t pitchAngleIndex;                   // 100: its pitch angle records, -1 none
};
static_assert(sizeof(CameraAnticRecord) == 104 && offsetof(CameraAnticRecord, yawAngleIndex) == 96);

// The game camera's settings. Bytes 16-71 are not read. The look tuning past
// the first 344 bytes is this project's: the stick shaping the camera turns
// by (a record of 344 bytes turns with a zero tuning, so not at all).
struct GameCameraSettings {
    CameraSettingsHeader header;                          // 0: mode 11
    uint8_t reserved16[56];
    float horizonAbove;                                   // 72: degrees the camera may rise above the pivot's plane
    float horizonBelow;                                   // 76: degrees it may sink below it
    qel::Ref32<const TrackedPointDefinitionList> pivotList;   // 80
    int32_t pivotIndex;                                   // 84
    qel::Ref32<const TrackedPointDefinitionList> lookList;    // 88
    int32_t lookIndex;                                    // 92
    float distance;                                       // 96: base distance
    float fov;                                            // 100: degrees
    float collisionRadius;                                // 104: the probe radius of the collision set-up
    float distanceRate;                                   // 108: default distance rate, units per second
    uint8_t reserved112[4];
    float positionFollowSpeed;                            // 116: units per second
    float trackedPointBlendTime;                          // 120: seconds
    float collisionMinimum;                               // 124: the least distance a pull-in leaves
    ByteCurve targetFadeCurve;                            // 128
    float fadeDistance;                                   // 192
    float idleDelay;                                      // 196: seconds without look input before turning by itself
    float idleFadeTime;                                   // 200: seconds it takes to turn by itself in full
    float idleTimeScale;                                  // 204: how fast the idle time runs while the player moves
    float occlusionProbeRadius;                           // 208
    float occlusionPullInSpeed;                           // 212
    float attachBlendTime;                                // 216: seconds, for the listed attachments
    uint16_t attachIdCount;                               // 220
    uint8_t pad222[2];
    qel::Ref32<const int32_t> attachIds;                  // 224
    int32_t yawForceSetIndex;                             // 228: in the target's object data
    int32_t yawAngleIndex;                                // 232: its default yaw angle record
    int32_t pitchAngleIndex;                              // 236: its default pitch angle record
    uint8_t collisionOn;                                  // 240
    uint8_t pad241[3];
    TargetFocusParameters targetFocus;                    // 244
    uint32_t modeEntryCount;                              // 328
    qel::Ref32<const GameCameraModeEntry> modeEntries;    // 332
    uint32_t contextClassCount;                           // 336
    qel::Ref32<const GameCameraContextClass> contextClasses;  // 340
    LookTuning lookTuning;                                // 344
};
inline constexpr uint32_t kGameCameraSettingsBaseSize = 344;
static_assert(sizeof(GameCameraSettings) == kGameCameraSettingsBaseSize + sizeof(LookTuning));
static_assert(offsetof(GameCameraSettings, horizonAbove) == 72 && offsetof(GameCameraSettings, pivotList) == 80 &&
              offsetof(GameCameraSettings, lookIndex) == 92 && offsetof(GameCameraSettings, distance) == 96 &&
              offsetof(GameCameraSettings, collisionRadius) == 104 &&
              offsetof(GameCameraSettings, positionFollowSpeed) == 116 &&
              offsetof(GameCameraSettings, collisionMinimum) == 124 &&
              offsetof(GameCameraSettings, targetFadeCurve) == 128 && offsetof(GameCameraSettings, fadeDistance) == 192 &&
              offsetof(GameCameraSettings, idleTimeScale) == 204 &&
              offsetof(GameCameraSettings, attachBlendTime) == 216 &&
              offsetof(GameCameraSettings, attachIdCount) == 220 && offsetof(GameCameraSettings, attachIds) == 224 &&
              offsetof(GameCameraSettings, pitchAngleIndex) == 236 && offsetof(GameCameraSettings, collisionOn) == 240 &&
              offsetof(GameCameraSettings, targetFocus) == 244 && offsetof(GameCameraSettings, modeEntryCount) == 328 &&
              offsetof(GameCameraSettings, contextClasses) == 340 && offsetof(GameCameraSettings, lookTuning) == 344);

// What a settings record's check found of its lists: each that is false lies
// (partly) outside the item and selects nothing.
struct GameCameraSettingsLists {
    bool pivot = false;          // the pivot list and its definitions
    bool look = false;
    bool attachIds = false;
    bool modeEntries = false;    // the entries and every entry's keys and commands
    bool contextClasses = false; // the classes and every class's keys
    bool lookTuning = false;     // the record reaches past its 344 bytes
};

// The game camera record on `size` bytes at `data`: null unless it names
// mode 11 and holds the 344 bytes; `lists` says which of its lists lie inside.
const GameCameraSettings* CAMERA_CheckGameCameraSettings(const void* data, uint32_t size,
                                                         GameCameraSettingsLists* lists);
// The definition `index` of a checked list, or null (the list refused or
// the index outside it).
const TrackedPointDefinitionRecord* CAMERA_TrackedPointDefinition(const qel::Ref32<const TrackedPointDefinitionList>& list,
                                                                  int32_t index, bool listInside);

// ---- Camera anchors (level data of a stream unit; the anchored camera) ----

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
    qel::Matrix4 transform;    // 0: row 2 the default view direction, row 3 the position (before the unit offset)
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
static_assert(offsetof(CameraAnchorRecord, freeLookYawLimit) == 64 && offsetof(CameraAnchorRecord, timeLimit) == 84 &&
              offsetof(CameraAnchorRecord, transitionTime) == 88 && offsetof(CameraAnchorRecord, flags) == 92 &&
              offsetof(CameraAnchorRecord, flags2) == 93);

// ---- Camera splines (level data of a stream unit; the auto-spline camera) ----

// Only the two blend times are laid down here; the rest of the 112-byte
// record belongs to the spline camera.
inline constexpr uint32_t kCameraSplineRecordSize = 112;
inline constexpr uint32_t kCameraSplineBlendInOffset = 80;    // float seconds
inline constexpr uint32_t kCameraSplineBlendOutOffset = 84;   // float seconds

// ---- Camera shakes (data-table sub-type 50, and the "camerashakes" table) ----

// A shake curve: an envelope over the effect's normalised time and a wave.
struct CameraShakeCurve {
    uint8_t envelope[128];     // 0: 0..255 meaning 0..1, spread evenly over 0..1
    float amplitude;           // 128: translation in distance units, rotation and FOV in degrees (before scaling)
    float period;              // 132: seconds; below 0.01 counts as 0.01
    float randomness;          // 136: percent
};
static_assert(sizeof(CameraShakeCurve) == 140);
static_assert(offsetof(CameraShakeCurve, amplitude) == 128 && offsetof(CameraShakeCurve, randomness) == 136);

// A shake definition: the data of a shake data id, read in place. Seven
// curves, then its default duration, falloff radius and falloff byte: 989
// bytes of data (the struct's size rounds that up; items are only read to 989).
inline constexpr int32_t kShakeCurveTranslateX = 0;
inline constexpr int32_t kShakeCurveTranslateY = 1;
inline constexpr int32_t kShakeCurveTranslateZ = 2;
inline constexpr int32_t kShakeCurveRotateZ = 3;
inline constexpr int32_t kShakeCurveRotateX = 4;
inline constexpr int32_t kShakeCurveRotateY = 5;
inline constexpr int32_t kShakeCurveFov = 6;
inline constexpr int32_t kShakeCurveCount = 7;
struct CameraShakeDefinition {
    CameraShakeCurve curves[kShakeCurveCount];   // 0: by kShakeCurve*
    float duration;                              // 980: default duration, seconds
    float falloffRadius;                         // 984: values below 1 count as 1
    uint8_t distanceFalloff;                     // 988
};
inline constexpr uint32_t kCameraShakeDurationOffset = 980;
inline constexpr uint32_t kCameraShakeFalloffRadiusOffset = 984;
inline constexpr uint32_t kCameraShakeFalloffFlagOffset = 988;
inline constexpr uint32_t kCameraShakeDataSize = 989;
static_assert(offsetof(CameraShakeDefinition, duration) == kCameraShakeDurationOffset &&
              offsetof(CameraShakeDefinition, falloffRadius) == kCameraShakeFalloffRadiusOffset &&
              offsetof(CameraShakeDefinition, distanceFalloff) == kCameraShakeFalloffFlagOffset);
inline constexpr uint8_t kCameraShakeItemSubType = 50;

// The shake key table: the "camerashakes" object's own table (its bank
// record), {count, entries}.
inline constexpr const char* kCameraShakesObjectName = "camerashakes";
struct CameraShakeKeyEntry {
    int32_t shakeId;           // 0: the shake data id; -1 none
    float duration;            // 4: seconds
    int32_t key;               // 8
};
static_assert(sizeof(CameraShakeKeyEntry) == 12);
struct CameraShakeKeyTable {
    uint32_t count;                                 // 0
    qel::Ref32<const CameraShakeKeyEntry> entries;  // 4
};
static_assert(sizeof(CameraShakeKeyTable) == 8);

// The shake definition of data id `id` when loaded and at least 989 bytes;
// null otherwise.
const CameraShakeDefinition* CAMERA_GetShakeDefinition(int32_t id);
// The first entry of `key` in the table of `size` bytes at `table` (the
// object's data), its entries checked to lie inside `data` of `dataSize`
// bytes; null for an unknown key or a table that does not fit.
const CameraShakeKeyEntry* CAMERA_FindShakeKey(const CameraShakeKeyTable* table, const void* data, uint32_t dataSize,
                                               int32_t key);
// The key table of the "camerashakes" object's data of `size` bytes (its
// definition's own table), or null when the data is too short or the table
// does not lie inside it.
const CameraShakeKeyTable* CAMERA_ShakeKeyTableOf(const void* objectData, uint32_t size);

// ---- Reading records by data id ----

// The loaded item `id` when it names `mode` (its first word); null otherwise
// (the id not loaded, shorter than that word, another mode). Only the mode
// word is known to lie inside the item. No message: a missing record is a
// normal case.
const CameraSettingsHeader* CAMERA_GetSettingsRecord(int32_t id, int32_t mode);

// The transition record of item `id`, checked: the item holds the whole
// record and its pair list. A record that fails counts as not loaded and the
// "camera" channel says why. Null as above.
const CameraTransitionSettings* CAMERA_GetTransitionSettings(int32_t id);
// The same check on a record of `size` bytes at `data` (data in the arena,
// its pointer slot already fixed up); false with `why` set when it fails.
bool CAMERA_CheckTransitionSettings(const void* data, uint32_t size, const char** why);
