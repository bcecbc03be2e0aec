// The orbit-angle components of the player cameras: a controller that turns
// an angle by itself under weighted forces, a limit that keeps it inside a
// soft range, and a one-shot turn to a given angle. Angles are radians; the
// records in data are degrees (camera_settings.h). Every settings
// change cross-fades over 0.25 s. Main thread only.
#pragma once
#include <cstdint>

#include "camera/camera_settings.h"
#include "camera/camera_curves.h"
#include "core/math/vector.h"

class Player;
struct Instance;

// What a force is weighed by this frame.
struct CameraForceInputs {
    qel::Vector4 movement;     // the manager's movement vector
    qel::Vector4 cameraAxisX;  // first row of the player's camera transform
    float azimuth = 0.0f;
    float stick = 0.0f;        // magnitude of the movement stick
    float dt = 0.0f;
    float distanceMean = 0.0f; // the distance history's mean
    // The manager's movement vector, the camera's axis and the player's stick.
    static CameraForceInputs Of(Player* player, float azimuth, float dt, float distanceMean);
};
// One force's value, at most 1.0 (kinds 1-7; other kinds 0).
float CameraForceValue(const CameraForceRecord& force, const CameraForceInputs& in);

inline constexpr int32_t kMaxForces = 8;

struct CameraForceSet {
    CameraForceRecord forces[kMaxForces] = {};
    int32_t count = 0;
    int32_t mode = 0;            // 0 fixed, 1 lateral motion, 2 vertical motion, 3 ride motion
    float baseAngle = 0.0f;
    float modulatedAngle = 0.0f;
    float strength = 0.0f;       // radians per second
    float signFactor = 0.0f;
};

class CameraAngleController {
public:
    // The force set record (null: Reset) read inside `span`: the set in use
    // takes the incoming one as the cross-fade has it, the record becomes
    // the incoming set (its first 8 forces) and the cross-fade restarts.
    void Load(const CameraForceSetRecord* record, const CameraDataSpan& span);
    // The same first half, then no incoming set.
    void Reset();
    // The cross-fade timer, the ride value and both sets' modulation.
    void Update(Player* player, float dt);
    // The cross-fade done; the distance history full of the target's speed.
    void Snap(Player* player);
    // The change of angle x this frame toward the blended target angle.
    float Step(Player* player, float angle, float azimuth, float inclination, float dt);
    float CurrentAngle() const;
    bool IsEngaged() const;

    Instance* target = nullptr;
    CameraForceSet current;
    CameraForceSet incoming;
    float crossFade = kCameraBlendTime;
    TenSampleAverage distanceHistory;
    float lastRide = 0.0f;
    uint8_t rideByte = 1;   // rewritten by the owning camera each frame

private:
    void TakeIncoming();
    float TargetAngle(const CameraForceSet& set) const;
    float Weight(const CameraForceSet& set, Player* player, float azimuth, float dt) const;
    void Modulate(CameraForceSet& set, Player* player, float ride) const;
};

// A range an angle is kept in: {centre, half width, soft width, pull-back speed}.
struct CameraAngleRange {
    float centre = 0.0f;
    float halfWidth = 0.0f;
    float softWidth = 0.0f;
    float pullBack = 0.0f;
};

class CameraAngleLimit {
public:
    CameraAngleLimit();
    // The record (null: Reset) becomes the target the limit blends to.
    void Set(const CameraAngleLimitRecord* record);
    // Free: {pi/2, 2 pi, 2 pi, 100000} at once.
    void Reset();
    void Update(float dt);
    void Snap();
    // The angle held inside the hard range, then pulled back toward the soft one.
    float Apply(float angle, float dt) const;
    float ApplyHard(float angle) const;

    CameraAngleRange previous, target, current;
    float timer = kCameraBlendTime;
};

class CameraAngleTarget {
public:
    // A turn to the record's angle (null: Stop).
    void Start(const CameraAngleRecord* record);
    void Stop();
    void EndBlend() { timer = kCameraBlendTime; }
    void UpdateTimer(float dt);
    bool IsActive() const;
    // The change of angle x this frame; the turn ends within a degree once
    // its hold has passed.
    float Step(float angle, float dt);

    Instance* target = nullptr;
    float currentAngle = 0.0f, currentSpeed = 0.0f, currentHold = 0.0f;
    float targetAngle = 0.0f, targetSpeed = 0.0f, targetHold = 0.0f;
    float timer = 0.0f;
    float elapsed = 0.0f;
    float clampLow = 0.0f, clampHigh = 0.0f;
    uint8_t clampOn = 0;

private:
    void MoveCurrent();
};
