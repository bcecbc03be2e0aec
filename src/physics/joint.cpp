/*
 * Keeps a joint's record outside the solver's row building: its reset, its links into the bodies'
 * joint lists, its limits, motors and softness, and its read-outs. Tables and switches on the type
 * decide which axes exist and which of the six rows a value belongs to, so a change to one type's
 * row layout must reach the motor impulse and softness functions together. A record is reset,
 * given its type and attached before its axes are enabled, since a kJointNone record refuses them
 * all. Limit and motor axes count from 0, the script read-outs from 1.
 */
#include "physics/joint.h"

#include <cfloat>

#include "core/math/quat.h"

namespace {

// Bits of the axes each type can limit and drive, by type value.
constexpr uint8_t kLimitAxisBits[kJointTypeCount] = {0, 0x1, 0x3, 0x1, 0x7, 0, 0, 0, 0x3, 0x7,
                                                 0x7, 0, 0, 0, 0, 0, 0x1, 0, 0, 0};
// Bit n stands for axis n: the cylindrical entry 0x3 allows axes 0 and 1. A type can have motors
// without limits, as the ball and the rope do.
constexpr uint8_t kMotorAxisBits[kJointTypeCount] = {0, 0x1, 0x3, 0x1, 0x7, 0x7, 0x1, 0, 0x3, 0x7,
                                                 0x7, 0, 0x7, 0, 0, 0, 0, 0, 0x1, 0};

// The range tests come before the table read and the shift, so callers may pass an unchecked type
// or axis.
bool AxisIn(const uint8_t (&table)[kJointTypeCount], int32_t t, int32_t axis) {
    return t >= 0 && t < kJointTypeCount && axis >= 0 && axis < Joint::kLimitAxes &&
           ((table[t] >> axis) & 1u) != 0;
}

// Turns a body-local anchor by the body's orientation and adds its position. Without a body the
// anchor already is a world point and passes through unchanged.
void AnchorWorld(qel::Vector3& out, const Body* body, const qel::Vector3& anchor) {
    if (body == nullptr) {
        out = anchor;
        return;
    }
    qel::Vector3 turned;
    qel::QuatRotateVector(body->orientation, turned, anchor);
    out = body->position + turned;
    out.w = 0.0f;
}

}  // namespace

// Leaves prev and next alone, because the world's lists run through them, and the reference
// vectors and param, which the creation operation fills. The nodes are cleared without being
// unlinked, so an attached joint must go through DetachBodies first.
void Joint::Reset() {
    anchor1 = anchor2 = qel::Vector3();
    rowCallback = nullptr;
    feedbackForce = feedbackTorque = qel::Vector3();
    node1 = node2 = JointNode{};
    body1 = body2 = nullptr;
    linkJoint1 = linkJoint2 = nullptr;
    userData = nullptr;
    destroyCallback = nullptr;
    type = kJointNone;
    flags = 0;
    // A record back from the pool carries no limit state or row count of its
    // former joint: its first arrival at a limit must report.
    for (JointLimit& l : limit) l = JointLimit{};
    baseRows = rows = 0;
    // The bound starts at FLT_MAX, not at the struct's default 0, so a motor that is given only a
    // velocity is not held at zero force.
    for (JointMotor& m : motor) m = JointMotor{0.0f, FLT_MAX};
    for (int32_t i = 0; i < 6; ++i) rowSoftness[i] = rowImpulse[i] = 0.0f;
    iterations = 0;
    enabled = true;
    warmStart = 1.0f;
    linearError = angularError = 0.0f;
    motion = JointMotion{};
    feedbackPass = 0;
}

void Joint::SetEnabled(bool on) {
    // Setting the state it already has must not wipe the impulses of a running joint.
    if (on == enabled) return;
    enabled = on;
    if (on) return;
    // What it carried no longer acts: neither the feedback nor a warm start.
    feedbackForce = feedbackTorque = qel::Vector3();
    for (float& impulse : rowImpulse) impulse = 0.0f;
}

// Pushes each node at the head of its body's list, with the opposite body as its other end.
// Expects a joint that is in no list: the nodes are overwritten, so an older link would be lost.
// The lists point into this record, which therefore has to stay in place while attached.
void Joint::AttachBodies(Body* first, Body* second) {
    body1 = first;
    body2 = second;
    node1 = JointNode{this, second, nullptr};
    node2 = JointNode{this, first, nullptr};
    if (first != nullptr) {
        node1.next = first->firstJointNode;
        first->firstJointNode = &node1;
    }
    if (second != nullptr) {
        node2.next = second->firstJointNode;
        second->firstJointNode = &node2;
    }
}

