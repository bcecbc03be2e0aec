#include "physics/physics_proxy.h"

void Geometry::InitSphere(float r, const qel::Vector3& centre) {
    type = kTypeSphere;
    radius = r;
    position = centre;
}

void Geometry::InitBox(const qel::Vector3& size, const qel::Vector3& centre) {
    type = kTypeBox;
    dimensions = size;
    position = centre;
}

void Geometry::ClosestPoint(qel::Vector3& outPoint, qel::Vector3& outNormal, const qel::Vector3& point) const {
    const qel::Vector3 p = point;
    if (type == kTypeSphere) {
        const qel::Vector3 toPoint = p - position;
        const float distance = qel::Vector3Length(toPoint);
        if (distance > radius) {
            qel::Vector3 n;
            qel::Vector3GetNormalized(toPoint, n);
            outNormal = n;
            outPoint = position + n * radius;
            return;
        }
    }
    outPoint = p;
    outNormal = qel::Vector3(1.0f, 0.0f, 0.0f, 0.0f);
}

void PhysicsProxy::GetBodyOffset(qel::Vector3& out) const {
    if (!body) {
        out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    qel::Vector3 turned;
    qel::QuatRotateVector(baseOrientationUsed, turned, currentOffset);
    out = body->position - turned;
    out.w = 0.0f;
}
