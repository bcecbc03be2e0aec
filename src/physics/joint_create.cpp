// The creation operations of every joint type: world anchor points and axes
// turned into each body's own frame (a missing first body keeps the world
// values), the type's parameters, the bodies attached, type and rows set.
// A joint made between moving bodies takes their pose at creation as its rest.
#include <cfloat>
#include <cmath>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "physics/contact.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_math.h"
#include "physics/terrain_contacts.h"

using physics_math::Cross;
using physics_math::Flat;
using physics_math::Normalized;
using qel::Vector3;

namespace {

// With no body the world point is stored unchanged, so a joint tied to the world keeps its anchor
// in world space. Whoever reads the anchor back must make the same null check, as SlideProjection
// does.
Vector3 LocalPoint(const Body* body, const Vector3& world) {
    return body != nullptr ? Flat(body->WorldToLocalPoint(world)) : Flat(world);
}

// Goes through the vector transform, not the point one, because an axis must turn with the body
// but must not shift with its position.
Vector3 LocalDirection(const Body* body, const Vector3& world) {
    return body != nullptr ? Flat(body->WorldToLocalVector(world)) : Flat(world);
}

// Both anchors from one world point.
void SetAnchors(Joint& j, Body* first, Body* second, const Vector3& anchor) {
    // The two anchors coincide in the world at creation. They are stored in different frames, so
    // their local values usually differ.
    j.anchor1 = LocalPoint(first, anchor);
    j.anchor2 = LocalPoint(second, anchor);
}

// Called last by the Init methods, after the frame fields are filled. The row count is the number
// for the joint type alone.
void Finish(Joint& j, Body* first, Body* second, JointType type, uint8_t rows) {
    j.AttachBodies(first, second);
    j.type = type;
    j.baseRows = rows;
}

// The hinge-like frame: body 1 holds the axis's perpendicular pair, body 2
// the first of them and the axis.
void SlideFrame(Joint& j, Body* first, Body* second, const Vector3& anchor, const Vector3& axis) {
    Vector3 t1, t2;
    // The pair is built once in world space and then converted for each body. Building it
    // separately in each local frame could give two unrelated pairs, and the rest angle would no
    // longer be the pose at creation.
    PerpendicularPair(Flat(axis), t1, t2);
    SetAnchors(j, first, second, anchor);
    j.ref1A = LocalDirection(first, t1);
    j.ref1B = LocalDirection(first, t2);
    j.ref2A = LocalDirection(second, t1);
    // Neither axis1 nor ref2B is written here, so code for the cylindrical and prismatic types
    // must not rely on them.
    j.axis2 = LocalDirection(second, axis);
}

// The world's axes as each body sees them now: their relative orientation
// at creation becomes the rest pose.
void WorldAxesFrame(Joint& j, Body* first, Body* second, const Vector3& anchor) {
    SetAnchors(j, first, second, anchor);
    // No axis comes from the caller, so the same three world directions serve both bodies. If the
    // first body is turned 90 degrees from the second at creation, the stored vectors differ by
    // that turn, and that difference is the rest orientation.
    j.ref1A = LocalDirection(first, qel::kWorldAxisX);
    j.ref1B = LocalDirection(first, Vector3(0.0f, 1.0f, 0.0f, 0.0f));
    j.ref2A = LocalDirection(second, qel::kWorldAxisX);
    j.axis2 = LocalDirection(second, qel::kWorldUp);
}

// The projection of a linked slide's anchor on its axis, measured on the
// slide's second body.
float SlideProjection(const Joint& member) {
    const Body* b = member.body2;
    // Without a second body the anchor and axis are already world values and can be dotted
    // directly. For an anchor at (2, 0, 5) and an axis of (0, 0, 1) the result is 5.
    if (b == nullptr) return qel::Vector3Dot(member.anchor2, member.axis2);
    const Vector3 at = Flat(b->LocalToWorldPoint(member.anchor2));
    const Vector3 along = Flat(b->LocalToWorldVector(member.axis2));
    return qel::Vector3Dot(at, along);
}

}  // namespace

// Unlike SlideFrame, this stores the full triple for both bodies: the perpendicular pair in the
// ref fields and the hinge axis in axis1 and axis2. The triples coincide in the world at creation,
// which makes the present hinge angle the zero.
void Joint::InitRevolute(Body* first, Body* second, const Vector3& anchor, const Vector3& axis) {
    Vector3 t1, t2;
    PerpendicularPair(Flat(axis), t1, t2);
    SetAnchors(*this, first, second, anchor);
    ref1A = LocalDirection(first, t1);
    ref1B = LocalDirection(first, t2);
    axis1 = LocalDirection(first, axis);
    ref2A = LocalDirection(second, t1);
    ref2B = LocalDirection(second, t2);
    axis2 = LocalDirection(second, axis);
    Finish(*this, first, second, kJointRevolute, 5);
}

