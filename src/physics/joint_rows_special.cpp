// The rows of the joints that are not built from a hinge, slide or ball
// frame: rope, pulley, linear and angular motors, the link coupling two
// joints, point friction, the wheel's spring-damper and friction, the cone
// limit, the callback joint driven to a target the game supplies, and the
// ragdoll bone.
#include <cfloat>
#include <cmath>

#include "physics/contact.h"
#include "physics/joint.h"
#include "physics/joint_frame.h"
#include "physics/terrain_contacts.h"

using joint_rows::kAxes;
using joint_rows::Largest;
using joint_rows::V4;
using physics_math::Cross;
using physics_math::Flat;
using physics_math::Negated;
using physics_math::Normalized;
using qel::Vector3;
using qel::Vector3Dot;

namespace {

// The unit direction of d, or the world X axis when d is zero.
Vector3 DirectionOrX(const Vector3& d) { return qel::Vector3IsZero(d) ? kAxes[0] : Normalized(d); }

// A row along u acting at one world point of both bodies.
void PointAxisRow(ConstraintRow* r, const Joint& j, const Vector3& u, const Vector3& point) {
    if (r == nullptr) return;
    if (j.body1 != nullptr) {
        r->linear1 = V4(Negated(u));
        r->angular1 = V4(Cross(u, point - Flat(j.body1->position)));
    }
    r->linear2 = V4(u);
    r->angular2 = V4(Cross(point - Flat(j.body2->position), u));
}

// A row of the relative turn about a world axis.
void TurnRow(ConstraintRow* r, const Joint& j, const Vector3& axis) {
    if (r == nullptr) return;
    if (j.body1 != nullptr) r->angular1 = V4(Negated(axis));
    r->angular2 = V4(axis);
}

}  // namespace

void Joint::BuildRopeRows(JointRowSink& out, const SolverStepInfo&) {
    const JointWorldFrame f(*this);
    const Vector3 d = Flat(f.P2 - f.P1);
    const Vector3 n = DirectionOrX(d);
    float e = 0.0f;
    ConstraintRow* r = nullptr;
    if (flags & JointMotorBit(0)) {
        // A winch: drives the length's rate, and only ever pulls.
        r = out.Next(0.0f, motor[0].velocity, -motor[0].maxForce, 0.0f);
    } else {
        e = qel::Vector3Length(d) - param[4];
        r = out.Next(e, 0.0f, -FLT_MAX, 0.0f);
    }
    if (r != nullptr) {
        if (body1 != nullptr) {
            r->linear1 = V4(Negated(n));
            r->angular1 = V4(Cross(n, f.r1));
        }
        r->linear2 = V4(n);
        r->angular2 = V4(Cross(f.r2, n));
    }
    linearError = std::fabs(e);
    angularError = 0.0f;
}

