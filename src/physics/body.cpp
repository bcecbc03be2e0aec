/*
 * Holds a rigid body's mass, motion, sleep state and its lists of geometries and joints.
 * MassProperties gives a body-space inertia, SetMassProperties stores it with its inverse, and
 * impulses use that inverse to change the velocities at once, while forces only add up in the user
 * accumulators. IntegratePosition turns the velocities into a new position and orientation,
 * holding fast bodies back from what they would hit. Whatever changes the pose ends in
 * UpdateGeometries, so the attached geometries follow. A sleeping body refuses forces and impulses
 * and is not integrated until Wake.
 */
#include "physics/body.h"

#include <cmath>
#include <cstring>

#include "physics/geometry.h"
#include "physics/shape_sweep.h"
#include "physics/joint.h"
#include "physics/physics_warning.h"
#include "physics/physics_math.h"

namespace {

using physics_math::Rotate;
using physics_math::Cross;

constexpr float kPi = 3.14159265358979323846f;

bool Finite3(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Finite4(const qel::Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Body-space tensor applied to a vector (3x3 part, rows as stored).
qel::Vector3 Apply3x3(const qel::Matrix4& m, const qel::Vector3& v) {
    return qel::Vector3(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                        m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                        m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z, 0.0f);
}

float LargestComponent(const qel::Vector3& v) {
    float a = std::fabs(v.x);
    if (std::fabs(v.y) > a) a = std::fabs(v.y);
    if (std::fabs(v.z) > a) a = std::fabs(v.z);
    return a;
}

// The whole matrix is reset first, so nothing of its former content survives beside the three
// entries.
void DiagonalMatrix(qel::Matrix4& m, float x, float y, float z) {
    m = qel::Matrix4{};
    m.m[0][0] = x;
    m.m[1][1] = y;
    m.m[2][2] = z;
}

}  // namespace

void MassProperties::InitSphere(float m, float radius) {
    mass = m;
    centre = qel::Vector4();
    // A solid sphere's inertia, 2/5 m r squared, is the same about each axis.
    const float d = 0.4f * m * radius * radius;
    DiagonalMatrix(inertia, d, d, d);
}

void MassProperties::InitBox(float m, const qel::Vector3& size) {
    float longest = size.x > size.y ? size.x : size.y;
    if (size.z > longest) longest = size.z;
    // Sides thinner than a fifth of the longest are widened for the inertia, which keeps a rod or
    // plate from having a tiny inertia about one axis. With size (10, 1, 1) and mass 12 the sides
    // count as 10, 2 and 2, giving 8, 104 and 104; unwidened, the first would be 2.
    const float least = 0.2f * longest;
    const float a = size.x > least ? size.x : least;
    const float b = size.y > least ? size.y : least;
    const float c = size.z > least ? size.z : least;
    mass = m;
    centre = qel::Vector4();
    DiagonalMatrix(inertia, m * (b * b + c * c) / 12.0f, m * (a * a + c * c) / 12.0f, m * (a * a + b * b) / 12.0f);
}

// The capsule lies along z, and length is the cylinder's part without the caps. Mass is shared
// between the cylinder and two half spheres by volume. A radius under a fifth of the length is
// raised to that, for the same reason as the box's thin sides.
void MassProperties::InitCapsule(float m, float radius, float length) {
    const float r = radius > 0.2f * length ? radius : 0.2f * length;
    const float cylinder = kPi * r * r * length;
    const float cap = (2.0f / 3.0f) * kPi * r * r * r;
    const float total = cylinder + 2.0f * cap;
    const float mc = m * cylinder / total;
    const float mh = m * cap / total;
    // A half sphere's centre of mass lies 3/8 r from its flat face, so this is its distance from
    // the capsule's middle. The side inertia adds mass times this distance squared to the cap's
    // inertia about its own centre (parallel axes).
    const float half = length / 2.0f + 0.375f * r;
    const float side = mc * (r * r / 4.0f + length * length / 12.0f) + 2.0f * mh * (0.259375f * r * r + half * half);
    const float axial = mc * r * r / 2.0f + 2.0f * 0.4f * mh * r * r;
    mass = m;
    centre = qel::Vector4();
    DiagonalMatrix(inertia, side, side, axial);
}

// Inverts through cofactors, reading only the diagonal and the lower triangle; the upper one is
// taken to mirror it. The inputs are copied to locals before out is written, so both may be the
// same matrix.
bool InvertSymmetric3x3(qel::Matrix4& out, const qel::Matrix4& m) {
    const float a = m.m[0][0], b = m.m[1][1], c = m.m[2][2];
    const float d = m.m[1][0], e = m.m[2][0], f = m.m[2][1];
    const float c00 = b * c - f * f;
    const float c01 = f * e - d * c;
    const float c02 = d * f - b * e;
    const float c11 = a * c - e * e;
    const float c12 = d * e - a * f;
    const float c22 = a * b - d * d;
    const float det = a * c00 + d * c01 + e * c02;
    // Written as a negated comparison so that a NaN determinant is refused too. On refusal out
    // keeps what it held.
    if (!(det >= 0.00001f)) return false;
    out = qel::Matrix4{};
    out.m[0][0] = c00 / det;
    out.m[0][1] = out.m[1][0] = c01 / det;
    out.m[0][2] = out.m[2][0] = c02 / det;
    out.m[1][1] = c11 / det;
    out.m[1][2] = out.m[2][1] = c12 / det;
    out.m[2][2] = c22 / det;
    return true;
}

// Only the list heads are dropped here. Geometries and joint nodes still linked would keep
// pointing at this record, so they have to be detached before it is reused.
void Body::Init(MultibodySystemImpl* owner) {
    // A pooled record keeps what its former body left; the mass and both
    // inertias are cleared so a singular inertia cannot inherit a stranger's
    // inverse.
    inertia = qel::Matrix4{};
    DiagonalMatrix(inertia, 0.0f, 0.0f, 0.0f);
    inverseInertia = inertia;
    mass = 0.0f;
    inverseMass = 0.0f;
    position = qel::Vector3();
    orientation = qel::kQuatIdentity;
    linearVelocity = angularVelocity = qel::Vector3();
    stepForce = stepTorque = userForce = userTorque = qel::Vector3();
    linearThreshold = 0.01f;
    angularThreshold = 0.01f;
    sleepReload = 30.0f;
    maySleep = 1;
    sleepCountdown = 30.0f;
    std::strcpy(name, "NO NAME");
    world = owner;
    firstGeometry = nullptr;
    firstJointNode = nullptr;
    firstContactNode = nullptr;
    userData = nullptr;
    linearDamping = angularDamping = 0.0f;
    flags = 0;
    contactGroup = 0;
}

void Body::SetMassProperties(const MassProperties& m) {
    // The negated tests also catch NaN. A bad mass or diagonal entry does not stop the call: the
    // body gets stand-by values that can be divided by and inverted, and a flag records it.
    const bool bad = !(m.mass > 0.0f) || !(m.inertia.m[0][0] > 0.0f) || !(m.inertia.m[1][1] > 0.0f) ||
                     !(m.inertia.m[2][2] > 0.0f);
    if (bad) {
        ReportPhysicsWarning("WARNING: Body %s has bad mass properties\n", name);
        mass = 666.0f;
        DiagonalMatrix(inertia, 66666.0f, 66666.0f, 66666.0f);
        flags |= kBodyBadMass;
    } else {
        mass = m.mass;
        inertia = m.inertia;
    }
    inverseMass = 1.0f / mass;
    InvertSymmetric3x3(inverseInertia, inertia);
}

// Refuses NaN and infinity and leaves the old position in place. Accepted while asleep too, unlike
// forces and impulses.
bool Body::SetPosition(const qel::Vector3& p) {
    if (!Finite3(p)) return false;
    position = qel::Vector3(p.x, p.y, p.z, 0.0f);
    UpdateGeometries();
    return true;
}

bool Body::SetOrientation(const qel::Quat& q) {
    if (!Finite4(q)) return false;
    orientation = q;
    UpdateGeometries();
    return true;
}

void Body::UpdateGeometries() {
    for (Geometry* g = firstGeometry; g != nullptr; g = g->nextInBody) g->UpdateTransform();
}

// Sets the velocity without the speed limit that impulses apply. A sleeping body takes the value
// but does not move by it until it is woken.
bool Body::SetLinearVelocity(const qel::Vector3& v) {
    if (!Finite3(v)) return false;
    linearVelocity = qel::Vector3(v.x, v.y, v.z, 0.0f);
    return true;
}

bool Body::SetAngularVelocity(const qel::Vector3& w) {
    if (!Finite3(w)) return false;
    angularVelocity = qel::Vector3(w.x, w.y, w.z, 0.0f);
    return true;
}

// Velocity of the body's material at a world point: the spin's part, angular velocity crossed with
// the arm from position, plus the linear velocity.
qel::Vector3 Body::GetPointVelocity(const qel::Vector3& point) const {
    return Cross(angularVelocity, point - position) + linearVelocity;
}

qel::Vector3 Body::LocalToWorldPoint(const qel::Vector3& p) const { return position + Rotate(orientation, p); }
qel::Vector3 Body::LocalToWorldVector(const qel::Vector3& v) const { return Rotate(orientation, v); }
qel::Vector3 Body::WorldToLocalPoint(const qel::Vector3& p) const {
    return Rotate(qel::QuatConjugated(orientation), p - position);
}
qel::Vector3 Body::WorldToLocalVector(const qel::Vector3& v) const { return Rotate(qel::QuatConjugated(orientation), v); }

// Without a body the stored vector is returned as it is, taken to be in world space already. Only
// the rotation is applied, so this suits directions and not points.
void Body::GetRotatedVectorA(const BodyVectorHolder& holder, qel::Vector3& out) {
    out = holder.body != nullptr ? holder.body->LocalToWorldVector(holder.localA) : holder.localA;
}
void Body::GetRotatedVectorB(const BodyVectorHolder& holder, qel::Vector3& out) {
    out = holder.body != nullptr ? holder.body->LocalToWorldVector(holder.localB) : holder.localB;
}

// Adds to the user force and leaves the velocity alone. False means nothing was added, either for
// a non-finite force or because the body sleeps; the call does not wake it.
bool Body::AddForce(const qel::Vector3& force) {
    if (!Finite3(force) || IsAsleep()) return false;
    userForce = userForce + qel::Vector3(force.x, force.y, force.z, 0.0f);
    return true;
}

bool Body::AddTorque(const qel::Vector3& torque) {
    if (!Finite3(torque) || IsAsleep()) return false;
    userTorque = userTorque + qel::Vector3(torque.x, torque.y, torque.z, 0.0f);
    return true;
}

bool Body::AddForceAtPoint(const qel::Vector3& force, const qel::Vector3& point) {
    if (!Finite3(force) || !Finite3(point) || IsAsleep()) return false;
    const qel::Vector3 f(force.x, force.y, force.z, 0.0f);
    userForce = userForce + f;
    // The arm runs from position, which serves as the centre of mass. A force (0, 0, 5) at an
    // offset of (2, 0, 0) adds the torque (0, -10, 0).
    userTorque = userTorque + Cross(point - position, f);
    return true;
}

bool Body::ApplyLinearImpulse(const qel::Vector3& impulse) {
    if (!Finite3(impulse) || IsAsleep()) return false;
    linearVelocity = linearVelocity + qel::Vector3(impulse.x, impulse.y, impulse.z, 0.0f) * inverseMass;
    LimitLinearSpeed();
    return true;
}

bool Body::ApplyImpulseAtPoint(const qel::Vector3& impulse, const qel::Vector3& point) {
    if (!Finite3(impulse) || !Finite3(point) || IsAsleep()) return false;
    const qel::Vector3 j(impulse.x, impulse.y, impulse.z, 0.0f);
    linearVelocity = linearVelocity + j * inverseMass;
    // The inverse inertia is kept in body space, so the angular impulse is turned into that space,
    // multiplied, and turned back. This spares rebuilding a world-space tensor whenever the body
    // rotates.
    const qel::Vector3 local = Rotate(qel::QuatConjugated(orientation), Cross(point - position, j));
    angularVelocity = angularVelocity + Rotate(orientation, Apply3x3(inverseInertia, local));
    LimitLinearSpeed();
    if (!(flags & kBodyNoAngularLimit)) LimitAngularSpeed();
    return true;
}

void Body::LimitLinearSpeed() {
    const qel::Vector3& v = linearVelocity;
    // Compares squared lengths to avoid a root: 0.64 x 360000 is 230400, a speed of 480. Past it
    // the vector is scaled as a whole, which keeps its direction and makes its largest component
    // equal to the limit.
    if (qel::Vector3LengthSquared(v) > 0.64f * 360000.0f)
        linearVelocity = v * (kImpulseLinearLimit / LargestComponent(v));
}

void Body::LimitAngularSpeed() {
    const qel::Vector3& w = angularVelocity;
    // The same scheme for spin: 0.64 x 2.25 is 1.44, so it acts above 1.2 radians per second.
    if (qel::Vector3LengthSquared(w) > 0.64f * 2.25f)
        angularVelocity = w * (kImpulseAngularLimit / LargestComponent(w));
}

// The velocities are kept, so a woken body goes on with whatever it had.
void Body::Sleep() {
    flags |= kBodyAsleep;
    sleepCountdown = 0.0f;
}

void Body::Wake() {
    flags &= ~kBodyAsleep;
    sleepCountdown = sleepReload;
}

void Body::SetSleepParameters(const qel::Vector4& p) {
    linearThreshold = p.x;
    angularThreshold = p.y;
    sleepReload = p.z;
    // The w component carries the raw bytes of maySleep, not a converted number. Writing 1.0f
    // there would store that float's bit pattern; GetSleepParameters packs it the same way, so a
    // value read back can be passed in unchanged.
    std::memcpy(&maySleep, &p.w, sizeof maySleep);
}

qel::Vector4 Body::GetSleepParameters() const {
    qel::Vector4 p(linearThreshold, angularThreshold, sleepReload, 0.0f);
    std::memcpy(&p.w, &maySleep, sizeof maySleep);
    return p;
}

void Body::SetName(const char* text) {
    if (text == nullptr) text = "";
    // strncpy writes no terminator when the text fills the space, so the last byte is set by hand;
    // longer names are cut.
    std::strncpy(name, text, sizeof name - 1);
    name[sizeof name - 1] = '\0';
}

void Body::AddGeometry(Geometry* geometry) {
    if (geometry == nullptr) return;
    // A geometry belongs to one body at a time. Leaving the old list first also covers adding it
    // to the same body again, where relinking it directly could make the list loop.
    if (geometry->body != nullptr) geometry->body->RemoveGeometry(geometry);
    geometry->nextInBody = firstGeometry;
    firstGeometry = geometry;
    geometry->flags &= static_cast<uint8_t>(~kGeomFlagMoving);
    geometry->body = this;
    // Its box now belongs to a body: no longer passive.
    geometry->Register();
    if (geometry->collisionClass == 0) geometry->collisionClass = 1;
}

void Body::RemoveGeometry(Geometry* geometry) {
    if (geometry == nullptr) return;
    // Walks the links themselves and not the nodes, so the head needs no special case. A geometry
    // that is not in this list is left untouched.
    for (Geometry** link = &firstGeometry; *link != nullptr; link = &(*link)->nextInBody) {
        if (*link != geometry) continue;
        *link = geometry->nextInBody;
        geometry->body = nullptr;
        geometry->nextInBody = nullptr;
        return;
    }
}

// A joint sits in the lists of both its bodies through one node for each, so the node has to be
// picked by which side this body is. Null comes back at the end of the list and for a joint that
// is not on this body.
Joint* Body::GetNextJoint(const Joint* joint) const {
    if (joint == nullptr) return nullptr;
    const JointNode* node = nullptr;
    if (joint->body1 == this) node = &joint->node1;
    else if (joint->body2 == this) node = &joint->node2;
    if (node == nullptr || node->next == nullptr) return nullptr;
    return node->next->joint;
}

void Body::RemoveJointNode(JointNode* node) {
    if (node == nullptr) return;
    for (JointNode** link = &firstJointNode; *link != nullptr; link = &(*link)->next) {
        if (*link != node) continue;
        *link = node->next;
        node->next = nullptr;
        return;
    }
}

// One Euler step of the quaternion: half dt times spin times orientation is added, with the spin
// on the left because angular velocity is in world space. From identity with w = (0, 0, 1) and dt
// = 0.1 the sum is (0, 0, 0.05, 1). Its length is slightly over 1, so it is normalized to stay a
// rotation.
qel::Quat Body::PredictOrientation(float dt) const {
    const qel::Vector3& w = angularVelocity;
    const qel::Quat spin(w.x, w.y, w.z, 0.0f);
    qel::Quat dq;
    qel::QuatMultiply(dq, spin, orientation);
    const float h = 0.5f * dt;
    qel::Quat q(orientation.x + h * dq.x, orientation.y + h * dq.y, orientation.z + h * dq.z,
                orientation.w + h * dq.w);
    qel::QuatNormalize(q);
    return q;
}

void Body::IntegratePosition(float dt) {
    if (flags & kBodyAsleep) return;
    qel::Vector3 p = position + linearVelocity * dt;
    p.w = 0.0f;
    qel::Quat q = PredictOrientation(dt);
    // One geometry asking for a sweep is enough to treat the whole body as fast. The flag is not
    // cleared in this function, so later steps skip this test and go straight to the sweep.
    if (!(flags & kBodyFast)) {
        for (Geometry* g = firstGeometry; g != nullptr; g = g->nextInBody) {
            if (!g->NeedsSweepTest(p, q)) continue;
            flags |= kBodyFast;
            break;
        }
    }
    if (flags & kBodyFast) {
        // Each geometry's probe sphere of half its radius is pushed out of
        // what the predicted move would hit; a geometry that still hits after
        // the fourth push keeps the body where it is, at rest.
        bool dropped = false;
        for (Geometry* g = firstGeometry; g != nullptr && !dropped; g = g->nextInBody) {
            const float r = 0.5f * g->radius;
            for (int32_t push = 0; push < kFastBodyPushes; ++push) {
                qel::Vector3 offset;
                // The probe is placed with the predicted pose, not the current one, so the
                // geometry's local offset is turned by q and added to p, which already holds
                // earlier pushes.
                qel::QuatRotateVector(q, offset, g->localPosition);
                qel::Vector3 centre = p + offset;
                centre.w = 0.0f;
                GeometrySweepHit hit;
                if (!SweepGeometry(*g, centre, r, hit) || hit.separation > r) break;
                const float gap = r - hit.separation;
                const float along = qel::Vector3Dot(linearVelocity, hit.normal);
                // Along the velocity when the body asks for it; a velocity
                // parallel to the surface could not move off it, so it takes
                // the normal like any other body.
                if ((flags & kBodyFlag7) && along != 0.0f) p = p + linearVelocity * (gap / along);
                else p = p + hit.normal * gap;
                p.w = 0.0f;
                if (push == kFastBodyPushes - 1) dropped = true;
            }
        }
        if (dropped) {
            // Both halves of the pose go back together, since the predicted rotation was tested
            // only along with the predicted position.
            p = position;
            q = orientation;
            linearVelocity = angularVelocity = qel::Vector3();
        }
    }
    position = p;
    orientation = q;
    // Needed after a dropped move as well as a normal one, as both paths share this exit.
    UpdateGeometries();
}

// Takes the matrix unchecked; SetMassProperties tests the mass and diagonal later. The inertia has
// to be symmetric, because the inversion ignores the upper triangle.
void MassProperties::SetFromMatrix(float m, const qel::Matrix4& matrix) {
    mass = m;
    centre = qel::Vector4();
    inertia = matrix;
}
