// The ray-cast wheels of a vehicle: a vehicle is one body, and each wheel
// that touches ground keeps a wheel joint at its contact point (a
// spring-damper along the suspension and two friction rows), made on the
// first grounded frame, refreshed while grounded and destroyed on the first
// airborne one. Also each wheel's spin for drawing and the vehicle's ground
// normal. Called once a frame by the vehicle's update, before the step.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

struct Instance;

inline constexpr int32_t kVehicleMaxWheels = 8;
inline constexpr float kWheelFrequencyToPerFrame = 0.20943951606750488f;   // 2 pi / 30
inline constexpr float kWheelMaxFrameTime = 2.0f;
inline constexpr float kWheelGroundNormalMinZ = 0.7853981852531433f;

// One wheel's record in the vehicle state.
struct VehicleWheel {
    Joint* joint = nullptr;        // null while the wheel is in the air
    Body* groundBody = nullptr;    // null for static ground
    float radius = 0.0f;
    float spin = 0.0f;             // radians, 0..2 pi
    float suspensionLength = 0.0f;
    float load = 0.0f;
    uint8_t onGround = 0;
};

struct VehicleWheelState {
    qel::Vector3 attachPoint;      // in the body's frame
    qel::Quat orientation;         // the body's, copied each frame
    qel::Vector3 contactPoint;
    qel::Vector3 contactNormal;
    VehicleWheel wheel;
};

struct VehicleState {
    Body* body = nullptr;
    uint8_t wheelCount = 0;        // at most kVehicleMaxWheels are read
    VehicleWheelState wheels[kVehicleMaxWheels];
    qel::Vector3 probePoint;
    qel::Vector3 groundNormal;
};

// What the vehicle's own code supplies: its ray filters, its wheel-joint
// destroy callback, its ground probe with its offset and scale.
struct VehicleWheelHooks {
    MultibodySystemImpl::RayFilter geometryFilter = nullptr;   // skips the vehicle's own body
    void* filterData = nullptr;
    MultibodySystemImpl::MeshRayFilter meshFilter = nullptr;
    uint32_t meshRayFlags = 0;
    uint32_t meshRayMode = 0;
    JointDestroyCallback wheelJointDestroyed = nullptr;
    // A vertical ray through the point: true with the ground's normal.
    bool (*groundProbe)(const qel::Vector3& point, qel::Vector3& normal) = nullptr;
    qel::Vector3 probeOffset;
    float scale = 1.0f;
};

struct VehicleWheelDesc {
    float restLength = 0.0f;
    float friction0 = 0.0f;   // along the forward direction
    float friction1 = 0.0f;   // sideways
    float unused[2] = {};
};

struct VehicleDesc {
    float frequency = 0.0f;      // suspension, Hz
    float dampingRatio = 0.0f;
    uint8_t kind = 0;            // 0 and 1 probe the ground
    VehicleWheelDesc wheels[kVehicleMaxWheels];
    const VehicleWheelHooks* hooks = nullptr;
};

class WheelContacts {
public:
    // One frame of every wheel (frame time from the game tracker).
    static void Update(Instance* vehicle, VehicleState& state, const VehicleDesc& desc);
    // The same with the frame time given.
    static void Update(Instance* vehicle, VehicleState& state, const VehicleDesc& desc, float frameTime);
};
