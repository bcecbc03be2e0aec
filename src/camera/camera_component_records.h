// The data formats the camera components read from camera settings, object
// data and the response curve table: tracked-point definitions, force sets
// and forces, angle limits and angle targets, and the look tuning. Settings
// and object data write them; the components read them here. Little-endian,
// fixed width; pointer slots are Ref32 written by table-0 fix-ups of the item
// that holds them. A count and reference that leave their item select
// nothing (CameraDataSpan below is what each reader checks them against).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "camera/camera_curves.h"
#include "core/memory/ref32.h"
#include "data/res/section_span.h"
#include "data/stream/level_record.h"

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
