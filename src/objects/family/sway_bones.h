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
#include "data/objects/object_definition.h"
#include "physics/multibody_system.h"
#include "sound/sound_owner.h"

struct Instance;
class Geometry;

// The family's data records (SwayBoneParams, SwayBonesObjectData) are in the
// object definition header.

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
