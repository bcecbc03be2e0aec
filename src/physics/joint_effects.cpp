// What joints give the effects of their bodies: the sample of a joint that
// game objects registered, and the sample of a joint event.
#include <cmath>

#include "physics/body.h"
#include "physics/effect_sample.h"
#include "physics/joint.h"
#include "physics/pair_keys.h"

namespace {

// Degrees per radian: a rate of 2 radians per second is reported as about 114.6.
constexpr float kDegrees = 57.2957763671875f;
constexpr float kCoincident = 1.0f / 16384.0f;   // 2^-14

float Length2(float a, float b) { return std::sqrt(a * a + b * b); }

// The part of the anchor's velocity along the line from the world point, positive when moving
// away. With the point at the origin, the anchor at (0, 0, 3) and a velocity of (1, 0, 2), the
// result is 6 / 3 = 2.
float RadialSpeed(const Body* body, const qel::Vector3& anchor, const qel::Vector3& worldPoint) {
    if (body == nullptr) return 0.0f;
    const qel::Vector3 d(anchor.x - worldPoint.x, anchor.y - worldPoint.y, anchor.z - worldPoint.z, 0.0f);
    // Nearly coincident points have no meaningful direction, and dividing by their tiny distance
    // would blow up the result.
    if (std::fabs(d.x) <= kCoincident && std::fabs(d.y) <= kCoincident && std::fabs(d.z) <= kCoincident) return 0.0f;
    const float length = qel::Vector3Length(d);
    if (!(length > 0.0f)) return 0.0f;
    const qel::Vector3 v = body->GetPointVelocity(anchor);
    return (v.x * d.x + v.y * d.y + v.z * d.z) / length;
}

void Slide(EffectSampleValues& s, float a) {
    s.slideSpeed = a;
    s.slideWeight = 1.0f;
    s.hasSlide = 1;
}
// A joint that only turns leaves slideSpeed and slideWeight as the caller set them.
void Turn(EffectSampleValues& s, float t) {
    s.turnSpeed = t;
    s.turnWeight = 1.0f;
    s.hasSlide = 1;
}

}  // namespace

float Joint::GetWorldPointRadialSpeed1(const Joint* joint) {
    if (joint == nullptr || joint->type != kJointPulley) return 0.0f;
    qel::Vector3 anchor;
    joint->GetAnchorWorld1(anchor);
    // For a pulley, ref1A and ref2A hold fixed world points, not body directions, so they are
    // compared with the world anchor unconverted.
    return RadialSpeed(joint->body1, anchor, joint->ref1A);
}

float Joint::GetWorldPointRadialSpeed2(const Joint* joint) {
    if (joint == nullptr || joint->type != kJointPulley) return 0.0f;
    qel::Vector3 anchor;
    joint->GetAnchorWorld2(anchor);
    return RadialSpeed(joint->body2, anchor, joint->ref2A);
}

// The key and the point are filled before the switch, so every joint type gets them. A null joint
// leaves the sample untouched.
void Joint::FillEffectSample(EffectSampleValues& s, const JointEffectRegistration& r) {
    const Joint* j = r.joint;
    if (j == nullptr) return;
    s.key = MakeJointKey(j);
    GetAnchorPoint(j, r.pointMode, s.slidePoint);
    switch (j->type) {
    case kJointRevolute: Turn(s, j->HingeAngleRate() * kDegrees); break;
    case kJointCylindrical:
        Slide(s, j->SlideRate());
        Turn(s, j->HingeAngleRate() * kDegrees);
        break;
    case kJointPrismatic: Slide(s, j->SlideRate()); break;
    case kJointPlanar:
        // The two in-plane rates combine into one unsigned speed: 3 and 4 give 5.
        Slide(s, Length2(j->PlanarSlide2Rate(), j->PlanarSlide1Rate()));
        Turn(s, j->PlanarTurnRate() * kDegrees);
        break;
    case kJointBall: {
        qel::Vector3 w;
        j->GetRelativeAngularVelocity(w);
        Turn(s, qel::Vector3Length(w) * kDegrees);
        break;
    }
    // A rope reports its load, not a speed. A force of 50 with an offset of 10 and a scale of 0.1
    // gives 4, and a force below the offset gives a value of opposite sign.
    case kJointRope: Slide(s, (qel::Vector3Length(j->feedbackForce) - r.ropeOffset) * r.ropeScale); break;
    case kJointPulley: {
        const float a = GetWorldPointRadialSpeed1(j), b = GetWorldPointRadialSpeed2(j);
        // Modes 0 and 1 keep the sign of one side's speed. Any other mode combines both sides and
        // loses the sign.
        Slide(s, r.pointMode == 0 ? a : (r.pointMode == 1 ? b : Length2(a, b)));
        break;
    }
    // The rates are added with their signs, so equal and opposite turns cancel to 0.
    case kJointUniversal: Turn(s, (j->UniversalAngle1Rate() + j->HingeAngleRate()) * kDegrees); break;
    case kJointThreeAxis:
        Slide(s, j->ThreeAxisSlideRate());
        Turn(s, (j->ThreeAxisTurn1Rate() + j->ThreeAxisAngle2Rate()) * kDegrees);
        break;
    case kJointBallAxes: Slide(s, qel::Vector3Length(j->AnchorRelativeVelocity())); break;
    case kJointFixed:
        // Force and torque magnitudes stand in for the speeds here, so the torque is not converted
        // to degrees.
        Slide(s, qel::Vector3Length(j->feedbackForce));
        Turn(s, qel::Vector3Length(j->feedbackTorque));
        break;
    case kJointCallback: Slide(s, j->motor[0].velocity); break;
    default: break;   // links and the rest: the key and the point only
    }
}

// The event's value goes straight into the slide speed, whatever the joint type, with no offset or
// scale applied.
void EffectSample::FillFromJointEvent(EffectSampleValues& s, const Joint* joint, float value, int32_t pointMode) {
    if (joint == nullptr) return;
    s.key = MakeJointKey(joint);
    Joint::GetAnchorPoint(joint, pointMode, s.slidePoint);
    Slide(s, value);
}
