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

#include "core/math/matrix.h"
#include "core/memory/ref32.h"

// The data-table sub-type camera settings items are written with (no
// resource type handler reads them; cameras find them by data id).
inline constexpr uint8_t kCameraSettingsItemSubType = 60;

// The first 16 bytes of every settings record.
struct CameraSettingsHeader {
    int32_t mode;              // 0: the camera mode the record configures
    uint8_t reserved4[12];     // 4: not read by any camera
};
static_assert(sizeof(CameraSettingsHeader) == 16);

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
