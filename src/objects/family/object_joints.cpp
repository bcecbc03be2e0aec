/*
 * Turns an authored joint marker into a live physics joint, copies a joint's state to and from a
 * fixed byte record, and tests a joint's measured values against watched ranges. Creation runs
 * marker look-up, then world frame, then the typed joint, then limits and motors in the solver's
 * units. Saving goes Capture then Store, loading goes Read then Apply, and the snapshot holds
 * solver units throughout, so neither path converts. One table of marker kinds decides which axes
 * count as angular, both when authored values are converted and when watch values are read back.
 */
#include "objects/family/object_joints.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/matrix.h"
#include "data/save/save_buffer.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/values/instance_natives.h"
#include "instance/messages/instance_query.h"
#include "physics/body.h"
#include "physics/breakable_joints.h"
#include "physics/instance_multibody.h"
#include "physics/joint.h"
#include "physics/joint_readout.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

// What each marker kind makes: the joint type and the axes it treats as
// angular (bits).
struct MarkerKind {
    JointType type;
    // Bit n stands for axis n: 0x3 makes axes 0 and 1 angular, 0x6 makes axes 1 and 2 angular, and
    // a clear bit means the axis is linear.
    uint8_t angularAxes;
};
// Indexed directly by marker kind, so the row order must match the kind numbers in the data, and a
// new kind needs both a row here and a larger kJointMarkerKinds.
constexpr MarkerKind kMarkerKinds[kJointMarkerKinds] = {
    {kJointRevolute, 0x1},  {kJointCylindrical, 0x2}, {kJointPrismatic, 0x0}, {kJointPlanar, 0x0},
    {kJointBall, 0x0},      {kJointUniversal, 0x3},   {kJointThreeAxis, 0x6}, {kJointBallAxes, 0x0},
    {kJointFixed, 0x0},     {kJointLinearMotor, 0x0},
};

// Searches by joint type, because a live joint reports its type and not the marker kind it came
// from. A type without a row gives 0, so all its axes are read as linear.
uint8_t AngularAxesOfType(uint8_t type) {
    for (const MarkerKind& k : kMarkerKinds)
        if (k.type == type) return k.angularAxes;
    return 0;
}

// Takes the first three columns of a matrix row and sets w to 0, so the fourth column never
// reaches the joint code.
Vector3 Row(const qel::Matrix4& m, int r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2], 0.0f); }

}  // namespace

// Only the first model is consulted, even when the definition has several. An index equal to the
// table's count is already refused: with 4 markers, 0 to 3 are valid.
const ObjectJointMarker* PHYSOBJ_FindJointMarker(const Instance* parent, uint8_t index) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(parent);
    if (def == nullptr || def->modelCount <= 0 || def->models.IsNull()) return nullptr;
    const qel::Ref32<ObjectModelHeader> model = def->models.Get()[0];
    const ObjectModelJointMarkerTable* table = model.IsNull() ? nullptr : ObjectModel_GetJointMarkers(model.Get());
    if (table == nullptr || index >= table->count) return nullptr;
    return &table->markers.Get()[index];
}

bool PHYSOBJ_CreateJointFromMarker(Instance* parent, Instance* child, const JointDescription* description,
                                   Joint** outJoint) {
    // All refusals come before anything is made, so a false result leaves no joint behind and
    // outJoint untouched. A parent without a body is let through, and its null body then stands
    // for the world.
    if (description == nullptr || (description->flags & kJointDescDoNotBuild) || parent == nullptr ||
        child == nullptr || child->rigidBody == nullptr || description->marker == kJointNoMarker)
        return false;
    const ObjectJointMarker* marker = PHYSOBJ_FindJointMarker(parent, description->marker);
    // The kind comes from object data and indexes kMarkerKinds again in the axis loop below, so it
    // has to be range checked here.
    if (marker == nullptr || marker->kind >= static_cast<uint32_t>(kJointMarkerKinds)) return false;
    qel::Matrix4 frame;
    PHYSOBJ_MarkerWorldFrame(frame, marker->rotation, marker->position, parent->rotation, parent->position);
    Joint* joint = PHYSOBJ_CreateJointAtFrame(static_cast<int32_t>(marker->kind), static_cast<Body*>(parent->rigidBody),
                                              static_cast<Body*>(child->rigidBody), frame);
    if (joint == nullptr) return false;
    if (outJoint != nullptr) *outJoint = joint;
    joint->param[0] = description->stiffness;
    joint->param[1] = description->damping;
    joint->SetSolverIterations(description->solverIterations);
    joint->SetDestroyCallback(nullptr);
    joint->SetUserData(child);
    for (int32_t axis = 0; axis < Joint::kLimitAxes; ++axis) {
        // The axis's angular bit picks the units. An angular limit of 90 degrees becomes about
        // 1.5708 radians, and an angular motor of 30 degrees per second becomes about 0.01745
        // radians per tick; a linear motor of 3 per second becomes about 0.1 per tick.
        const bool angular = (kMarkerKinds[marker->kind].angularAxes >> axis) & 1;
        const float limitFactor = angular ? kJointDegreeFactor : 1.0f;
        const float motorFactor = angular ? kJointAngularMotorFactor : kJointLinearMotorFactor;
        joint->SetLimits(axis, description->limits[axis][0] * limitFactor, description->limits[axis][1] * limitFactor);
        // Flag bits 0-2 enable limits and bits 3-5 enable motors, so 0x9 turns on both for axis 0.
        // A snapshot's flags use the opposite order, so the two words can't be exchanged.
        joint->EnableLimit(axis, (description->flags >> axis) & 1);
        joint->SetMotorVelocity(axis, description->motors[axis][0] * motorFactor);
        const float force = description->motors[axis][1];
        // A force of zero or less means no cap and is replaced by the largest float; passed on as
        // it is, it would not carry that meaning.
        joint->SetMotorMaxForce(axis, force > 0.0f ? force : kJointUnlimitedForce);
        joint->EnableMotor(axis, (description->flags >> (axis + 3)) & 1);
    }
    // The manager answers whether it took the joint; nothing more to mark here.
    if (description->breakOwner != nullptr)
        BreakableJoints_Register(joint, description->breakOwner, description->breakGroup);
    return true;
}

