/*
 * Turns the accepted touch points of a body pair into a record for the solver, and that record
 * into constraint rows. Init links the record into the bodies' contact lists, settles the friction
 * limit and seeds the impulses from the previous step; BuildRows later reads the result without
 * changing it. Both derive their tangents from the stored normal through PerpendicularPair, so a
 * friction impulse and its row mean the same direction. Fast sliding splits the work differently:
 * Init adds friction to the bodies' step forces and BuildRows leaves out the two friction rows.
 */
#include "physics/contact.h"

#include <cfloat>
#include <cmath>

#include "physics/multibody_system.h"
#include "physics/physics_math.h"

namespace {

using physics_math::Flat;
using physics_math::Cross;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void PerpendicularPair(const qel::Vector3& n, qel::Vector3& t1, qel::Vector3& t2) {
    // The choice of axes keeps t1 well away from zero length before it is normalised: at least
    // about 0.87 here, more than 0.5 in the other case. For n = (0, 0, 1) the other case gives t1
    // = (1, 0, 0).
    if (std::fabs(n.z) <= 0.5f) t1 = qel::Vector3(n.y, -n.x, 0.0f, 0.0f);
    else t1 = qel::Vector3(n.z, 0.0f, -n.x, 0.0f);
    qel::Vector3Normalize(t1);
    t2 = Cross(n, t1);
}

void Contact::Init(Body* firstBody, Body* secondBody, const ContactPoint* pts, int32_t count,
                   const qel::Vector3& pairNormal, float friction) {
    if (count < 1) count = 1;
    if (count > kMaxPoints) count = kMaxPoints;
    flags = static_cast<uint8_t>(count);
    first = firstBody;
    second = secondBody;
    // The body lists point at these nodes and the nodes point at this record, so it must stay at
    // its address once linked. Each node names the body on the other side.
    nodes[1] = ContactNode{this, firstBody, nullptr};
    if (secondBody != nullptr) {
        nodes[1].next = secondBody->firstContactNode;
        secondBody->firstContactNode = &nodes[1];
    }
    nodes[0] = ContactNode{this, secondBody, nullptr};
    if (firstBody != nullptr && secondBody != nullptr && firstBody->contactGroup == secondBody->contactGroup) {
        nodes[0].next = firstBody->firstContactNode;
        firstBody->firstContactNode = &nodes[0];
        flags |= kTwoWay;
    }
    normal = Flat(pairNormal);
    qel::Vector3 t1, t2;
    PerpendicularPair(normal, t1, t2);
    contactCoefficient = pts[0].contactCoefficient;
    contactValue = pts[0].contactValue;
    float limit = 0.0f;
    for (float& f : impulses) f = 0.0f;
    qel::Vector3 sum;
    float warmNormal = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const ContactPoint& p = pts[i];
        points[i] = qel::Vector3(p.position.x, p.position.y, p.position.z, p.depth);
        sum = sum + Flat(p.position);
        approachSpeed[i] = qel::Vector3Dot(p.relativeVelocity, normal);
        const float n = qel::Vector3Dot(p.warmStart, normal);
        impulses[i] = n > 0.0f ? n : 0.0f;
        warmNormal += impulses[i];
        limit += p.frictionLimit;
        firstGeometry[i] = pts[0].firstGeometry;
        secondGeometry[i] = pts[0].secondGeometry;
    }
    for (int32_t i = count; i < kMaxPoints; ++i) {
        points[i] = qel::Vector3();
        approachSpeed[i] = 0.0f;
        firstGeometry[i] = secondGeometry[i] = nullptr;
    }
    if (warmNormal > 0.0f) {
        // Last step's normal load replaces the summed limit, up to four times that sum. With
        // friction 0.5, two warm normals of 300 and a sum of 50, the load gives 300 and the cap
        // 200, so 200 is kept.
        const float byForce = warmNormal * friction;
        limit = limit * 4.0f < byForce ? limit * 4.0f : byForce;
    }
    frictionLimit = limit;
    if (limit == 0.0f) {
        rowCount = static_cast<uint8_t>(count);
        return;
    }
    const qel::Vector3 c = sum * (1.0f / static_cast<float>(count));
    qel::Vector3 w;
    if (secondBody != nullptr)
        w = Flat(secondBody->linearVelocity) + Cross(secondBody->angularVelocity, c - Flat(secondBody->position));
    if (firstBody != nullptr)
        w = w - (Flat(firstBody->linearVelocity) + Cross(firstBody->angularVelocity, c - Flat(firstBody->position)));
    const qel::Vector3 wt = Flat(w - normal * qel::Vector3Dot(w, normal));
    const float s = std::sqrt(qel::Vector3Dot(wt, wt));
    if (s > kContactSlidingSpeed) {
        flags |= kSliding;
        // Dividing by the slip speed leaves a force of magnitude limit along the slip. It brakes
        // the second body and, for a two-way pair, drags the first along.
        const qel::Vector3 force = wt * (limit / s);
        if (secondBody != nullptr) {
            secondBody->stepForce = secondBody->stepForce - force;
            secondBody->stepTorque = secondBody->stepTorque - Cross(c - Flat(secondBody->position), force);
        }
        if ((flags & kTwoWay) && firstBody != nullptr) {
            firstBody->stepForce = firstBody->stepForce + force;
            firstBody->stepTorque = firstBody->stepTorque + Cross(c - Flat(firstBody->position), force);
        }
        rowCount = static_cast<uint8_t>(count > 1 ? count + 1 : 1);
        return;
    }
    // StoreContactCache puts the pair's whole friction impulse into each point, so one point is
    // enough here; a sum would count it once per point.
    const qel::Vector3& warm = pts[0].warmStart;
    impulses[count] = Clamp(qel::Vector3Dot(warm, t1), -limit, limit);
    impulses[count + 1] = Clamp(qel::Vector3Dot(warm, t2), -limit, limit);
    rowCount = static_cast<uint8_t>(count > 1 ? count + 3 : 3);
}

