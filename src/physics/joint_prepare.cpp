// The joint coordinates (angles and slides of a joint and their rates,
// measured from its bodies' poses and velocities) and the step preparation
// that runs before any row is built: warm start, the step's row count, limit
// states with one event per arrival, link and ragdoll bookkeeping.
#include <cmath>

#include "physics/joint.h"
#include "physics/joint_frame.h"
#include "physics/multibody_system.h"

using physics_math::Cross;
using physics_math::Normalized;
using qel::Vector3;
using qel::Vector3Dot;

namespace {

constexpr float kUnwrapBand = 2.9845130665f;   // 0.95 pi

// A hinge angle in (-pi, pi] taken a turn up or down when the range lies
// far on the other side of the half turn.
float UnwrapAgainstRange(float value, float low, float high) {
    // For a range of 3.0 to 3.5, a hinge at 3.283 reads -3.0; the tests give -6.0 and 6.5, both
    // past the band, so a full turn is added and the value lies inside the range instead of far
    // below it.
    if (value - low < -kUnwrapBand && high - value > kUnwrapBand) return value + kJointTwoPi;
    if (value - low > kUnwrapBand && high - value < -kUnwrapBand) return value - kJointTwoPi;
    return value;
}

}  // namespace

// Returns the angle that equals b up to whole turns and lies nearest to a, so a running total
// keeps its turns while b corrects the fraction. With a = 13.0 and b = 0.5, d is 0.434, the
// difference 0.066 and the result 13.066, two turns past b.
float UnwrapAngleNear(float a, float b) {
    float d = std::fmod(a, kJointTwoPi);
    if (d < -kJointPi) d += kJointTwoPi;
    else if (d > kJointPi) d -= kJointTwoPi;
    const float e = b - d;
    // The plain difference can be the long way round when the angles sit on either side of the
    // half turn: a = 3.1 and b = -3.1 give -6.2, and adding a turn gives 0.083.
    float best = e;
    if (std::fabs(e + kJointTwoPi) < std::fabs(best)) best = e + kJointTwoPi;
    if (std::fabs(e - kJointTwoPi) < std::fabs(best)) best = e - kJointTwoPi;
    return a + best;
}

// Reads where body 2's ref2A points in the plane of body 1's ref1A and ref1B: 0 along ref1A, a
// quarter turn along ref1B. The result jumps at the half turn, which the two unwrap functions deal
// with.
float Joint::HingeAngle() const {
    const JointWorldFrame f(*this);
    return std::atan2(Vector3Dot(f.ref1B, f.ref2A), Vector3Dot(f.ref1A, f.ref2A));
}

float Joint::HingeAngleRate() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.w2 - f.w1, f.axis2);
}

float Joint::SlidePosition() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.axis2, f.P2 - f.P1);
}

// Compares the velocities of the two anchor points, so spin acting through the anchor offsets
// counts too; the turning of axis2 itself does not.
float Joint::SlideRate() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.axis2, f.V2 - f.V1);
}

float Joint::PlanarSlide1() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.ref1A, f.P2 - f.P1);
}

float Joint::PlanarSlide2() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.ref1B, f.P2 - f.P1);
}

float Joint::PlanarSlide1Rate() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.ref1A, f.V2 - f.V1);
}

float Joint::PlanarSlide2Rate() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.ref1B, f.V2 - f.V1);
}

float Joint::PlanarTurnRate() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.w2 - f.w1, f.axis1);
}

// Reads body 2's axis2 in the plane of axis1 and ref1A: 0 when the two axes line up, a quarter
// turn when axis2 points along ref1A.
float Joint::UniversalAngle1() const {
    const JointWorldFrame f(*this);
    return std::atan2(Vector3Dot(f.ref1A, f.axis2), Vector3Dot(f.axis1, f.axis2));
}

float Joint::UniversalAngle1Rate() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.w2 - f.w1, f.ref1B);
}

float Joint::UniversalAngle2() const {
    const JointWorldFrame f(*this);
    return std::atan2(Vector3Dot(f.ref1B, f.ref2B), Vector3Dot(f.ref1B, f.ref2A));
}

float Joint::ThreeAxisSlide() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.axis1, f.P2 - f.P1);
}

float Joint::ThreeAxisSlideRate() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.axis1, f.V2 - f.V1);
}

float Joint::ThreeAxisTurn1Rate() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.w2 - f.w1, f.axis1);
}

float Joint::ThreeAxisAngle2() const {
    const JointWorldFrame f(*this);
    return std::atan2(Vector3Dot(f.axis1, f.axis2), Vector3Dot(f.axis1, f.ref2B));
}

