// Ragdolls: an instance's skeleton as a chain of capsule bodies joined by
// joints. The ragdoll description and its bone records are object data (one
// layout, read here and written by datagen); RagdollPhysics is the set of
// bones, bodies and joints the world simulates, which the pose evaluation
// reads back; RagdollRecord is what the instance holds while it is a ragdoll.
// Game thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "core/memory/ref32.h"
#include "physics/geometry.h"

class Body;
class Joint;
class MultibodySystemImpl;
struct Instance;

inline constexpr int32_t kRagdollMaxBones = 24;
inline constexpr uint8_t kRagdollSegmentListEnd = 255;

// Joint kinds of a bone record; any other value makes a free body.
inline constexpr int32_t kRagdollJointRevolute = 1;
inline constexpr int32_t kRagdollJointUniversal = 2;
inline constexpr int32_t kRagdollJointBone = 3;
inline constexpr int32_t kRagdollJointBall = 4;

// One bone of a ragdoll description (object data, little-endian).
struct RagdollBoneData {
    uint32_t reserved0;
    int16_t segment;             // the segment whose current matrix places the body
    int16_t startSegment;        // rest position the bone starts from; negative: `segment`
    float startOffset[3];
    int16_t endSegment;          // rest position the bone ends at; negative: `segment`
    uint16_t pad0;
    float endOffset[3];
    int16_t parent;              // an earlier bone of the list; -1: none
    uint16_t pad1;
    float massPercent;           // of the description's total mass
    float radius;                // times the description's radius scale
    float unread;                // carried into the bone, not read by the physics
    float friction;
    int32_t jointKind;           // kRagdollJoint...
    float anchorOffset[3];       // from the start point
    float firstAxis[3];          // normalised on reading
    float secondAxis[3];
    float limits[4];             // degrees: first axis low, high; second axis low, high
    float furtherAngle;          // degrees: the ragdoll bone joint's cone
    float motorForce;            // motors' force limit; 0 becomes 0.01
};
static_assert(sizeof(RagdollBoneData) == 120);
static_assert(offsetof(RagdollBoneData, segment) == 4 && offsetof(RagdollBoneData, startOffset) == 8);
static_assert(offsetof(RagdollBoneData, endSegment) == 20 && offsetof(RagdollBoneData, endOffset) == 24);
static_assert(offsetof(RagdollBoneData, parent) == 36 && offsetof(RagdollBoneData, massPercent) == 40);
static_assert(offsetof(RagdollBoneData, jointKind) == 56 && offsetof(RagdollBoneData, anchorOffset) == 60);
static_assert(offsetof(RagdollBoneData, firstAxis) == 72 && offsetof(RagdollBoneData, secondAxis) == 84);
static_assert(offsetof(RagdollBoneData, limits) == 96 && offsetof(RagdollBoneData, furtherAngle) == 112);
static_assert(offsetof(RagdollBoneData, motorForce) == 116);

// An instance's ragdoll description (object data, little-endian).
struct RagdollDescription {
    uint32_t reserved0;
    float totalMass;
    float radiusScale;
    uint8_t maySleep;            // the bone bodies may fall asleep
    uint8_t pad[3];
    float angularIdle;           // angular idle threshold of the bodies
    float linearIdle;
    float furtherValue;          // kept in the set, not read by the physics
    float angularDamping;
    float linearDamping;
    int32_t jointOption;         // solver iterations of every joint
    float inertiaScale;
    qel::Ref32<RagdollBoneData> bones;
    int32_t boneCount;           // at most kRagdollMaxBones
};
static_assert(sizeof(RagdollDescription) == 52);
static_assert(offsetof(RagdollDescription, totalMass) == 4 && offsetof(RagdollDescription, maySleep) == 12);
static_assert(offsetof(RagdollDescription, angularIdle) == 16 && offsetof(RagdollDescription, linearIdle) == 20);
static_assert(offsetof(RagdollDescription, furtherValue) == 24 && offsetof(RagdollDescription, angularDamping) == 28);
static_assert(offsetof(RagdollDescription, linearDamping) == 32 && offsetof(RagdollDescription, jointOption) == 36);
static_assert(offsetof(RagdollDescription, inertiaScale) == 40 && offsetof(RagdollDescription, bones) == 44);
static_assert(offsetof(RagdollDescription, boneCount) == 48);