void Joint::InitCylindrical(Body* first, Body* second, const Vector3& anchor, const Vector3& axis) {
    SlideFrame(*this, first, second, anchor, axis);
    Finish(*this, first, second, kJointCylindrical, 4);
}

void Joint::InitPrismatic(Body* first, Body* second, const Vector3& anchor, const Vector3& axis) {
    SlideFrame(*this, first, second, anchor, axis);
    Finish(*this, first, second, kJointPrismatic, 5);
}

void Joint::InitPlanar(Body* first, Body* second, const Vector3& anchor, const Vector3& u, const Vector3& v) {
    // The plane's normal comes from its two directions: u = (1, 0, 0) and v = (0, 1, 0) give (0,
    // 0, 1). Parallel u and v give a zero cross product and so no usable normal. Swapping them
    // flips the normal.
    const Vector3 n = Normalized(Cross(Flat(u), Flat(v)));
    SetAnchors(*this, first, second, anchor);
    ref1A = LocalDirection(first, u);
    ref1B = LocalDirection(first, v);
    axis1 = LocalDirection(first, n);
    ref2A = LocalDirection(second, u);
    axis2 = LocalDirection(second, n);
    Finish(*this, first, second, kJointPlanar, 3);
}

void Joint::InitBall(Body* first, Body* second, const Vector3& anchor) {
    SetAnchors(*this, first, second, anchor);
    Finish(*this, first, second, kJointBall, 3);
}

void Joint::InitRope(Body* first, Body* second, const Vector3& a1, const Vector3& a2, float length) {
    anchor1 = LocalPoint(first, a1);
    anchor2 = LocalPoint(second, a2);
    // Written as a negated comparison so that NaN takes this branch along with zero and negative
    // lengths.
    if (!(length > 0.0f)) {
        // Measured between the world points, because the stored anchors may lie in two different
        // body frames. Points (0, 0, 0) and (3, 4, 0) with a length of 0 give a rope of 5.
        length = qel::Vector3Length(Flat(a2) - Flat(a1));
        if (length < kJointMinRopeLength)
            QEL_DPRINTF(g_dcMultibodySystem, "Rope length too short = %g on %s\n", static_cast<double>(length),
                        second != nullptr ? second->GetName() : "");
        // A non-finite distance cannot make a rope either.
        if (!(length > kJointMinRopeLength) || !std::isfinite(length)) length = kJointMinRopeLength;
    }
    param[4] = length;
    Finish(*this, first, second, kJointRope, 1);
}

void Joint::InitUniversal(Body* first, Body* second, const Vector3& anchor, const Vector3& a, const Vector3& b) {
    SetAnchors(*this, first, second, anchor);
    ref1B = LocalDirection(first, a);
    axis1 = LocalDirection(first, b);
    // The third direction is the cross product of the two already converted axes, so it lies in
    // the same frame as they do. The second body repeats this in the same order to keep the signs
    // matched. Parallel axes would make it zero.
    ref1A = Cross(ref1B, axis1);
    ref2B = LocalDirection(second, a);
    axis2 = LocalDirection(second, b);
    ref2A = Cross(ref2B, axis2);
    Finish(*this, first, second, kJointUniversal, 4);
}

void Joint::InitThreeAxis(Body* first, Body* second, const Vector3& anchor, const Vector3& a, const Vector3& b) {
    SetAnchors(*this, first, second, anchor);
    // The roles differ from the universal joint: here a becomes the axis field and b the first
    // reference, with the second reference derived as a cross b. For a = (0, 0, 1) and b = (1, 0,
    // 0) that is (0, 1, 0).
    axis1 = LocalDirection(first, a);
    ref1A = LocalDirection(first, b);
    ref1B = Cross(axis1, ref1A);
    axis2 = LocalDirection(second, a);
    ref2A = LocalDirection(second, b);
    ref2B = Cross(axis2, ref2A);
    Finish(*this, first, second, kJointThreeAxis, 3);
}

void Joint::InitBallWithAxes(Body* first, Body* second, const Vector3& anchor) {
    WorldAxesFrame(*this, first, second, anchor);
    Finish(*this, first, second, kJointBallAxes, 3);
}

void Joint::InitFixed(Body* first, Body* second, const Vector3& anchor) {
    WorldAxesFrame(*this, first, second, anchor);
    Finish(*this, first, second, kJointFixed, 6);
}