void Joint::BuildPulleyRows(JointRowSink& out, const SolverStepInfo&) {
    // Both rope segments need a body: without body 1 the row holds nothing.
    if (body1 == nullptr) {
        out.Next(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const JointWorldFrame f(*this);
    const Vector3 d1 = Flat(f.P1 - ref1A);
    const Vector3 d2 = Flat(f.P2 - ref2A);
    const Vector3 n1 = DirectionOrX(d1);
    const Vector3 n2 = DirectionOrX(d2);
    const float ratio = param[2];
    const float e = ratio * qel::Vector3Length(d1) + qel::Vector3Length(d2) - param[4];
    if (ConstraintRow* r = out.Next(e, 0.0f, -FLT_MAX, 0.0f)) {
        r->linear1 = V4(n1 * ratio);
        r->angular1 = V4(Cross(f.r1, n1 * ratio));
        r->linear2 = V4(n2);
        r->angular2 = V4(Cross(f.r2, n2));
    }
    linearError = std::fabs(e);
    angularError = 0.0f;
}

void Joint::BuildLinearMotorRows(JointRowSink& out, const SolverStepInfo&) {
    const JointWorldFrame f(*this);
    // One row per driven world axis: a motor switched off holds nothing.
    for (int32_t k = 0; k < 3; ++k) {
        if (!(flags & JointMotorBit(k))) continue;
        ConstraintRow* r = out.Next(0.0f, motor[k].velocity, -motor[k].maxForce, motor[k].maxForce);
        if (r == nullptr) continue;
        if (body1 != nullptr) {
            r->linear1 = V4(Negated(kAxes[k]));
            r->angular1 = V4(Negated(Cross(f.r1, kAxes[k])));
        }
        r->linear2 = V4(kAxes[k]);
        r->angular2 = V4(Cross(f.r2, kAxes[k]));
    }
}

void Joint::BuildLinkRows(JointRowSink& out, const SolverStepInfo&) {
    const JointWorldFrame f(*this);
    const float ratio = param[2];
    float e = 0.0f;
    if (flags & kJointLinkEngaged) {
        ConstraintRow* r = out.Next(0.0f, 0.0f, -FLT_MAX, FLT_MAX);
        float x1 = param[0], x2 = param[1];
        ConstraintRow scratch;
        ConstraintRow& row = r != nullptr ? *r : scratch;
        if (body1 != nullptr) {
            if (flags & kJointLinkFirstLinear) {
                x1 = Vector3Dot(f.axis1, f.p1 + f.r1) - param[0];
                row.linear1 = V4(f.axis1 * -ratio);
                row.angular1 = V4(Cross(f.axis1, f.r1) * ratio);
            } else {
                row.angular1 = V4(f.axis1 * -ratio);
            }
        }
        if (flags & kJointLinkSecondLinear) {
            x2 = Vector3Dot(f.axis2, f.P2) - param[1];
            row.linear2 = V4(f.axis2);
            row.angular2 = V4(Cross(f.r2, f.axis2));
        } else {
            row.angular2 = V4(f.axis2);
        }
        e = x2 - param[3] - ratio * x1;
        if (r != nullptr) out.error[out.row - 1] = e;
    } else {
        // Disengaged: holds body 1's present speed along its axis.
        const float speed = body1 != nullptr ? Vector3Dot(f.v1, f.axis1) : 0.0f;
        if (ConstraintRow* r = out.Next(0.0f, speed, -FLT_MAX, FLT_MAX))
            if (body1 != nullptr) r->linear1 = V4(f.axis1);
    }
    linearError = angularError = std::fabs(e);
}

void Joint::BuildPointFrictionRows(JointRowSink& out, const SolverStepInfo&) {
    const Vector3 point = Flat(anchor1);
    const Vector3 dirs[2] = {Flat(ref2A), Flat(ref2B)};
    for (int32_t k = 0; k < 2; ++k)
        PointAxisRow(out.Next(0.0f, 0.0f, -motor[k].maxForce, motor[k].maxForce), *this, dirs[k], point);
}

void Joint::BuildWheelRows(JointRowSink& out, const SolverStepInfo& info) {
    const Vector3 point = Flat(anchor1);
    const Vector3 dirs[2] = {Flat(ref2A), Flat(ref2B)};
    for (int32_t k = 0; k < 2; ++k) {
        const float bound = motor[k].maxForce * rowImpulse[2];
        PointAxisRow(out.Next(0.0f, 0.0f, -bound, bound), *this, dirs[k], point);
    }
    const float k = param[0], c = param[1];
    const float d = k * info.dt + c;
    ConstraintRow* normal = nullptr;
    if (d > 0.0f && std::isfinite(d)) {
        const float target = -k / d * std::fmin(param[4] + 4.0f * info.slop, 0.0f);
        normal = out.Next(0.0f, target, 0.0f, FLT_MAX);
    } else {
        // Neither spring nor damping: the row would divide by zero.
        normal = out.Next(0.0f, 0.0f, 0.0f, 0.0f);
    }
    PointAxisRow(normal, *this, Flat(axis2), point);
}

void Joint::BuildConeRows(JointRowSink& out, const SolverStepInfo&) {
    if (limit[0].state != 1) return;
    const JointWorldFrame f(*this);
    const Vector3 b = Cross(f.axis2, f.axis1);
    TurnRow(out.Next(limit[0].value - limit[0].low + 0.01f, 0.0f, 0.0f, FLT_MAX), *this, b);
}

void Joint::BuildCallbackRows(JointRowSink& out, const SolverStepInfo& info) {
    JointTarget t;
    if (rowCallback == nullptr) {
        // Nothing supplies a target: every row carries nothing.
        return;
    }
    rowCallback(&t, this, info.dt);
    const JointWorldFrame f(*this);
    const Vector3 dir = Flat(t.direction);
    motor[0].velocity = Vector3Dot(dir, f.V2);
    const Vector3 e = Flat(f.P2 - t.position);
    const auto linearRow = [&](const Vector3& axis, float error, float target, float lo, float hi) {
        if (ConstraintRow* r = out.Next(error, target, lo, hi)) {
            r->linear2 = V4(axis);
            r->angular2 = V4(Cross(f.r2, axis));
        }
        return error;
    };
    float lin = 0.0f;
    const float side = t.lateralMaxForce;
    if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f) {
        for (int32_t k = 0; k < 3; ++k)
            lin = Largest(lin, linearRow(kAxes[k], qel::Vector3Component(e, k), 0.0f, -side, side));
    } else {
        Vector3 t1, t2;
        PerpendicularPair(dir, t1, t2);
        lin = Largest(lin, linearRow(dir, Vector3Dot(e, dir), t.driveSpeed, t.driveMinForce, t.driveMaxForce));
        lin = Largest(lin, linearRow(t1, Vector3Dot(e, t1), 0.0f, -side, side));
        lin = Largest(lin, linearRow(t2, Vector3Dot(e, t2), 0.0f, -side, side));
    }
    // The body's turn away from the target rotation, as twice the vector part
    // of the shorter of the two quaternions between them, about the world
    // axes. Unlike axis dot products it has one rest (the target itself) and
    // keeps a full-rank row set at every angle, so a body a quarter turn or
    // more away is still turned back rather than held off or reversed.
    qel::Quat between = qel::QuatProduct(body2->orientation, qel::QuatConjugated(t.orientation));
    const float size = between.x * between.x + between.y * between.y + between.z * between.z + between.w * between.w;
    float errors[3] = {0.0f, 0.0f, 0.0f};
    if (size > 0.0f && std::isfinite(size)) {
        const float s = (between.w < 0.0f ? -2.0f : 2.0f) / std::sqrt(size);
        errors[0] = between.x * s;
        errors[1] = between.y * s;
        errors[2] = between.z * s;
    }
    float ang = 0.0f;
    for (int32_t k = 0; k < 3; ++k) {
        if (ConstraintRow* r = out.Next(errors[k], 0.0f, -t.maxTorque, t.maxTorque)) r->angular2 = V4(kAxes[k]);
        ang = Largest(ang, errors[k]);
    }
    linearError = lin;
    angularError = ang;
}

void Joint::BuildAngularMotorRow(JointRowSink& out, const SolverStepInfo&) {
    TurnRow(out.Next(0.0f, motor[0].velocity, -motor[0].maxForce, motor[0].maxForce), *this, Flat(axis2));
}

void Joint::BuildRagdollBoneRows(JointRowSink& out, const SolverStepInfo&) {
    const JointWorldFrame f(*this);
    linearError = joint_rows::PointRows(out, *this, f);
    Vector3 u = Cross(f.axis2, f.axis1), w;
    if (qel::Vector3IsZero(u)) {
        TangentBasis(f.axis2, u, w);
    } else {
        u = Normalized(u);
        w = Cross(f.axis2, u);
    }
    const float friction = motor[0].maxForce;
    float e3 = 0.0f, e4 = 0.0f;
    if (limit[0].state == 1) {
        e3 = limit[0].value - limit[0].low + 0.01f;
        TurnRow(out.Next(e3, 0.0f, 0.0f, FLT_MAX), *this, u);
    } else {
        TurnRow(out.Next(0.0f, 0.0f, -friction, friction), *this, u);
    }
    if (limit[1].state == 1) {
        e4 = limit[1].value - limit[1].low + kJointAngularMargin;
        TurnRow(out.Next(e4, 0.0f, 0.0f, FLT_MAX), *this, f.axis2);
    } else if (limit[1].state == 2) {
        e4 = limit[1].value - limit[1].high - kJointAngularMargin;
        TurnRow(out.Next(e4, 0.0f, -FLT_MAX, 0.0f), *this, f.axis2);
    } else {
        TurnRow(out.Next(0.0f, 0.0f, -friction, friction), *this, f.axis2);
    }
    TurnRow(out.Next(0.0f, 0.0f, -friction, friction), *this, w);
    angularError = Largest(e3, e4);
}
