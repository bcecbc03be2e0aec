// Sway bones: a component of objects whose bones swing like hanging or standing
// vegetation, strips or lamps. Each configured bone carries a damped two-axis
// spring driven by the wind regions at the instance and by random gusts; the
// displacement becomes one 4-float vector per bone in the instance's model set.
// The component also keeps one looping sound whose volume follows the swing,
// raises event 13 when a bone swings past its limit, and once creates a small
// collision sphere in the physics world.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "core/memory/ref32.h"
#include "physics/multibody_system.h"
#include "sound/sound_owner.h"

struct Instance;
class Geometry;

// Object data: one bone's spring (18 floats; the others are the family's own).
struct SwayBoneParams {
    float reserved0[2];
    float mass;                  // m
    float gain1;                 // G1: displacement gain of the output
    float gain2;                 // G2: squared-displacement gain of the output
    float frequency;             // natural frequency w, radians per second
    float damping;               // damping ratio z
    float reserved7[3];
    float fieldScale;            // vector-field force scale
    float reserved11;
    float gustRate;              // gust phase per thirtieth of a second
    float gustStrength;
    float reserved14[2];
    float swingLimit;            // past it the instance runs event 13
    float reserved17;
};
static_assert(sizeof(SwayBoneParams) == 72);
static_assert(offsetof(SwayBoneParams, mass) == 8);
static_assert(offsetof(SwayBoneParams, frequency) == 20);
static_assert(offsetof(SwayBoneParams, fieldScale) == 40);
static_assert(offsetof(SwayBoneParams, gustRate) == 48);
static_assert(offsetof(SwayBoneParams, swingLimit) == 64);

// Object data of the family (read only).
struct SwayBonesObjectData {
    uint8_t sphereWanted;
    uint8_t pad[3];
    float updateThreshold;       // updates run while this is 0 or more (or the instance has flag 0x80)
    int32_t soundId;
    qel::Ref32<const SwayBoneParams> params;   // [boneCount]
    uint32_t boneCount;
};
static_assert(sizeof(SwayBonesObjectData) == 20);
static_assert(offsetof(SwayBonesObjectData, params) == 12);

struct SwayBoneState {
    int32_t bone;                // model bone index
    const qel::Vector4* offsetRecord;   // [1] is the bone's local offset point
    qel::Quat localFrame;        // conjugate of the instance rotation
    qel::Vector3 worldPoint;
    qel::Vector3 x;              // displacement (x, y used)
    qel::Vector3 force;          // accumulated this frame
    qel::Vector3 velocity;
    qel::Vector3 acceleration;
    qel::Vector4 P;              // output pair in x, y; the family's values in z, w
    qel::Vector4 output;
    qel::Vector3 L0;             // limit vectors set up by the family
    qel::Vector3 L1;
    qel::Vector3 gust;           // gust direction
    float gustPhase;
};

class SwayBones {
public:
    static constexpr int32_t kSwingEvent = 13;
    static constexpr int32_t kCollisionClass = 10;
    static constexpr uint32_t kGeometryFlags = 2;

    void Update();
    void ApplyWind();
    void CreateCollisionSphere();
    void UpdateSound();

    Instance* owner = nullptr;
    const SwayBonesObjectData* objectData = nullptr;
    const void* object = nullptr;            // the instance's object, for its events
    SwayBoneState* bones = nullptr;          // objectData->boneCount of them
    qel::Vector4* outputs = nullptr;         // by model bone index
    int32_t outputCount = 0;
    uint8_t disabled = 0;
    uint8_t silenced = 0;
    SoundHandle sound;
    int16_t sphereRadius = 0;
    int16_t sphereOffset[3] = {0, 0, 0};
    GeometryUserRecord geometryUser{};       // what the sphere's user data points at
    void* collisionUser = nullptr;           // the family's collision user record
    Geometry* geometry = nullptr;
    uint8_t sphereCreated = 0;
};

// The frame in which an instance last created its sphere: one per frame.
void SwayBones_ResetSphereFrame();
