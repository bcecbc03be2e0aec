// Putting an object into motion: thrown, dropped or fired with a velocity,
// and the velocity that carries it to what it is aimed at. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;

// A launch as message 412 carries it (memory only).
struct LaunchData {
    LaunchData();

    qel::InstanceHandle holder;          // the instance that held the object
    qel::InstanceHandle thrower;         // launches it; becomes the object's owner
    float factor;                   // copied into the launched record
    qel::InstanceHandle target;          // aimed at, or empty
    uint32_t spare0;
    qel::Vector3 targetPoint;       // used with hasTargetPoint
    float speed;
    float secondSpeed;              // tried when the path at speed is blocked
    float thirdSpeed;
    float pitch;                    // degrees, for an untargeted throw
    int32_t targetBone;             // negative: the target's default aim point
    float spare1;
    float arcTime;                  // not negative: the three-speed solver with this tolerance
    uint32_t spare2;
    qel::Vector3 aimOffset;         // added to the aim point
    float leadFactor;               // times the target's velocity
    float maxLead;                  // longest lead
    float spare3;
    int32_t spare4;
    uint8_t hasTargetPoint;
    uint8_t keepUpright;            // the launched record's kLaunchKeepUpright
    uint8_t spare5;
};

inline constexpr float kLaunchExtent = 2500.0f;
inline constexpr uint8_t kLaunchGeometryFlags = 31;
inline constexpr uint8_t kLaunchExtraGeometryFlags = 95;
inline constexpr int32_t kLaunchCollisionClass = 12;
inline constexpr float kLaunchLift = 3.0f;   // added to the tuning's gravity for the body's constant force
inline constexpr float kDegreesToRadians = 0.017453292f;

// Nothing for an instance without a launched record. Otherwise writes the
// launch into the record (handles, factor, target point and flags), widens
// the instance's extent, hands it to the thrower and off any parent, and
// either gives it a body from model 0 moving at `velocity` (flag 0x100, a
// constant force of (tuning gravity + 3) x mass upwards, every geometry
// flags 31 class 12) or, without collision primitives, moves it by its
// motion block with its static geometries flags 95 class 12; then the path
// check, and the launched state unless already there or in a final state.
void PHYSOBJ_Launch(Instance* instance, const LaunchData* launchData, const qel::Vector3& velocity);
// The velocity that carries an object from origin toward the launch's target
// (instance, else target point), or, untargeted, along the thrower's facing
// at the launch pitch. `gravity` is the object's tuning gravity. Returns out.
qel::Vector3& PHYSOBJ_ComputeLaunchVelocity(qel::Vector3& out, const LaunchData* launchData, const qel::Vector3& origin,
                                            float gravity);
