// The rows of the joints built from a hinge, slide or ball frame (revolute,
// cylindrical, prismatic, planar, ball, universal, three-axis, ball with axes
// and fixed), the two row functions that turn a limit, a motor or both into
// one row, and the dispatch of every type's builder.
#include <cfloat>
#include <cmath>

#include "core/math/matrix.h"
#include "physics/joint.h"
#include "physics/joint_frame.h"

using physics_math::Cross;
using physics_math::Flat;
using physics_math::Negated;
using qel::Vector3;
using qel::Vector3Dot;

using joint_rows::kAxes;
using joint_rows::Largest;
using joint_rows::V4;

// Hands out the joint's rows in order. Once the span is full it writes nothing and returns null,
// so builders must test the pointer before filling the row. A fresh ConstraintRow replaces what
// the slot held, and builders write just the parts they need.
ConstraintRow* JointRowSink::Next(float e, float t, float lo, float hi) {
    if (row >= end) return nullptr;
    ConstraintRow* r = &jacobian[row];
    *r = ConstraintRow();
    error[row] = e;
    target[row] = t;
    low[row] = lo;
    high[row] = hi;
    ++row;
    return r;
}

namespace joint_rows {

// Three rows holding the anchor points together; returns the largest error.
float PointRows(JointRowSink& out, const Joint& j, const JointWorldFrame& f) {
    const Vector3 d = f.P2 - f.P1;
    float largest = 0.0f;
    for (int32_t k = 0; k < 3; ++k) {
        const float e = qel::Vector3Component(d, k);
        largest = Largest(largest, e);
        ConstraintRow* r = out.Next(e, 0.0f, -FLT_MAX, FLT_MAX);
        // A full sink skips the row but not the measuring, so the returned error still covers all
        // three axes.
        if (r == nullptr) continue;
        if (j.body1 != nullptr) {
            r->linear1 = V4(Negated(kAxes[k]));
            // The row gives the rate of e. The spin part (w x r) . k equals w . (r x k), hence r x
            // k here, negated for body 1 because e is P2 - P1.
            r->angular1 = V4(Negated(Cross(f.r1, kAxes[k])));
        }
        r->linear2 = V4(kAxes[k]);
        r->angular2 = V4(Cross(f.r2, kAxes[k]));
    }
    return largest;
}

// Keeps the anchor points from parting along body 1's unit vector u.
float CrossSlideRow(JointRowSink& out, const Joint& j, const JointWorldFrame& f, const Vector3& u) {
    const float e = Vector3Dot(u, f.P2 - f.P1);
    ConstraintRow* r = out.Next(e, 0.0f, -FLT_MAX, FLT_MAX);
    if (r != nullptr) {
        if (j.body1 != nullptr) {
            r->linear1 = V4(Negated(u));
            // u turns with body 1, so the lever runs to body 2's anchor: the turning of u adds u x
            // (P2 - P1) to the u x r1 of body 1's own anchor, together u x (P2 - p1).
            r->angular1 = V4(Cross(u, f.P2 - f.p1));
        }
        r->linear2 = V4(u);
        r->angular2 = V4(Cross(f.r2, u));
    }
    return e;
}

// Keeps body 1's a perpendicular to body 2's b.
float AlignmentRow(JointRowSink& out, const Joint& j, const Vector3& a, const Vector3& b) {
    // For unit vectors the error is the sine of the tilt: 0.1 is about 5.7 degrees. Only spin
    // changes it, so the row has no linear part.
    const float e = Vector3Dot(a, b);
    ConstraintRow* r = out.Next(e, 0.0f, -FLT_MAX, FLT_MAX);
    if (r != nullptr) {
        if (j.body1 != nullptr) r->angular1 = V4(Cross(a, b));
        r->angular2 = V4(Cross(b, a));
    }
    return e;
}

// The whole relative orientation; returns the largest error.
float OrientationRows(JointRowSink& out, const Joint& j, const JointWorldFrame& f) {
    // Two alignments keep ref1A and ref1B square to axis2, which leaves the turn about that axis
    // free; the third, ref1B against ref2A, stops that turn as well.
    float largest = Largest(AlignmentRow(out, j, f.ref1A, f.axis2), AlignmentRow(out, j, f.ref1B, f.axis2));
    return Largest(largest, AlignmentRow(out, j, f.ref1B, f.ref2A));
}

}  // namespace joint_rows

using joint_rows::AlignmentRow;
using joint_rows::CrossSlideRow;
using joint_rows::OrientationRows;
using joint_rows::PointRows;

