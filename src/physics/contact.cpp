#include "physics/contact.h"

#include <cmath>

namespace {

qel::Vector3 Flat(const qel::Vector3& v) { return qel::Vector3(v.x, v.y, v.z, 0.0f); }

qel::Vector3 Cross(const qel::Vector3& a, const qel::Vector3& b) {
    qel::Vector3 out;
    qel::Vector3Cross(out, a, b);
    return out;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void PerpendicularPair(const qel::Vector3& n, qel::Vector3& t1, qel::Vector3& t2) {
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
    const qel::Vector3& warm = pts[0].warmStart;
    impulses[count] = Clamp(qel::Vector3Dot(warm, t1), -limit, limit);
    impulses[count + 1] = Clamp(qel::Vector3Dot(warm, t2), -limit, limit);
    rowCount = static_cast<uint8_t>(count > 1 ? count + 3 : 3);
}