void Joint::DetachBodies() {
    // Unlinking comes before the pointers are cleared, since body1 and body2 are the way to the
    // lists that hold the nodes.
    if (body1 != nullptr) body1->RemoveJointNode(&node1);
    if (body2 != nullptr) body2->RemoveJointNode(&node2);
    body1 = body2 = nullptr;
    node1.next = node2.next = nullptr;
    node1.other = node2.other = nullptr;
}

void Joint::SetWarmStartFactor(float x) {
    if (x > 1.0f) x = 1.0f;
    // Written as a negated test so that NaN also ends up as 0.
    if (!(x > 0.0f)) x = 0.0f;
    warmStart = x;
}

void Joint::SetRowSoftness(const float softness[6]) {
    for (int32_t i = 0; i < 6; ++i) rowSoftness[i] = softness[i];
}

bool Joint::HasLimitAxis(int32_t t, int32_t axis) { return AxisIn(kLimitAxisBits, t, axis); }

bool Joint::HasMotorAxis(int32_t t, int32_t axis) { return AxisIn(kMotorAxisBits, t, axis); }

// Stores the pair even for an axis the type cannot limit, and does not order low and high; the
// pair counts as enabled only after EnableLimit.
void Joint::SetLimits(int32_t axis, float low, float high) {
    if (axis < 0 || axis >= kLimitAxes) return;
    limit[axis].low = low;
    limit[axis].high = high;
}

// Changes the flag alone; unlike a motor, a limit does not alter baseRows.
bool Joint::EnableLimit(int32_t axis, bool on) {
    if (!HasLimitAxis(type, axis)) return false;
    SetFlag(JointLimitBit(axis), on);
    return true;
}

bool Joint::IsLimitEnabled(int32_t axis) const {
    // The axis test must run first: axis 3 would give 2 << 3 = 16, which is the bit of motor axis
    // 0.
    return HasLimitAxis(type, axis) && (flags & JointLimitBit(axis)) != 0;
}

void Joint::SetMotorVelocity(int32_t axis, float v) {
    if (axis >= 0 && axis < kLimitAxes) motor[axis].velocity = v;
}

void Joint::SetMotorMaxForce(int32_t axis, float f) {
    if (axis >= 0 && axis < kLimitAxes) motor[axis].maxForce = f;
}

bool Joint::EnableMotor(int32_t axis, bool on) {
    if (!HasMotorAxis(type, axis)) return false;
    const bool was = (flags & JointMotorBit(axis)) != 0;
    // A repeated call stops here, or baseRows would count the same motor twice or drop it twice.
    if (was == on) return true;
    SetFlag(JointMotorBit(axis), on);
    if (type != kJointRope) baseRows = static_cast<uint8_t>(on ? baseRows + 1 : baseRows - 1);
    return true;
}

bool Joint::IsMotorEnabled(int32_t axis) const {
    return HasMotorAxis(type, axis) && (flags & JointMotorBit(axis)) != 0;
}

void Joint::GetAnchorWorld1(qel::Vector3& out) const { AnchorWorld(out, body1, anchor1); }

void Joint::GetAnchorWorld2(qel::Vector3& out) const { AnchorWorld(out, body2, anchor2); }

void Joint::SetAnchorWorld1(const qel::Vector3& point) {
    anchor1 = body1 != nullptr ? body1->WorldToLocalPoint(point) : point;
}

// Records the offset that makes second = ratio * first + offset hold at this moment: positions 2
// and 7 with ratio 3 give 7 - 3 * 2 = 1. An engaged link keeps its offset, so taking a new one
// needs DisengageLink first.
void Joint::EngageLink() {
    if (flags & kJointLinkEngaged) return;
    flags |= kJointLinkEngaged;
    param[3] = param[1] - param[2] * param[0];
}

void Joint::GetLimits(int32_t axis, float& low, float& high) const {
    low = high = 0.0f;
    if (axis < 0 || axis >= kLimitAxes) return;
    low = limit[axis].low;
    high = limit[axis].high;
}

// Axes count from 0 here. On a cylindrical joint axis 0 is the slide and passes through, while
// axis 1 is the turn, so 90 becomes about 1.5708.
float Joint::ConvertLimitValue(const Joint* joint, int32_t axis, float x) {
    if (joint == nullptr) return 0.0f;
    // Bits per type: which axes are linear, which angular.
    uint8_t linear = 0, angular = 0;
    switch (joint->type) {
        case kJointRevolute: angular = 0x1; break;
        case kJointCylindrical: linear = 0x1; angular = 0x2; break;
        case kJointPrismatic: linear = 0x1; break;
        case kJointPlanar: linear = 0x3; angular = 0x4; break;
        case kJointUniversal: angular = 0x3; break;
        case kJointThreeAxis: linear = 0x1; angular = 0x6; break;
        case kJointBallAxes: linear = 0x7; break;
        default: break;
    }
    if (axis < 0 || axis >= kLimitAxes) return 0.0f;
    if ((angular >> axis) & 1u) return x * kJointDegreesToRadians;
    if ((linear >> axis) & 1u) return x;
    return 0.0f;
}