// Prepares one axis for the limit and motor functions. The index selects the limit, the motor and
// their flag bits; callers adding a linear row must still set both levers, measured from each
// body's position.
LimitMotorAxis Joint::MakeAxis(const Vector3& axis, int32_t index, const SolverStepInfo& info) const {
    LimitMotorAxis a;
    a.axis = Flat(axis);
    a.invErrorReduction = info.invErrorReduction;
    a.angularMargin = kJointAngularMargin;
    a.linearMargin = info.slop;
    a.axisIndex = index;
    return a;
}

namespace {

// What both limit and motor functions decide: whether a row is written, its
// error, target and bounds, and the motor's push (a signed force along the
// axis, 0 for none).
struct LimitMotorRow {
    bool write = false;
    float error = 0.0f, target = 0.0f, low = 0.0f, high = 0.0f;
    float push = 0.0f;
};

// Changes neither the joint nor the sink, so the callers can secure a row before they apply the
// push. An index outside the limit axes gives no row.
LimitMotorRow DecideLimitMotorRow(const Joint& j, const LimitMotorAxis& a, float margin) {
    LimitMotorRow row;
    const int32_t i = a.axisIndex;
    if (i < 0 || i >= Joint::kLimitAxes) return row;
    const JointLimit& l = j.limit[i];
    const float v = j.motor[i].velocity;
    const float f = j.motor[i].maxForce;
    const bool limitOn = (j.flags & JointLimitBit(i)) != 0;
    const bool motorOn = (j.flags & JointMotorBit(i)) != 0;
    if (limitOn && motorOn) {
        float low = l.low, high = l.high;
        if (j.flags & kJointLimitMotorCoupling) {
            // Moves the end the motor drives towards inwards, so the limit takes over early. With
            // v = -2 and invErrorReduction = 0.05, c is -0.1: low rises by 0.1 and fmin leaves
            // high alone. The error below is still measured from l.low itself.
            const float c = v * a.invErrorReduction;
            low = std::fmax(l.low, l.low - c);
            high = std::fmin(l.high, l.high - c);
        }
        row.write = true;
        if (low >= l.value) {
            // The margin lets the joint sink in a little: low 1.0, value 0.98 and margin 0.01 give
            // -0.01. The bounds join the motor's reach of -f with the limit's unbounded push
            // outwards.
            row.error = (l.value - l.low) + margin;
            row.low = -f;
            row.high = FLT_MAX;
            if (v > 0.0f) {
                // Driving away from the limit: full force out of it.
                row.push = -f;
                // The motor's share is applied as a push, so the row keeps just the limit's
                // one-sided range.
                row.low = 0.0f;
            }
        } else if (l.value >= high) {
            // Mirrors the low end: the margin's sign, the bounds and the motor direction that
            // triggers the push are swapped.
            row.error = (l.value - l.high) - margin;
            row.low = -FLT_MAX;
            row.high = f;
            if (v < 0.0f) {
                row.push = f;
                row.high = 0.0f;
            }
        } else {
            row.target = v;
            row.low = -f;
            row.high = f;
        }
        return row;
    }
    if (limitOn) {
        // Without a motor the state set by PrepareStep decides, so that must have run first; state
        // 0 leaves write false and gives no row.
        if (l.state == 1) {
            row = LimitMotorRow{true, (l.value - l.low) + margin, 0.0f, 0.0f, FLT_MAX, 0.0f};
        } else if (l.state == 2) {
            row = LimitMotorRow{true, (l.value - l.high) - margin, 0.0f, -FLT_MAX, 0.0f, 0.0f};
        }
        return row;
    }
    if (motorOn) row = LimitMotorRow{true, 0.0f, v, -f, f, 0.0f};
    return row;
}

}  // namespace

// Returns the number of rows written. The push is applied only after the sink gave a row, so a
// full span or an idle axis leaves the bodies untouched.
int32_t Joint::AddAngularLimitMotorRow(JointRowSink& out, const LimitMotorAxis& a) {
    const LimitMotorRow d = DecideLimitMotorRow(*this, a, a.angularMargin);
    if (!d.write) return 0;
    ConstraintRow* r = out.Next(d.error, d.target, d.low, d.high);
    if (r == nullptr) return 0;
    if (body1 != nullptr) r->angular1 = V4(Negated(a.axis));
    r->angular2 = V4(a.axis);
    if (d.push != 0.0f) {
        // The push carries the sign of body 1's share: f = 10 at the low end gives -10, so body 2
        // gets +10 along the axis, out of the limit, and body 1 the opposite.
        const Vector3 torque = Flat(a.axis) * d.push;
        if (body1 != nullptr) body1->stepTorque = body1->stepTorque + torque;
        body2->stepTorque = body2->stepTorque - torque;
    }
    return 1;
}

