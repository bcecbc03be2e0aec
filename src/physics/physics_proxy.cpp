#include "physics/physics_proxy.h"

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