float Joint::ThreeAxisAngle2Rate() const {
    const JointWorldFrame f(*this);
    return Vector3Dot(f.w2 - f.w1, f.ref2A);
}

Vector3 Joint::AnchorSeparation() const {
    const JointWorldFrame f(*this);
    return physics_math::Flat(f.P2 - f.P1);
}

Vector3 Joint::AnchorRelativeVelocity() const {
    const JointWorldFrame f(*this);
    return physics_math::Flat(f.V2 - f.V1);
}

// Sorts the value into state 1 (at or below low), 2 (at or above high) or 0, and returns true when
// the joint goes from state 0 to an end. Staying at an end, or jumping straight from one end to
// the other, is no arrival. The low test comes first, so a value sitting on a range of zero width
// gives state 1.
bool Joint::UpdateLimitState(int32_t axis, float value, float rate, int32_t eventAxis, int32_t eventSide) {
    JointLimit& l = limit[axis];
    l.value = value;
    const int32_t state = value <= l.low ? 1 : value >= l.high ? 2 : 0;
    const bool arrived = state != 0 && l.state == 0;
    if (arrived && (flags & kJointLimitEvents) && body2 != nullptr && body2->world != nullptr) {
        if (const auto hook = body2->world->GetJointEventCallback()) {
            // A negative eventSide takes the side from the state, 0 for low and 1 for high. The
            // hook runs before the new state is stored, so the limit still holds state 0 beside
            // its new value.
            const JointLimitEvent event{this, rate, eventAxis, eventSide < 0 ? state - 1 : eventSide};
            hook(event.joint, event.speed, static_cast<uint32_t>(event.axis), static_cast<uint32_t>(event.side));
        }
    }
    l.state = state;
    return arrived;
}

