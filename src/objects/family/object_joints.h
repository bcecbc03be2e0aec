// Physics joints between objects: a joint placed by a joint marker of the
// parent's first model between the parent's body and the child's, its limits
// and motors converted from authoring units; the snapshot of a joint saves
// keep; and the watches scripts set on an instance's joints. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

class Body;
class Joint;
struct Instance;
struct ObjectJointMarker;

inline constexpr uint8_t kJointNoMarker = 255;
inline constexpr uint32_t kJointDescDoNotBuild = 0x200;
inline constexpr uint32_t kJointDescEnabled = 0x40;
inline constexpr float kJointDegreeFactor = 0.017453292f;        // limits of angular axes
inline constexpr float kJointAngularMotorFactor = 0.00058177643f; // per tick, angular
inline constexpr float kJointLinearMotorFactor = 0.0333333f;      // per tick, linear
inline constexpr float kJointUnlimitedForce = 3.4028235e+38f;
inline constexpr int32_t kJointMarkerKinds = 10;
inline constexpr int32_t kJointKindRevolute = 0;
inline constexpr int32_t kJointKindPrismatic = 2;
inline constexpr int32_t kJointKindFixed = 8;

// A joint as authored (memory record: the owner is a live instance).
struct JointDescription {
    uint8_t marker = kJointNoMarker;   // joint marker of the parent's first model
    float limits[3][2] = {};           // per axis {low, high}
    float motors[3][2] = {};           // per axis {velocity, maxForce}; maxForce <= 0 unlimited
    uint32_t flags = 0;                // bits 0-2 limits, 3-5 motors, 6 enabled, 7, 0x200 do not build
    float stiffness = 0.0f;
    float damping = 0.0f;
    uint32_t jointSetting = 0;
    uint8_t solverIterations = 0;
    uint8_t breakGroup = 0;
    Instance* breakOwner = nullptr;    // set: the joint may break
};

// False, making nothing, without a description, with 0x200, without a child
// body, without joint markers on the parent's first model, for marker 255 or
// one past the table, or a marker of unknown kind; also when the world has
// no joint left. Otherwise the joint between the parent's body (the world
// without one) and the child's, returned through outJoint.
bool PHYSOBJ_CreateJointFromMarker(Instance* parent, Instance* child, const JointDescription* description,
                                   Joint** outJoint);
// Joint marker `index` of the parent's first model; null without one.
const ObjectJointMarker* PHYSOBJ_FindJointMarker(const Instance* parent, uint8_t index);

// A joint of marker kind `kind` (0-9: revolute, cylindrical, prismatic,
// planar, ball, universal, three-axis, ball with axes, fixed, linear motor)
// at the world frame `frame` (rows: axis, two references, position) between
// `first` (null: the world) and `second`, made by the joint's creation
// operation of that type: hinges and slides along the axis, the planar
// joint in the plane of the two references, the universal joint about the
// axis and the second reference, the three-axis joint about the axis and the
// first; null for a kind outside 0-9 or when the world has no joint left.
Joint* PHYSOBJ_CreateJointAtFrame(int32_t kind, Body* first, Body* second, const qel::Matrix4& frame);
// The world frame of a joint marker (rows: axis, two references, position):
// the marker's own rotation and position, carried by the owner's placement
// `rotation` (ZYX angles) and `position`, so the placement's translation is
// never turned by the marker's rotation.
void PHYSOBJ_MarkerWorldFrame(qel::Matrix4& out, const float markerRotation[3], const float markerPosition[3],
                              const qel::Vector3& rotation, const qel::Vector3& position);
// Whether axis `axis` of marker kind `kind` is angular (its limits in degrees
// and its motor velocities in degrees per second in the data).
bool PHYSOBJ_JointKindAxisIsAngular(int32_t kind, int32_t axis);

// A joint's state as saves keep it.
struct JointSnapshot {
    uint8_t present = 0;
    qel::Quat rotation;
    qel::Vector3 position;
    qel::Vector3 axes[3];
    float limits[3][2] = {};
    float motors[3][2] = {};
    uint32_t flags = 0;   // 8, 16, 32: limits on axes 0-2; 1, 2, 4: motors on axes 0-2

    // A null joint gives present 0.
    static void Capture(JointSnapshot* snapshot, const Joint* joint);
};

// A snapshot as save streams keep it: 208 bytes, little-endian, the layout
// below (spare bytes written as zero and not read back).
struct JointSnapshotRecord {
    uint8_t present;          // 0
    uint8_t pad1[15];
    float rotation[4];        // 16: x, y, z, w
    float position[4];        // 32
    float axes[3][4];         // 48
    float limits[3][2];       // 96
    float motors[3][2];       // 120
    uint32_t flags;           // 144
    uint8_t spare[60];        // 148
};
static_assert(sizeof(JointSnapshotRecord) == 208);
static_assert(offsetof(JointSnapshotRecord, rotation) == 16 && offsetof(JointSnapshotRecord, limits) == 96);
static_assert(offsetof(JointSnapshotRecord, flags) == 144);
inline constexpr uint32_t kJointSnapshotBytes = sizeof(JointSnapshotRecord);
void JointSnapshot_Store(const JointSnapshot& snapshot, uint8_t out[kJointSnapshotBytes]);
// Motor enables (bits 0-2) and limit enables (bits 3-5) of a snapshot.
inline constexpr uint32_t kJointSnapshotFlagBits = 0x3F;
// False (the snapshot unchanged) for a present byte other than 0 or 1, a value
// that is not a finite number or a flag outside kJointSnapshotFlagBits.
bool JointSnapshot_Read(const uint8_t in[kJointSnapshotBytes], JointSnapshot* snapshot);
// Applies a snapshot's per-axis limits, motors and their enables to a joint.
void JointSnapshot_Apply(const JointSnapshot& snapshot, Joint* joint);

// The NsInstance events the watches raise, each with (event argument, joint
// argument, sub-index): a position watch (kind 0) entering and leaving its
// range, a rate watch (kind 1) the same, a motor watch (kind 2) in range.
inline constexpr uint32_t kInstanceEventJointPositionEntered = 48;
inline constexpr uint32_t kInstanceEventJointPositionLeft = 49;
inline constexpr uint32_t kInstanceEventJointRateEntered = 50;
inline constexpr uint32_t kInstanceEventJointRateLeft = 51;
inline constexpr uint32_t kInstanceEventJointMotorInRange = 52;
inline constexpr int32_t kQueryJoint = 254;

// What a watch's callback word points at, when set.
using JointWatchCallback = void (*)(int32_t kind, int32_t eventArgument, int32_t jointArgument, int32_t subIndex,
                                    int32_t inside, uintptr_t word1, uintptr_t word2);

// The measure a watch of `kind` reads of axis `subIndex` of the joint:
// position (0), rate (1) or motor value (2), angles in degrees.
float PHYSOBJ_JointWatchValue(const Joint* joint, int32_t kind, int32_t subIndex);
// Evaluates every watch request of the instance's multibody data in order:
// the joint each names (query 254), its value against [lower, upper), the
// callback and the script event on entering and leaving (kinds 0 and 1) or
// while inside (kind 2).
void PHYSOBJ_UpdateJointWatches(Instance* instance);