void Joint::InitLinearMotor(Body* first, Body* second, const Vector3& a1, const Vector3& a2) {
    anchor1 = LocalPoint(first, a1);
    anchor2 = LocalPoint(second, a2);
    flags |= JointMotorBit(0) | JointMotorBit(1) | JointMotorBit(2);
    // Every motor starts with a target speed of zero and the largest finite force, so until it is
    // given other values the joint holds its bodies against relative motion.
    for (JointMotor& m : motor) m = JointMotor{0.0f, FLT_MAX};
    Finish(*this, first, second, kJointLinearMotor, 3);
}

void Joint::InitLink(Joint* first, Joint* second, float ratio) {
    // The link acts on the second body of each member joint, the same body SlideProjection
    // measures on. A missing member gives a null body.
    Body* linkBody1 = first != nullptr ? first->body2 : nullptr;
    Body* linkBody2 = second != nullptr ? second->body2 : nullptr;
    if (first != nullptr && first->type == kJointRevolute) {
        axis1 = first->axis2;
        anchor1 = first->anchor1;
        flags |= kJointLinkFirstAngular;
        param[0] = 0.0f;
    } else if (first != nullptr && first->type == kJointPrismatic) {
        axis1 = first->axis2;
        anchor1 = first->anchor2;
        flags |= kJointLinkFirstLinear;
        // The slide's position at creation is kept as the reference value, while a turning member
        // starts from 0. The members must therefore be initialised and their bodies placed before
        // they are linked.
        param[0] = SlideProjection(*first);
    }
    if (second != nullptr && second->type == kJointRevolute) {
        axis2 = second->axis2;
        anchor2 = second->anchor2;
        flags |= kJointLinkSecondAngular;
        param[1] = 0.0f;
    } else if (second != nullptr && second->type == kJointPrismatic) {
        axis2 = second->axis2;
        anchor2 = second->anchor2;
        flags |= kJointLinkSecondLinear;
        param[1] = SlideProjection(*second);
    }
    param[2] = ratio;
    param[3] = 0.0f;
    // The member joints are kept by pointer, so they must outlive the link or be cleared from it.
    // A member that is neither revolute nor prismatic is still stored here, but sets no axis,
    // anchor or kind flag.
    linkJoint1 = first;
    linkJoint2 = second;
    flags |= kJointLinkEngaged;
    Finish(*this, linkBody1, linkBody2, kJointLink, 1);
}

void Joint::InitWheel(Body* first, Body* second, const Vector3& point, const Vector3& forward, const Vector3& side,
                      float friction0, float friction1, const Vector3& up, float spring, float stiffness,
                      float damping) {
    SetWheelParameters(point, forward, side, friction0, friction1, up, spring, stiffness, damping);
    flags |= kJointContactsAllowed;
    Finish(*this, first, second, kJointWheel, 3);
}

// Can also be called on an existing wheel, since it leaves type, bodies and flags alone. The
// vectors are stored as given, with no conversion to a body frame, and both anchors receive the
// same point.
void Joint::SetWheelParameters(const Vector3& point, const Vector3& forward, const Vector3& side, float friction0,
                               float friction1, const Vector3& up, float spring, float stiffness, float damping) {
    anchor1 = anchor2 = Flat(point);
    ref2A = Flat(forward);
    ref2B = Flat(side);
    axis2 = Flat(up);
    motor[0].maxForce = friction0;
    motor[1].maxForce = friction1;
    param[4] = spring;
    param[0] = stiffness;
    param[1] = damping;
}

void Joint::InitCone(Body* first, Body* second, const Vector3& a, const Vector3& b, float angle) {
    anchor1 = anchor2 = Vector3();
    axis1 = Flat(a);
    axis2 = Flat(b);
    // The negated test also turns NaN into 0, so the cosine below is always taken of a number
    // between 0 and the maximum.
    if (!(angle > 0.0f)) angle = 0.0f;
    if (angle > kJointMaxConeAngle) angle = kJointMaxConeAngle;
    flags |= JointLimitBit(0);
    // The limit is kept as a cosine, which falls as the angle grows: 0 gives 1, and 60 degrees
    // gives 0.5. Code that changes the limit later must store a cosine too.
    limit[0].low = std::cos(angle);
    limit[0].high = 0.0f;
    Finish(*this, first, second, kJointCone, 0);
}

// The single body is attached as the second one and the first stays null, in keeping with the rule
// that the world may stand in only for the first body.
void Joint::InitCallback(Body* body, const Vector3& anchor, JointRowCallback callback) {
    anchor1 = Vector3();
    anchor2 = LocalPoint(body, anchor);
    rowCallback = callback;
    flags |= kJointContactsAllowed;
    Finish(*this, nullptr, body, kJointCallback, 6);
}