int32_t Joint::AddLinearLimitMotorRow(JointRowSink& out, const LimitMotorAxis& a) {
    const LimitMotorRow d = DecideLimitMotorRow(*this, a, a.linearMargin);
    if (!d.write) return 0;
    ConstraintRow* r = out.Next(d.error, d.target, d.low, d.high);
    if (r == nullptr) return 0;
    if (body1 != nullptr) {
        r->linear1 = V4(Negated(a.axis));
        // The order of the cross product is the reverse of body 2's, which supplies the minus sign
        // of body 1's side.
        r->angular1 = V4(Cross(a.axis, a.lever1));
    }
    r->linear2 = V4(a.axis);
    r->angular2 = V4(Cross(a.lever2, a.axis));
    if (d.push != 0.0f) {
        const Vector3 force = Flat(a.axis) * d.push;
        if (body1 != nullptr) {
            body1->stepForce = body1->stepForce + force;
            body1->stepTorque = body1->stepTorque + Cross(a.lever1, force);
        }
        body2->stepForce = body2->stepForce - force;
        body2->stepTorque = body2->stepTorque - Cross(a.lever2, force);
    }
    return 1;
}

void Joint::BuildRows(ConstraintRow* jacobian, float* error, float* target, float* low, float* high, int32_t first,
                      const SolverStepInfo& info) {
    if (jacobian == nullptr || error == nullptr || target == nullptr || low == nullptr || high == nullptr ||
        body2 == nullptr)
        return;
    // The span uses the count PrepareStep left in rows. Next stops at its end, so a builder with
    // more to write cannot run into the rows that follow.
    JointRowSink out{jacobian, error, target, low, high, first, first + rows};
    switch (type) {
        case kJointRevolute: BuildRevoluteRows(out, info); break;
        case kJointCylindrical: BuildCylindricalRows(out, info); break;
        case kJointPrismatic: BuildPrismaticRows(out, info); break;
        case kJointPlanar: BuildPlanarRows(out, info); break;
        case kJointBall: BuildBallRows(out, info); break;
        case kJointRope: BuildRopeRows(out, info); break;
        case kJointPulley: BuildPulleyRows(out, info); break;
        case kJointUniversal: BuildUniversalRows(out, info); break;
        case kJointThreeAxis: BuildThreeAxisRows(out, info); break;
        case kJointBallAxes: BuildBallAxesRows(out, info); break;
        case kJointFixed: BuildFixedRows(out, info); break;
        case kJointLinearMotor: BuildLinearMotorRows(out, info); break;
        case kJointLink: BuildLinkRows(out, info); break;
        case kJointPointFriction: BuildPointFrictionRows(out, info); break;
        case kJointWheel: BuildWheelRows(out, info); break;
        case kJointCone: BuildConeRows(out, info); break;
        case kJointCallback: BuildCallbackRows(out, info); break;
        case kJointAngularMotor: BuildAngularMotorRow(out, info); break;
        case kJointRagdollBone: BuildRagdollBoneRows(out, info); break;
        default: break;
    }
    // The solver counted `rows` rows for the joint: any the builder did not
    // write (a count set by hand, a motor switched off) carry nothing.
    while (out.Next(0.0f, 0.0f, 0.0f, 0.0f) != nullptr) {
    }
}

// Five rows leave just the turn about axis2. The sixth is tried when the count has room for it and
// may carry the limit, the motor or both.
void Joint::BuildRevoluteRows(JointRowSink& out, const SolverStepInfo& info) {
    const JointWorldFrame f(*this);
    PointRows(out, *this, f);
    AlignmentRow(out, *this, f.ref1A, f.axis2);
    AlignmentRow(out, *this, f.ref1B, f.axis2);
    if (rows >= 6) AddAngularLimitMotorRow(out, MakeAxis(f.axis2, 0, info));
}

void Joint::BuildCylindricalRows(JointRowSink& out, const SolverStepInfo& info) {
    const JointWorldFrame f(*this);
    linearError = Largest(CrossSlideRow(out, *this, f, f.ref1A), CrossSlideRow(out, *this, f, f.ref1B));
    angularError = Largest(AlignmentRow(out, *this, f.ref1A, f.axis2), AlignmentRow(out, *this, f.ref1B, f.axis2));
    if (rows >= 5) {
        LimitMotorAxis slide = MakeAxis(f.axis2, 0, info);
        slide.lever1 = f.r1;
        // axis2 turns with body 2, so body 2's lever runs to body 1's anchor. This is the reverse
        // of CrossSlideRow, where the axis belongs to body 1.
        slide.lever2 = f.P1 - f.p2;
        AddLinearLimitMotorRow(out, slide);
        AddAngularLimitMotorRow(out, MakeAxis(f.axis2, 1, info));
    }
}

