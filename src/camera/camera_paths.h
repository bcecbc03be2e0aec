// The game camera's paths in stream units: a position path that steers the
// orbit angles and distance toward a point on a spline, and a look path that
// moves the look point along another. Each names its record by {unit id,
// index in the unit's list}, never by address: a path runs while its unit is
// loaded and the index lies inside the unit's list, so a dumped unit stops
// it. Main thread only.
#pragma once
#include <cstdint>

#include "camera/camera_curves.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "data/stream/level_record.h"

class Player;
struct StreamUnit;

// The spherical coordinates of the orbit: distance, inclination (0 up, pi/2
// level) and azimuth, of a point in a frame (rows x, y, z, position).
struct OrbitCoordinates {
    float distance = 0.0f;
    float inclination = 0.0f;
    float azimuth = 0.0f;
};
OrbitCoordinates CAMERA_OrbitCoordinates(const qel::Matrix4& frame, const qel::Vector4& point);

class CameraPathFollower {
public:
    // Takes `record` of `unit` (a record outside the unit's list takes none);
    // when the path then runs, one step with dt 0 places its point without
    // moving the camera. `pivot` is the orbit frame, `orbit` the camera's
    // coordinates in it.
    void Start(Player* player, const CameraPositionPath* record, const StreamUnit* unit, const qel::Matrix4& pivot,
               const OrbitCoordinates& orbit);
    void Stop();
    bool IsRunning() const;
    // The record while running, else null.
    const CameraPositionPath* Record() const;
    // The point's update by the path's kind, then this frame's steps.
    void Step(Player* player, const qel::Matrix4& pivot, const OrbitCoordinates& orbit, float dt);
    // The steps carry the camera onto `point` within `time` seconds.
    void BeginAttachBlend(const qel::Vector4& point, float time);

    qel::Vector4 point;
    qel::Vector4 blendPoint;
    int32_t unitId = -1;
    int32_t recordIndex = -1;
    float azimuthStep = 0.0f, inclinationStep = 0.0f, distanceStep = 0.0f;
    float travelledAzimuth = 0.0f, travelledInclination = 0.0f, travelledDistance = 0.0f;
    TenSampleAverage distanceHistory;
    float blendElapsed = 0.0f, blendTime = 0.0f;
    uint8_t started = 0;
    uint8_t blending = 0;
};

class CameraLookPath {
public:
    // Takes `record` of `unit`; when running, its point comes from one step
    // from `groupPoint`.
    void Start(const CameraLookPathRecord* record, const StreamUnit* unit, const qel::Vector4& groupPoint);
    void Stop();
    bool IsRunning() const;
    const CameraLookPathRecord* Record() const;
    // The point nearest `q` on the spline (moved along it by the record's
    // offset), unless the record holds it.
    void Step(const qel::Vector4& q);

    qel::Vector4 point;
    int32_t unitId = -1;
    int32_t recordIndex = -1;
};