void PHYSOBJ_MarkerWorldFrame(qel::Matrix4& out, const float markerRotation[3], const float markerPosition[3],
                              const Vector3& rotation, const Vector3& position) {
    qel::Matrix4 local, placement;
    qel::Matrix4BuildRotationZYX(local, Vector3(markerRotation[0], markerRotation[1], markerRotation[2], 0.0f));
    qel::Matrix4SetTranslation(local, Vector3(markerPosition[0], markerPosition[1], markerPosition[2], 0.0f));
    qel::Matrix4BuildRotationZYX(placement, rotation);
    qel::Matrix4SetTranslation(placement, position);
    // With an unturned parent at (100, 0, 0) and a marker at (10, 0, 0), the frame's position row
    // is (110, 0, 0). The operand order matters as soon as either rotation is not zero.
    qel::Matrix4Multiply(out, placement, local);   // by the marker's frame, then by the placement
}

Joint* PHYSOBJ_CreateJointAtFrame(int32_t kind, Body* first, Body* second, const qel::Matrix4& frame) {
    if (kind < 0 || kind >= kJointMarkerKinds) return nullptr;
    // The joint code's frame: the two references, the axis, the position.
    const Vector3 rows[4] = {Row(frame, 1), Row(frame, 2), Row(frame, 0), Row(frame, 3)};
    // The frame has its axis in row 0, while the joint code takes the two references first, hence
    // the reordered rows.
    Joint* joint = CreateJointOfType(kMarkerKinds[kind].type, first, second, rows);
    if (joint != nullptr) joint->rows = joint->baseRows;
    return joint;
}

// Out-of-range arguments answer false, the same as a linear axis. For kind 5 the mask is 0x3, so
// axes 0 and 1 give true and axis 2 gives false.
bool PHYSOBJ_JointKindAxisIsAngular(int32_t kind, int32_t axis) {
    if (kind < 0 || kind >= kJointMarkerKinds || axis < 0 || axis >= Joint::kLimitAxes) return false;
    return ((kMarkerKinds[kind].angularAxes >> axis) & 1) != 0;
}

void JointSnapshot::Capture(JointSnapshot* snapshot, const Joint* joint) {
    if (snapshot == nullptr) return;
    *snapshot = JointSnapshot{};
    if (joint == nullptr) return;
    snapshot->present = 1;
    // The joint keeps its directions in the first body's space. They are turned to world space
    // here; without a first body they are taken as they stand.
    const Body* body = joint->GetFirstBody();
    const Vector3 local[3] = {joint->axis1, joint->ref1A, joint->ref1B};
    qel::Matrix4 frame;
    for (int i = 0; i < 3; ++i) {
        snapshot->axes[i] = body != nullptr ? body->LocalToWorldVector(local[i]) : local[i];
        snapshot->axes[i].w = 0.0f;
        frame.m[i][0] = snapshot->axes[i].x;
        frame.m[i][1] = snapshot->axes[i].y;
        frame.m[i][2] = snapshot->axes[i].z;
    }
    // The rotation is built from the three world directions just written as matrix rows, in the
    // order axis, first reference, second reference.
    qel::QuatFromMatrix4(snapshot->rotation, frame);
    joint->GetAnchorWorld1(snapshot->position);
    for (int32_t axis = 0; axis < Joint::kLimitAxes; ++axis) {
        snapshot->limits[axis][0] = joint->limit[axis].low;
        snapshot->limits[axis][1] = joint->limit[axis].high;
        snapshot->motors[axis][0] = joint->motor[axis].velocity;
        snapshot->motors[axis][1] = joint->motor[axis].maxForce;
        // Limits go to bits 3-5 and motors to bits 0-2: a limit on axis 0 with a motor on axis 2
        // gives 8 + 4 = 12.
        if (joint->IsLimitEnabled(axis)) snapshot->flags |= 8u << axis;
        if (joint->IsMotorEnabled(axis)) snapshot->flags |= 1u << axis;
    }
}