// Each case adds the axis to the first motor row of its type. The enabled test lets through only
// axes the type has, which keeps the index within 5: universal axis 1 reads row 4 + 1, planar axis
// 2 reads row 3 + 2.
float Joint::GetMotorImpulse(int32_t axis) const {
    if (!IsMotorEnabled(axis)) return 0.0f;
    switch (type) {
        case kJointRevolute: case kJointPrismatic: return rowImpulse[5];
        case kJointCylindrical: case kJointUniversal: return rowImpulse[4 + axis];
        case kJointPlanar: case kJointBall: case kJointThreeAxis: case kJointBallAxes: return rowImpulse[3 + axis];
        case kJointRope: case kJointAngularMotor: return rowImpulse[0];
        case kJointLinearMotor: return rowImpulse[axis];
        default: return 0.0f;
    }
}

// Fills only the caller's array; the joint takes the values through SetRowSoftness. For a
// cylindrical joint, linear 0.1 and angular 0.2 give 0.1, 0.1, 0.2, 0.2, 0.1, 0.2.
void Joint::BuildRowSoftness(float linear, float angular, const Joint* joint, float out[6]) {
    if (joint == nullptr || out == nullptr) return;
    // L = linear, A = angular, 0 = left as it is.
    const char* slots = nullptr;
    switch (joint->type) {
        case kJointRevolute: case kJointPrismatic: case kJointUniversal: case kJointFixed: case kJointCallback:
            slots = "LLLAAA";
            break;
        case kJointPlanar: slots = "LAALLA"; break;
        case kJointCylindrical: slots = "LLAALA"; break;
        case kJointThreeAxis: slots = "LLALAA"; break;
        case kJointBall: case kJointLinearMotor: slots = "LLL000"; break;
        case kJointBallAxes: slots = "AAA000"; break;
        default: return;
    }
    for (int32_t i = 0; i < 6; ++i) {
        if (slots[i] == 'L') out[i] = linear;
        else if (slots[i] == 'A') out[i] = angular;
    }
}

// Reads the first slot marked L in BuildRowSoftness, which is row 0 for each type listed. A ball
// joint with axes has no such slot and answers 0.
float Joint::GetLinearSoftness() const {
    switch (type) {
        case 1: case 2: case 3: case 4: case 5: case 8: case 9: case 11: case 12: case 17: return rowSoftness[0];
        default: return 0.0f;
    }
}

// Reads the first slot marked A: row 3 for LLLAAA, row 2 for LLAALA and LLALAA, row 1 for LAALLA
// and row 0 for AAA000.
float Joint::GetAngularSoftness() const {
    switch (type) {
        case 1: case 3: case 8: case 11: case 17: return rowSoftness[3];
        case 2: case 9: return rowSoftness[2];
        case 4: return rowSoftness[1];
        case 10: return rowSoftness[0];
        default: return 0.0f;
    }
}

void Joint::GetAnchorPoint(const Joint* joint, int32_t mode, qel::Vector3& out) {
    out = qel::Vector3();
    if (joint == nullptr) return;
    qel::Vector3 a, b;
    joint->GetAnchorWorld1(a);
    joint->GetAnchorWorld2(b);
    if (mode == 0) out = a;
    else if (mode == 1) out = b;
    else out = (a + b) * 0.5f;
    out.w = 0.0f;
}

void Joint::GetBody1Axes(qel::Vector3& a, qel::Vector3& b, qel::Vector3& axis) const {
    a = ref1A;
    b = ref1B;
    axis = axis1;
}

void Joint::GetBody2Axes(qel::Vector3& a, qel::Vector3& b, qel::Vector3& axis) const {
    a = ref2A;
    b = ref2B;
    axis = axis2;
}

// A missing body counts as standing still.
void Joint::GetRelativeAngularVelocity(qel::Vector3& out) const {
    out = body2 != nullptr ? body2->angularVelocity : qel::Vector3();
    if (body1 != nullptr) out = out - body1->angularVelocity;
    out.w = 0.0f;
}