void Contact::BuildRows(ConstraintRow* jacobian, float* error, float* target, float* low, float* high, int32_t row,
                        const SolverStepInfo& info) const {
    const int32_t n = PointCount();
    if (n < 1 || second == nullptr) return;
    const bool twoWay = (flags & kTwoWay) != 0 && first != nullptr;
    const bool obstacle = first != nullptr && !twoWay;
    qel::Vector3 t1, t2;
    PerpendicularPair(normal, t1, t2);
    float cap;
    if (first == nullptr) cap = FLT_MAX;
    else if (twoWay) cap = 3.4028235e37f;
    else cap = 50.0f * second->world->GetGravityLength() * second->mass;
    const float friction = frictionLimit < cap ? frictionLimit : cap;
    const qel::Vector3 p2 = Flat(second->position);
    const qel::Vector3 p1 = first != nullptr ? Flat(first->position) : qel::Vector3();
    // The obstacle's surface velocity at a point.
    auto surface = [&](const qel::Vector3& p) {
        return Flat(first->linearVelocity) + Cross(first->angularVelocity, p - p1);
    };
    // Fills one row for a unit impulse along dir at p. The first body's half is the mirror image
    // and is written only when that body is solved too.
    auto halves = [&](ConstraintRow& r, const qel::Vector3& p, const qel::Vector3& dir) {
        r.linear2 = qel::Vector4(dir);
        r.angular2 = qel::Vector4(Cross(p - p2, dir));
        if (twoWay) {
            r.linear1 = qel::Vector4(dir * -1.0f);
            r.angular1 = qel::Vector4(Cross(p - p1, dir) * -1.0f);
        }
    };
    qel::Vector3 centre;
    for (int32_t i = 0; i < n; ++i, ++row) {
        const qel::Vector3 p = Flat(points[i]);
        centre = centre + p;
        halves(jacobian[row], p, normal);
        target[row] = obstacle ? qel::Vector3Dot(normal, surface(p)) : 0.0f;
        // Overlap up to the slop is tolerated. With a slop of 0.01, a depth of -0.03 leaves an
        // error of -0.02, while -0.005 leaves none.
        const float e = points[i].w + info.slop;
        error[row] = e < 0.0f ? e : 0.0f;
        if (contactCoefficient > 0.0f && approachSpeed[i] < -info.bounceThreshold)
            target[row] -= contactCoefficient * approachSpeed[i];
        low[row] = 0.0f;
        high[row] = cap;
    }
    if (!(frictionLimit > 0.0f)) return;
    centre = centre * (1.0f / static_cast<float>(n));
    if (!(flags & kSliding)) {
        const qel::Vector3* dirs[2] = {&t1, &t2};
        for (const qel::Vector3* t : dirs) {
            halves(jacobian[row], centre, *t);
            target[row] = obstacle ? qel::Vector3Dot(*t, surface(centre)) : 0.0f;
            error[row] = 0.0f;
            low[row] = -friction;
            high[row] = friction;
            ++row;
        }
    }
    if (n > 1) {
        // Only the angular parts are set for the twist, so the row's linear parts must already be
        // zero.
        ConstraintRow& r = jacobian[row];
        r.angular2 = qel::Vector4(normal);
        if (twoWay) r.angular1 = qel::Vector4(normal * -1.0f);
        target[row] = obstacle ? qel::Vector3Dot(first->angularVelocity, normal) : 0.0f;
        float spread = 0.0f;
        for (int32_t i = 0; i < n; ++i) spread += qel::Vector3Length(Flat(points[i]) - centre);
        // Twist resistance grows with the mean distance of the points from their centre: friction
        // 200 and points 0.5 away give a bound of 10.
        const float bound = friction * 0.1f * (spread / static_cast<float>(n));
        error[row] = 0.0f;
        low[row] = -bound;
        high[row] = bound;
    }
}