void JointSnapshot_Store(const JointSnapshot& snapshot, uint8_t out[kJointSnapshotBytes]) {
    // Clearing the whole record first gives the padding and spare bytes a fixed value, so equal
    // snapshots store as equal bytes.
    std::memset(out, 0, kJointSnapshotBytes);
    out[0] = snapshot.present;
    const auto put4 = [&](uint32_t at, float a, float b, float c, float d) {
        SaveStoreF32(out + at, a);
        SaveStoreF32(out + at + 4, b);
        SaveStoreF32(out + at + 8, c);
        SaveStoreF32(out + at + 12, d);
    };
    const qel::Quat& q = snapshot.rotation;
    put4(offsetof(JointSnapshotRecord, rotation), q.x, q.y, q.z, q.w);
    const qel::Vector3& p = snapshot.position;
    put4(offsetof(JointSnapshotRecord, position), p.x, p.y, p.z, p.w);
    for (uint32_t i = 0; i < 3; ++i) {
        const qel::Vector3& a = snapshot.axes[i];
        put4(offsetof(JointSnapshotRecord, axes) + 16 * i, a.x, a.y, a.z, a.w);
        for (uint32_t k = 0; k < 2; ++k) {
            // Each axis takes 8 bytes, low or velocity first: the high limit of axis 2 lands at 96
            // + 16 + 4 = 116, just before the motors start at 120.
            SaveStoreF32(out + offsetof(JointSnapshotRecord, limits) + 8 * i + 4 * k, snapshot.limits[i][k]);
            SaveStoreF32(out + offsetof(JointSnapshotRecord, motors) + 8 * i + 4 * k, snapshot.motors[i][k]);
        }
    }
    SaveStoreU32(out + offsetof(JointSnapshotRecord, flags), snapshot.flags);
}

bool JointSnapshot_Read(const uint8_t in[kJointSnapshotBytes], JointSnapshot* snapshot) {
    if (snapshot == nullptr || in[0] > 1) return false;
    // Decoding goes into a local copy, which replaces the caller's snapshot only after every check
    // has passed.
    JointSnapshot s;
    s.present = in[0];
    const auto get = [&](uint32_t at) { return SaveLoadF32(in + at); };
    constexpr uint32_t r = offsetof(JointSnapshotRecord, rotation), p = offsetof(JointSnapshotRecord, position);
    s.rotation = qel::Quat(get(r), get(r + 4), get(r + 8), get(r + 12));
    s.position = qel::Vector3(get(p), get(p + 4), get(p + 8), get(p + 12));
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t a = offsetof(JointSnapshotRecord, axes) + 16 * i;
        s.axes[i] = qel::Vector3(get(a), get(a + 4), get(a + 8), get(a + 12));
        for (uint32_t k = 0; k < 2; ++k) {
            s.limits[i][k] = get(offsetof(JointSnapshotRecord, limits) + 8 * i + 4 * k);
            s.motors[i][k] = get(offsetof(JointSnapshotRecord, motors) + 8 * i + 4 * k);
        }
    }
    s.flags = SaveLoadU32(in + offsetof(JointSnapshotRecord, flags));
    // Every value is a finite number and the flags hold the three motor and
    // three limit bits only; anything else is not a snapshot.
    for (uint32_t at = offsetof(JointSnapshotRecord, rotation); at < offsetof(JointSnapshotRecord, flags); at += 4)
        if (!std::isfinite(get(at))) return false;
    // An unknown bit such as 0x40 rejects the whole record instead of being masked off.
    if ((s.flags & ~kJointSnapshotFlagBits) != 0) return false;
    *snapshot = s;
    return true;
}