void Joint::RecenterPrismaticAnchor() {
    // With a first body anchor1 is local to that body, so only a joint on the world may be shifted
    // this way.
    if (type != kJointPrismatic || body1 != nullptr || body2 == nullptr) return;
    const qel::Vector3 offset = body2->position - anchor1;
    // 2.5e9 is 50000 squared, compared with the whole offset and not just its part along the
    // slide. Each call makes at most one step: a body 120000 along the slide leaves 70000 after
    // the first call and 20000 after the second.
    if (qel::Vector3LengthSquared(offset) <= 2.5e9f) return;
    const float along = qel::Vector3Dot(axis2, offset);
    const float step = along > 0.0f ? 50000.0f : -50000.0f;
    anchor1 = anchor1 + axis2 * step;
    anchor1.w = 0.0f;
}

// Only sides flagged as angular take their value; a side without the flag keeps its old position.
void Joint::SetLinkPositions(float a, float b) {
    if (flags & kJointLinkFirstAngular) param[0] = a;
    if (flags & kJointLinkSecondAngular) param[1] = b;
}

// Axis n here is limit and motor axis n - 1. Turns come out in degrees and slides in world units;
// without a second body the answer is 0.
float Joint::GetAxisPosition(const Joint* joint, int32_t axis) {
    if (joint == nullptr || joint->body2 == nullptr) return 0.0f;
    const Joint& j = *joint;
    const float deg = kJointRadiansToDegrees;
    switch (j.type) {
        case kJointRevolute: return axis == 1 ? j.HingeAngle() * deg : 0.0f;
        case kJointCylindrical: return axis == 1 ? j.SlidePosition() : axis == 2 ? j.HingeAngle() * deg : 0.0f;
        case kJointPrismatic: return axis == 1 ? j.SlidePosition() : 0.0f;
        case kJointPlanar:
            return axis == 1 ? j.PlanarSlide1() : axis == 2 ? j.PlanarSlide2() : axis == 3 ? j.HingeAngle() * deg : 0.0f;
        case kJointUniversal:
            return axis == 1 ? j.UniversalAngle1() * deg : axis == 2 ? j.UniversalAngle2() * deg : 0.0f;
        case kJointThreeAxis:
            return axis == 1   ? j.ThreeAxisSlide()
                   : axis == 2 ? j.HingeAngle() * deg
                   : axis == 3 ? j.ThreeAxisAngle2() * deg
                               : 0.0f;
        case kJointBallAxes: return axis >= 1 && axis <= 3 ? qel::Vector3Component(j.AnchorSeparation(), axis - 1) : 0.0f;
        default: return 0.0f;
    }
}

float Joint::GetReadout0(const Joint* joint) {
    if (joint == nullptr || joint->body2 == nullptr) return 0.0f;
    // A callback joint has no motor axes, so its motor[0].velocity is free to hold this measured
    // speed.
    if (joint->type == kJointCallback) return joint->motor[0].velocity;
    return GetAxisPosition(joint, 1);
}

// Uses the same axis numbers as GetAxisPosition. The angular factor is the degree factor times 30
// and the linear one is 30, so a slide rate of 2 reads as about 60 and a turn rate of 0.1 as about
// 171.9.
float Joint::GetAxisSpeed(const Joint* joint, int32_t axis) {
    if (joint == nullptr || joint->body2 == nullptr) return 0.0f;
    const Joint& j = *joint;
    const float ang = kJointAngularRateToScript;
    const float lin = kJointLinearRateToScript;
    switch (j.type) {
        case kJointRevolute: return axis == 1 ? j.HingeAngleRate() * ang : 0.0f;
        case kJointCylindrical: return axis == 1 ? j.SlideRate() * lin : axis == 2 ? j.HingeAngleRate() * ang : 0.0f;
        case kJointPrismatic: return axis == 1 ? j.SlideRate() * lin : 0.0f;
        case kJointPlanar:
            return axis == 1   ? j.PlanarSlide1Rate() * lin
                   : axis == 2 ? j.PlanarSlide2Rate() * lin
                   : axis == 3 ? j.PlanarTurnRate() * ang
                               : 0.0f;
        case kJointUniversal:
            return axis == 1 ? j.UniversalAngle1Rate() * ang : axis == 2 ? j.HingeAngleRate() * ang : 0.0f;
        case kJointThreeAxis:
            return axis == 1   ? j.ThreeAxisSlideRate() * lin
                   : axis == 2 ? j.ThreeAxisTurn1Rate() * ang
                   : axis == 3 ? j.ThreeAxisAngle2Rate() * ang
                               : 0.0f;
        case kJointBallAxes:
            return axis >= 1 && axis <= 3 ? qel::Vector3Component(j.AnchorRelativeVelocity(), axis - 1) * lin : 0.0f;
        default: return 0.0f;
    }
}
