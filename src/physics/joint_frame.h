// A joint's bodies and vectors in world space for one measurement: what the
// joint coordinates, the step preparation and the row builders all start
// from. A missing body is the world (its vectors are stored as world vectors,
// it stands at the origin and does not move).
#pragma once
#include <cmath>

#include "physics/joint.h"
#include "physics/physics_math.h"

struct JointWorldFrame {
    qel::Vector3 ref1A, ref1B, axis1, ref2A, ref2B, axis2;
    qel::Vector3 p1, p2;   // body positions
    qel::Vector3 r1, r2;   // anchor offsets from the body positions
    qel::Vector3 P1, P2;   // anchor points
    qel::Vector3 v1, v2, w1, w2;
    qel::Vector3 V1, V2;   // anchor point velocities

    explicit JointWorldFrame(const Joint& j);
};

inline JointWorldFrame::JointWorldFrame(const Joint& j) {
    using physics_math::Cross;
    using physics_math::Flat;
    const Body* b1 = j.body1;
    const Body* b2 = j.body2;
    const auto turn = [](const Body* b, const qel::Vector3& v) {
        return b != nullptr ? physics_math::Rotate(b->orientation, v) : Flat(v);
    };
    ref1A = turn(b1, j.ref1A);
    ref1B = turn(b1, j.ref1B);
    axis1 = turn(b1, j.axis1);
    ref2A = turn(b2, j.ref2A);
    ref2B = turn(b2, j.ref2B);
    axis2 = turn(b2, j.axis2);
    p1 = b1 != nullptr ? Flat(b1->position) : qel::Vector3();
    p2 = b2 != nullptr ? Flat(b2->position) : qel::Vector3();
    r1 = turn(b1, j.anchor1);
    r2 = turn(b2, j.anchor2);
    P1 = p1 + r1;
    P2 = p2 + r2;
    v1 = b1 != nullptr ? Flat(b1->linearVelocity) : qel::Vector3();
    w1 = b1 != nullptr ? Flat(b1->angularVelocity) : qel::Vector3();
    v2 = b2 != nullptr ? Flat(b2->linearVelocity) : qel::Vector3();
    w2 = b2 != nullptr ? Flat(b2->angularVelocity) : qel::Vector3();
    V1 = b1 != nullptr ? v1 + Cross(w1, r1) : qel::Vector3();
    V2 = v2 + Cross(w2, r2);
}

// Row shapes shared by the joint row builders (error, target 0, free bounds).
namespace joint_rows {

inline constexpr qel::Vector3 kAxes[3] = {
    {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};

inline float Largest(float a, float b) { return std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b); }
inline qel::Vector4 V4(const qel::Vector3& v) { return qel::Vector4(v.x, v.y, v.z, 0.0f); }

// Three rows along the world axes holding the anchor points together;
// returns the largest error.
float PointRows(JointRowSink& out, const Joint& j, const JointWorldFrame& f);
// Keeps the anchor points from parting along body 1's unit vector u.
float CrossSlideRow(JointRowSink& out, const Joint& j, const JointWorldFrame& f, const qel::Vector3& u);
// Keeps body 1's a perpendicular to body 2's b.
float AlignmentRow(JointRowSink& out, const Joint& j, const qel::Vector3& a, const qel::Vector3& b);
// The whole relative orientation; returns the largest error.
float OrientationRows(JointRowSink& out, const Joint& j, const JointWorldFrame& f);

}  // namespace joint_rows