// Position, rotation and axes are not applied, and present is not tested: the snapshot of a null
// joint would zero the limits and motors and disable them all.
void JointSnapshot_Apply(const JointSnapshot& snapshot, Joint* joint) {
    if (joint == nullptr) return;
    for (int32_t axis = 0; axis < Joint::kLimitAxes && axis < 3; ++axis) {
        joint->limit[axis].low = snapshot.limits[axis][0];
        joint->limit[axis].high = snapshot.limits[axis][1];
        joint->motor[axis].velocity = snapshot.motors[axis][0];
        joint->motor[axis].maxForce = snapshot.motors[axis][1];
        joint->EnableLimit(axis, (snapshot.flags & (8u << axis)) != 0);
        joint->EnableMotor(axis, (snapshot.flags & (1u << axis)) != 0);
    }
}

float PHYSOBJ_JointWatchValue(const Joint* joint, int32_t kind, int32_t subIndex) {
    if (joint == nullptr || subIndex < 0 || subIndex >= Joint::kLimitAxes) return 0.0f;
    const bool angular = (AngularAxesOfType(joint->GetType()) >> subIndex) & 1;
    const float unit = angular ? kRadiansToDegrees : 1.0f;
    switch (kind) {
    case 0: return joint->limit[subIndex].value * unit;
    // The rate is a single value for the joint, not one per axis; subIndex only decides whether
    // the rotation speed or the linear speed is read.
    case 1: return (angular ? joint->motion.rotationSpeed : joint->motion.linearA) * unit;
    case 2: return joint->motor[subIndex].velocity * unit;
    default: return 0.0f;
    }
}

void PHYSOBJ_UpdateJointWatches(Instance* instance) {
    if (instance == nullptr || instance->multibody == nullptr) return;
    MultibodySystemImpl* world = PeekMultibodySystem();
    // Indexed: a callback or an event may add requests.
    std::vector<MultibodyRequest>& requests = instance->multibody->Requests();
    for (size_t i = 0; i < requests.size(); ++i) {
        // The joint argument passes through uint32_t so that a negative number is not
        // sign-extended in the wider query word.
        const auto* joint = reinterpret_cast<const Joint*>(
            INSTANCE_QueryWithData(instance, kQueryJoint, static_cast<uintptr_t>(static_cast<uint32_t>(requests[i].joint))));
        // The query's answer is only an address until the physics world confirms it as a live
        // joint, so this test must come before any read through it. A skipped request keeps its
        // firstTime mark.
        if (joint == nullptr || world == nullptr || !world->IsLiveJoint(joint)) continue;
        // Works on a copy, because a callback that adds requests can reallocate the vector and
        // leave a reference dangling.
        MultibodyRequest r = requests[i];
        // A new watch is assumed to start inside its range. If the first value is inside, nothing
        // is raised; if it is outside, the leaving event fires at once.
        if (r.firstTime) {
            r.inRange = 1;
            r.firstTime = 0;
        }
        const float value = PHYSOBJ_JointWatchValue(joint, r.kind, r.axis);
        // The lower bound belongs to the range and the upper does not. For a position watch on 10
        // to 20, first readings of 25, 15 and 20 raise left, entered and left.
        const bool inside = r.x <= value && value < r.y;
        const uint32_t args[3] = {static_cast<uint32_t>(r.tag), static_cast<uint32_t>(r.joint),
                                  static_cast<uint32_t>(r.axis)};
        const auto callback = reinterpret_cast<JointWatchCallback>(r.callback);
        if (r.kind == 0 || r.kind == 1) {
            if (inside != (r.inRange != 0)) {
                if (callback != nullptr) callback(r.kind, r.tag, r.joint, r.axis, inside ? 1 : 0, r.user1, r.user2);
                const uint32_t event = r.kind == 0 ? (inside ? kInstanceEventJointPositionEntered
                                                             : kInstanceEventJointPositionLeft)
                                                   : (inside ? kInstanceEventJointRateEntered : kInstanceEventJointRateLeft);
                INSTANCE_RaiseScriptEvent(instance, event, 3, args);
            }
            r.inRange = inside ? 1 : 0;
        } else if (r.kind == 2 && inside) {
            // Motor watches keep no edge state, so this fires on every update while the value is
            // in range.
            if (callback != nullptr) callback(r.kind, r.tag, r.joint, r.axis, 1, r.user1, r.user2);
            INSTANCE_RaiseScriptEvent(instance, kInstanceEventJointMotorInRange, 3, args);
        }
        // The callback may have removed requests: write back only to the same request.
        if (i < requests.size() && requests[i].kind == r.kind && requests[i].joint == r.joint &&
            requests[i].axis == r.axis && requests[i].tag == r.tag) {
            // Only the two state fields are written back, so changes a callback made to the
            // request's range or user words survive.
            requests[i].inRange = r.inRange;
            requests[i].firstTime = r.firstTime;
        }
    }
}