// Must run before BuildRows, which sizes the joint's rows by the count left here and reads the
// limit states set here. The count restarts from baseRows, so rows added for a touched limit do
// not pile up over the steps.
void Joint::PrepareStep(const SolverStepInfo& info) {
    // The impulses already held serve as a starting guess, scaled by warmStart. Slots of limits
    // that have just been reached or left are zeroed further down, so they do not carry an old
    // push.
    for (float& m : rowImpulse) m *= warmStart;
    rows = baseRows;
    // A record without its second body holds nothing.
    if (body2 == nullptr) {
        rows = 0;
        return;
    }
    MeasureMotion();
    switch (type) {
        // An axis without its limit still keeps its coordinate in the limit's
        // value: the position watches read it there.
        case kJointRevolute: {
            if (!(flags & JointLimitBit(0))) {
                limit[0].value = HingeAngle();
                break;
            }
            const float value = UnwrapAgainstRange(HingeAngle(), limit[0].low, limit[0].high);
            // An arrival starts the limit row from zero, because slot 5 holds nothing from this
            // contact yet.
            if (UpdateLimitState(0, value, HingeAngleRate(), 0, -1)) rowImpulse[5] = 0.0f;
            if (limit[0].state != 0) rows = 6;
            else rowImpulse[5] = 0.0f;
            break;
        }
        case kJointPrismatic: {
            if (!(flags & JointLimitBit(0))) {
                limit[0].value = SlidePosition();
                break;
            }
            if (UpdateLimitState(0, SlidePosition(), SlideRate(), 0, -1))
                for (float& m : rowImpulse) m = 0.0f;
            if (limit[0].state != 0) rows = 6;
            else rowImpulse[5] = 0.0f;
            break;
        }
        case kJointCylindrical: {
            if (!(flags & JointLimitBit(0))) limit[0].value = SlidePosition();
            if (!(flags & JointLimitBit(1))) limit[1].value = HingeAngle();
            if (flags & JointLimitBit(0)) {
                if (UpdateLimitState(0, SlidePosition(), SlideRate(), 0, -1))
                    for (float& m : rowImpulse) m = 0.0f;
                if (limit[0].state != 0) {
                    // With the motor on, the count stays as it is, because limit and motor share
                    // one row.
                    if (!(flags & JointMotorBit(0))) ++rows;
                } else {
                    rowImpulse[4] = 0.0f;
                }
            }
            if (flags & JointLimitBit(1)) {
                const float value = UnwrapAgainstRange(HingeAngle(), limit[1].low, limit[1].high);
                // Both limits of a cylindrical joint report axis 0.
                if (UpdateLimitState(1, value, HingeAngleRate(), 0, -1)) rowImpulse[5] = 0.0f;
                if (limit[1].state != 0) {
                    if (!(flags & JointMotorBit(1))) ++rows;
                } else {
                    rowImpulse[5] = 0.0f;
                }
            }
            break;
        }
        case kJointPlanar: case kJointUniversal: case kJointThreeAxis: {
            const int32_t axes = type == kJointUniversal ? 2 : 3;
            float value[3] = {}, rate[3] = {};
            for (int32_t i = 0; i < axes; ++i) {
                if (type == kJointPlanar) {
                    value[i] = i == 0 ? PlanarSlide1() : i == 1 ? PlanarSlide2() : HingeAngle();
                    rate[i] = i == 0 ? PlanarSlide1Rate() : i == 1 ? PlanarSlide2Rate() : PlanarTurnRate();
                } else if (type == kJointUniversal) {
                    value[i] = i == 0 ? UniversalAngle1() : UniversalAngle2();
                    rate[i] = i == 0 ? UniversalAngle1Rate() : HingeAngleRate();
                } else {
                    value[i] = i == 0 ? ThreeAxisSlide() : i == 1 ? HingeAngle() : ThreeAxisAngle2();
                    rate[i] = i == 0 ? ThreeAxisSlideRate() : i == 1 ? ThreeAxisTurn1Rate() : ThreeAxisAngle2Rate();
                }
                limit[i].value = value[i];
            }
            // The limit slots follow the rows that hold the joint together. A universal joint has
            // three point rows and one alignment, so 4; a planar joint has one slide row and two
            // alignments, a three-axis joint two and one, so 3.
            const int32_t slotBase = type == kJointUniversal ? 4 : 3;
            for (int32_t i = 0; i < axes; ++i) {
                if (!(flags & JointLimitBit(i))) continue;
                const bool arrived = UpdateLimitState(i, value[i], rate[i], i, -1);
                // A limited axis keeps its impulse only while it stays at an end from one step to
                // the next.
                if (arrived || limit[i].state == 0) rowImpulse[slotBase + i] = 0.0f;
                if (limit[i].state != 0 && !(flags & JointMotorBit(i))) ++rows;
            }
            break;
        }
        case kJointBallAxes: {
            if (!(flags & (JointLimitBit(0) | JointLimitBit(1) | JointLimitBit(2)))) break;
            const Vector3 s = AnchorSeparation();
            // The rate goes nowhere but to the event hook, so the velocity is measured only when
            // events are on.
            const Vector3 u = (flags & kJointLimitEvents) ? AnchorRelativeVelocity() : Vector3();
            for (int32_t i = 0; i < 3; ++i) {
                if (!(flags & JointLimitBit(i))) continue;
                if (UpdateLimitState(i, qel::Vector3Component(s, i), qel::Vector3Component(u, i), i, -1))
                    for (float& m : rowImpulse) m = 0.0f;
                if (limit[i].state != 0) {
                    if (!(flags & JointMotorBit(i))) ++rows;
                } else {
                    rowImpulse[3 + i] = 0.0f;
                }
            }
            break;
        }
        case kJointLink: {
            if ((flags & kJointLinkFirstAngular) && body1 != nullptr) {
                param[0] += info.dt * Vector3Dot(body1->angularVelocity, body1->LocalToWorldVector(axis1));
                // The summed angle drifts, so the hinge's measured angle corrects it while the
                // whole turns stay: 6.300 against a hinge at 0.020 becomes 6.303.
                if (linkJoint1 != nullptr) param[0] = UnwrapAngleNear(param[0], linkJoint1->HingeAngle());
            }
            if ((flags & kJointLinkSecondAngular) && body2 != nullptr) {
                param[1] += info.dt * Vector3Dot(body2->angularVelocity, body2->LocalToWorldVector(axis2));
                if (linkJoint2 != nullptr) param[1] = UnwrapAngleNear(param[1], linkJoint2->HingeAngle());
            }
            break;
        }
        case kJointWheel: {
            // The softness is the reciprocal of this sum: param[1] = 50 and param[0] = 1000 with a
            // step of 0.01 give 60, so 0.0167. A NaN or infinite sum leaves 0 as well.
            const float d = param[1] + param[0] * info.dt;
            // No spring and no damping make no row: the softness stays 0
            // and the normal row carries nothing.
            rowSoftness[2] = d > 0.0f && std::isfinite(d) ? 1.0f / d : 0.0f;
            break;
        }
        case kJointCone: {
            const JointWorldFrame f(*this);
            const float value = Vector3Dot(f.axis1, f.axis2);
            limit[0].value = value;
            // For unit axes the value is the cosine of the angle between them, so it falls as the
            // cone opens: with low at 0.5 (60 degrees), axes 70 degrees apart give 0.342 and the
            // row is on. Nearly parallel or opposed axes are left out, as their cross product is
            // too short for a steady direction.
            if (std::fabs(value) < 0.95f && value <= limit[0].low) {
                if (limit[0].state == 0) {
                    rowImpulse[0] = 0.0f;
                    if ((flags & kJointLimitEvents) && body2 != nullptr && body2->world != nullptr) {
                        if (const auto hook = body2->world->GetJointEventCallback()) {
                            // Turning about this vector carries axis2 towards axis1, so the
                            // reported rate is negative while the axes move apart.
                            const Vector3 n = Normalized(Cross(f.axis2, f.axis1));
                            hook(this, Vector3Dot(f.w2 - f.w1, n), 0u, 1u);
                        }
                    }
                }
                limit[0].state = 1;
                rows = 1;
            } else {
                limit[0].state = 0;
                rowImpulse[0] = 0.0f;
                rows = 0;
            }
            break;
        }
        case kJointRagdollBone: PrepareRagdollBone(); break;
        default: break;
    }
    if (rows > kMaxRows) rows = kMaxRows;
}

