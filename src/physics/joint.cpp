#include "physics/joint.h"

#include <cfloat>

#include "core/math/quat.h"

namespace {

// Bits of the axes each type can limit and drive, by type value.
constexpr uint8_t kLimitAxisBits[kJointTypeCount] = {0, 0x1, 0x3, 0x1, 0x7, 0, 0, 0, 0x3, 0x7,
                                                 0x7, 0, 0, 0, 0, 0, 0x1, 0, 0, 0};
constexpr uint8_t kMotorAxisBits[kJointTypeCount] = {0, 0x1, 0x3, 0x1, 0x7, 0x7, 0x1, 0, 0x3, 0x7,
                                                 0x7, 0, 0x7, 0, 0, 0, 0, 0, 0x1, 0};

bool AxisIn(const uint8_t (&table)[kJointTypeCount], int32_t t, int32_t axis) {
    return t >= 0 && t < kJointTypeCount && axis >= 0 && axis < Joint::kLimitAxes &&
           ((table[t] >> axis) & 1u) != 0;
}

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
    for (JointLimit& l : limit) l.low = l.high = 0.0f;
    for (JointMotor& m : motor) m = JointMotor{0.0f, FLT_MAX};
    for (int32_t i = 0; i < 6; ++i) rowSoftness[i] = rowImpulse[i] = 0.0f;
    iterations = 0;
    warmStart = 1.0f;
    linearError = angularError = 0.0f;
    motion = JointMotion{};
    feedbackPass = 0;
}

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
    if (body1 != nullptr) body1->RemoveJointNode(&node1);
    if (body2 != nullptr) body2->RemoveJointNode(&node2);
    body1 = body2 = nullptr;
    node1.next = node2.next = nullptr;
    node1.other = node2.other = nullptr;
}

void Joint::SetWarmStartFactor(float x) {
    if (x > 1.0f) x = 1.0f;
    if (!(x > 0.0f)) x = 0.0f;
    warmStart = x;
}

void Joint::SetRowSoftness(const float softness[6]) {
    for (int32_t i = 0; i < 6; ++i) rowSoftness[i] = softness[i];
}

bool Joint::HasLimitAxis(int32_t t, int32_t axis) { return AxisIn(kLimitAxisBits, t, axis); }

bool Joint::HasMotorAxis(int32_t t, int32_t axis) { return AxisIn(kMotorAxisBits, t, axis); }

void Joint::SetLimits(int32_t axis, float low, float high) {
    if (axis < 0 || axis >= kLimitAxes) return;
    limit[axis].low = low;
    limit[axis].high = high;
}

bool Joint::EnableLimit(int32_t axis, bool on) {
    if (!HasLimitAxis(type, axis)) return false;
    SetFlag(JointLimitBit(axis), on);
    return true;
}

bool Joint::IsLimitEnabled(int32_t axis) const {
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

void Joint::EngageLink() {
    if (flags & kJointLinkEngaged) return;
    flags |= kJointLinkEngaged;
    param[3] = param[1] - param[2] * param[0];
}

void Joint::PrepareStep(const SolverStepInfo&) { rows = 0; }

void Joint::BuildRows(ConstraintRow*, float*, float*, float*, float*, int32_t, const SolverStepInfo&) {}