void Joint::InitAngularMotor(Body* first, Body* second, const Vector3& axis) {
    anchor1 = anchor2 = Vector3();
    // The axis is stored as passed, without conversion to either body's frame.
    axis2 = Flat(axis);
    flags |= JointMotorBit(0);
    motor[0] = JointMotor{0.0f, FLT_MAX};
    Finish(*this, first, second, kJointAngularMotor, 1);
}

void Joint::InitRagdollBone(const RagdollBoneJointDesc& d) {
    const Vector3 twist1 = Flat(d.twistAxis1);
    const Vector3 twist2 = Flat(d.twistAxis2);
    Vector3 first, second;
    TangentBasis(twist2, first, second);
    // The swing pair: perpendicular to the first body's twist axis, taken
    // from the second body's twist pair.
    Vector3 s = Cross(second, twist1), t;
    // The cross product vanishes when the second body's second tangent is parallel to the first
    // body's twist axis, as when the bones meet at a right angle. The other tangent is then
    // perpendicular to that axis and can build the pair instead.
    if (qel::Vector3IsZero(s)) {
        t = Normalized(Cross(twist1, first));
        s = Cross(t, twist1);
    } else {
        s = Normalized(s);
        t = Normalized(Cross(twist1, s));
    }
    SetAnchors(*this, d.body1, d.body2, d.anchor);
    ref1A = LocalDirection(d.body1, s);
    ref1B = LocalDirection(d.body1, t);
    axis1 = LocalDirection(d.body1, twist1);
    ref2A = LocalDirection(d.body2, first);
    ref2B = LocalDirection(d.body2, second);
    axis2 = LocalDirection(d.body2, twist2);
    float cone = d.coneAngle;
    if (!(cone > 0.0f)) cone = 0.0f;
    if (cone > kJointMaxRagdollConeAngle) cone = kJointMaxRagdollConeAngle;
    // The two limits use different units: the cone is stored as a cosine, the twist bounds as the
    // values given.
    limit[0].low = std::cos(cone);
    limit[1].low = d.twistLow;
    limit[1].high = d.twistHigh;
    motor[0].maxForce = d.maxTorque;
    Finish(*this, d.body1, d.body2, kJointRagdollBone, 6);
}

Joint* CreateJointOfType(int32_t type, Body* body1, Body* body2, const Vector3 frame[4]) {
    // The type is checked before a joint is created. A type added here also needs its own case in
    // the second switch, where the default builds a linear motor.
    switch (type) {
        case kJointRevolute: case kJointCylindrical: case kJointPrismatic: case kJointPlanar: case kJointBall:
        case kJointUniversal: case kJointThreeAxis: case kJointBallAxes: case kJointFixed: case kJointLinearMotor:
            break;
        default: FatalError("physics: invalid joint type %d", static_cast<int>(type));
    }
    // The world may stand in for the first body only: the solver moves the
    // second body of every joint, so a joint without one is refused.
    if (body2 == nullptr) {
        QEL_DPRINTF(g_dcMultibodySystem, "physics: a joint of type %d has no second body; not made\n", static_cast<int>(type));
        return nullptr;
    }
    // A body that belongs to no world yet gets its joint from the global system.
    MultibodySystemImpl* world = body2->world != nullptr ? body2->world : &GetMultibodySystem();
    Joint* j = world->CreateJoint();
    if (j == nullptr) return nullptr;
    // The frame holds three axis directions and then the anchor point. Hinges and slides use the
    // third axis, and the planar joint spans the first two.
    const Vector3& x = frame[0];
    const Vector3& y = frame[1];
    const Vector3& z = frame[2];
    const Vector3& w = frame[3];
    switch (type) {
        case kJointRevolute: j->InitRevolute(body1, body2, w, z); break;
        case kJointCylindrical: j->InitCylindrical(body1, body2, w, z); break;
        case kJointPrismatic: j->InitPrismatic(body1, body2, w, z); break;
        case kJointPlanar: j->InitPlanar(body1, body2, w, x, y); break;
        case kJointBall: j->InitBall(body1, body2, w); break;
        case kJointUniversal: j->InitUniversal(body1, body2, w, z, y); break;
        case kJointThreeAxis: j->InitThreeAxis(body1, body2, w, z, x); break;
        case kJointBallAxes: j->InitBallWithAxes(body1, body2, w); break;
        case kJointFixed: j->InitFixed(body1, body2, w); break;
        default: j->InitLinearMotor(body1, body2, w, w); break;
    }
    return j;
}