void Joint::PrepareRagdollBone() {
    const JointWorldFrame f(*this);
    const float swing = Vector3Dot(f.axis1, f.axis2);
    limit[0].value = swing;
    // Works on the cosine as the cone does, with the cut-off at 0.99. This function sets just
    // values and states: it raises no event and leaves the row count and impulses alone.
    limit[0].state = std::fabs(swing) < 0.99f && swing <= limit[0].low ? 1 : 0;
    const float twist = std::atan2(-Vector3Dot(f.ref1A, f.ref2A), Vector3Dot(f.ref1A, f.ref2B));
    limit[1].value = twist;
    limit[1].state = twist <= limit[1].low ? 1 : twist >= limit[1].high ? 2 : 0;
}

// Fills the motion record from the joint's rates. A type without a case gets both flags false and
// zero speeds, but its position is still written.
void Joint::MeasureMotion() {
    constexpr float kDegrees = 57.2957763671875f;
    const auto length2 = [](float a, float b) { return std::sqrt(a * a + b * b); };
    bool turns = false, slides = false;
    float turn = 0.0f, slide = 0.0f;
    switch (type) {
        case kJointRevolute: turns = true, turn = HingeAngleRate() * kDegrees; break;
        case kJointCylindrical:
            slides = true, slide = SlideRate();
            turns = true, turn = HingeAngleRate() * kDegrees;
            break;
        case kJointPrismatic: slides = true, slide = SlideRate(); break;
        case kJointPlanar:
            slides = true, slide = length2(PlanarSlide2Rate(), PlanarSlide1Rate());
            turns = true, turn = PlanarTurnRate() * kDegrees;
            break;
        case kJointBall: {
            Vector3 w;
            GetRelativeAngularVelocity(w);
            turns = true, turn = qel::Vector3Length(w) * kDegrees;
            break;
        }
        // The two rates are added with their signs, so opposite turns cancel: 1.0 and -1.0 read as
        // 0.
        case kJointUniversal: turns = true, turn = (UniversalAngle1Rate() + HingeAngleRate()) * kDegrees; break;
        case kJointThreeAxis:
            slides = true, slide = ThreeAxisSlideRate();
            turns = true, turn = (ThreeAxisTurn1Rate() + ThreeAxisAngle2Rate()) * kDegrees;
            break;
        case kJointBallAxes: slides = true, slide = qel::Vector3Length(AnchorRelativeVelocity()); break;
        // A fixed joint has no free motion to show, so the lengths of its feedback force and
        // torque fill the two speeds, the torque without conversion to degrees.
        case kJointFixed:
            slides = true, slide = qel::Vector3Length(feedbackForce);
            turns = true, turn = qel::Vector3Length(feedbackTorque);
            break;
        case kJointCallback: slides = true, slide = motor[0].velocity; break;
        default: break;
    }
    Vector3 at;
    GetAnchorPoint(this, 2, at);
    motion = JointMotion{};
    motion.rotating = turns;
    motion.linear = slides;
    motion.rotationSpeed = std::fabs(turn);
    motion.linearA = std::fabs(slide);
    const float place[4] = {at.x, at.y, at.z, 0.0f};
    for (int32_t k = 0; k < 4; ++k) motion.rotationPosition[k] = motion.linearPosition[k] = place[k];
}