void Joint::BuildPrismaticRows(JointRowSink& out, const SolverStepInfo& info) {
    const JointWorldFrame f(*this);
    linearError = Largest(CrossSlideRow(out, *this, f, f.ref1A), CrossSlideRow(out, *this, f, f.ref1B));
    angularError = OrientationRows(out, *this, f);
    if (rows >= 6) {
        LimitMotorAxis slide = MakeAxis(f.axis2, 0, info);
        slide.lever1 = f.r1;
        slide.lever2 = f.P1 - f.p2;
        AddLinearLimitMotorRow(out, slide);
    }
}

void Joint::BuildPlanarRows(JointRowSink& out, const SolverStepInfo& info) {
    const JointWorldFrame f(*this);
    linearError = std::fabs(CrossSlideRow(out, *this, f, f.axis1));
    angularError = Largest(AlignmentRow(out, *this, f.ref1A, f.axis2), AlignmentRow(out, *this, f.ref1B, f.axis2));
    if (rows >= 4) {
        const Vector3 slideAxes[2] = {f.ref1A, f.ref1B};
        for (int32_t i = 0; i < 2; ++i) {
            LimitMotorAxis slide = MakeAxis(slideAxes[i], i, info);
            // These slide axes belong to body 1, so here its lever is the one that runs to the
            // other body's anchor.
            slide.lever1 = f.P2 - f.p1;
            slide.lever2 = f.r2;
            AddLinearLimitMotorRow(out, slide);
        }
        AddAngularLimitMotorRow(out, MakeAxis(f.axis2, 2, info));
    }
}

void Joint::BuildBallRows(JointRowSink& out, const SolverStepInfo& info) {
    const JointWorldFrame f(*this);
    linearError = PointRows(out, *this, f);
    angularError = 0.0f;
    if (rows >= 4) {
        qel::Matrix4 m;
        if (body1 != nullptr) qel::Matrix4FromQuat(m, body1->orientation);
        for (int32_t i = 0; i < 3; ++i) {
            // The motor axes follow body 1 through its orientation matrix, or are the world axes
            // when there is no body 1.
            const Vector3 axis = body1 != nullptr ? Vector3(m.m[i][0], m.m[i][1], m.m[i][2], 0.0f) : kAxes[i];
            AddAngularLimitMotorRow(out, MakeAxis(axis, i, info));
        }
    }
}

void Joint::BuildUniversalRows(JointRowSink& out, const SolverStepInfo& info) {
    const JointWorldFrame f(*this);
    linearError = PointRows(out, *this, f);
    angularError = std::fabs(AlignmentRow(out, *this, f.ref1B, f.axis2));
    if (rows >= 5) {
        AddAngularLimitMotorRow(out, MakeAxis(f.ref1B, 0, info));
        AddAngularLimitMotorRow(out, MakeAxis(f.axis2, 1, info));
    }
}

void Joint::BuildThreeAxisRows(JointRowSink& out, const SolverStepInfo& info) {
    const JointWorldFrame f(*this);
    linearError = Largest(CrossSlideRow(out, *this, f, f.ref1A), CrossSlideRow(out, *this, f, f.ref1B));
    angularError = std::fabs(AlignmentRow(out, *this, f.axis1, f.ref2A));
    if (rows >= 4) {
        LimitMotorAxis slide = MakeAxis(f.axis1, 0, info);
        slide.lever1 = f.P2 - f.p1;
        slide.lever2 = f.r2;
        AddLinearLimitMotorRow(out, slide);
        AddAngularLimitMotorRow(out, MakeAxis(f.axis1, 1, info));
        AddAngularLimitMotorRow(out, MakeAxis(f.ref2A, 2, info));
    }
}

void Joint::BuildBallAxesRows(JointRowSink& out, const SolverStepInfo& info) {
    const JointWorldFrame f(*this);
    // The anchors may part freely on this joint, so their distance is no error; only the
    // orientation is held.
    linearError = 0.0f;
    angularError = OrientationRows(out, *this, f);
    if (rows >= 4) {
        for (int32_t i = 0; i < 3; ++i) {
            LimitMotorAxis slide = MakeAxis(kAxes[i], i, info);
            // World axes turn with neither body, so both levers are the plain anchor offsets.
            slide.lever1 = f.r1;
            slide.lever2 = f.r2;
            AddLinearLimitMotorRow(out, slide);
        }
    }
}

// Three point rows and three orientation rows take all six freedoms, so no axis is left for a
// limit or a motor.
void Joint::BuildFixedRows(JointRowSink& out, const SolverStepInfo&) {
    const JointWorldFrame f(*this);
    linearError = PointRows(out, *this, f);
    angularError = OrientationRows(out, *this, f);
}
