// The level record's camera requests, anchors, paths, placed focus points and
// splines.
// level_record.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/math/matrix.h"
#include "core/memory/ref32.h"
#include "data/stream/level_markup_records.h"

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