class RagdollPhysics;

// One bone as the set builds it: model-space rest points, the joint in
// radians, its starting velocities; then what the set made for it.
struct RagdollBone {
    qel::Vector3 start;
    qel::Vector3 end;
    qel::Vector3 anchor;         // the joint's anchor
    qel::Vector3 firstAxis;
    qel::Vector3 secondAxis;
    qel::Vector3 linearVelocity;
    qel::Vector3 angularVelocity;
    float radius = 0.0f;
    float unread = 0.0f;
    float friction = 0.0f;
    int32_t parent = -1;         // an earlier bone of the set; -1: held by the world
    float mass = 0.0f;
    int32_t jointKind = 0;
    // The further angle, then first low, first high, second low, second high.
    float angles[5] = {};
    float motorForce = 0.0f;
    void* bodyParameter = nullptr;   // the body's user data
    GeometryOwner* owner = nullptr;  // the geometry's owner record
    RagdollPhysics* set = nullptr;
    Body* body = nullptr;
    Joint* joint = nullptr;
};

// What every bone body, geometry and joint of a set takes (the set's fields
// after its bones).
struct RagdollSettings {
    float linearIdle = 0.5f;
    float angularIdle = 0.01f;
    float sleepReload = 30.0f;
    uint32_t maySleep = 1;
    MultibodySystemImpl* world = nullptr;
    float inertiaScale = 1.0f;
    float furtherValue = 0.0f;
    float linearDamping = 0.02f;
    float angularDamping = 0.1f;
    int32_t jointOption = 5;
    int32_t collisionClass = 1;
    Instance* owner = nullptr;
};

class RagdollPhysics {
public:
    // With a world: destroys the body of every bone that has one; then takes
    // the settings and starts over with no bones.
    void Configure(const RagdollSettings& settings);
    // A body, capsule geometry and joint for the bone. -1, leaving nothing
    // made, when the set is full, its parent is not an earlier bone, the set
    // has no world, or the world has no free body, geometry or joint.
    int32_t AddBone(const RagdollBone& bone);
    // Null for an index that is not a bone of the set.
    RagdollBone* GetBone(int32_t index);
    const RagdollBone* GetBone(int32_t index) const;
    // Destroys every bone's body (its geometry and joints go with it);
    // nothing without a world.
    void DestroyBodies();
    // Each bone body to its centre; an orientation finite in all four
    // components turns it too (its geometries follow).
    void SetBonePoses(const qel::Vector3* centres, const qel::Quat* orientations);

    int32_t BoneCount() const { return m_boneCount; }
    const RagdollSettings& Settings() const { return m_settings; }

private:
    RagdollBone m_bones[kRagdollMaxBones];
    RagdollSettings m_settings;
    int32_t m_boneCount = 0;
};

// An instance's ragdoll: the owner records its bone geometries point at, the
// skeleton segment of each bone, the first bone's start and half length, and
// the set.
struct RagdollSegment {
    int32_t segment = 0;
    uint32_t words[3] = {};
    qel::Vector4 value;
};

struct RagdollRecord {
    // From a list of segment numbers (their low bytes) ended by
    // kRagdollSegmentListEnd; at most kRagdollMaxBones are read.
    explicit RagdollRecord(const uint8_t* segments);
    ~RagdollRecord();
    RagdollRecord(const RagdollRecord&) = delete;
    RagdollRecord& operator=(const RagdollRecord&) = delete;

    GeometryOwner owners[kRagdollMaxBones];
    int32_t boneCount = 0;
    RagdollSegment* bones = nullptr;
    qel::Vector3 rootStart;
    qel::Vector3 rootHalfBone;
    RagdollPhysics* physics = nullptr;
    uint32_t word = 0;           // kRagdollRecord... bits
};
// The ragdoll graph node places every bone from its body instead of only the root.
inline constexpr uint32_t kRagdollRecordBonePositions = 0x1;

// Destroys the set's bodies and frees the set and the record (null: nothing).
void RagdollRecord_Destroy(RagdollRecord* record);
