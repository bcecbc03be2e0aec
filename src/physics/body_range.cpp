/*
 * Tests a point's range from a physics body's collision shape when it has one, while the direction
 * still runs from the body offset.
 */
#include "physics/body_range.h"

#include "physics/physics_proxy.h"

namespace qel {

bool BodyPointInRange(const PhysicsProxy& proxy, const Vector3& point, const RangeLimits& range, Vector3* direction) {
    Vector3 from;
    proxy.GetBodyOffset(from);
    // Taken before ClosestPoint moves from onto the shape.
    const Vector3 fromBody = point - from;
    if (proxy.geometry) {
        Vector3 normal;
        proxy.geometry->ClosestPoint(from, normal, point);
    }
    const bool inRange = PointInRange(from, point, range, direction);
    if (direction && Vector3CanNormalize(fromBody)) Vector3GetNormalized(fromBody, *direction);
    return inRange;
}

}  // namespace qel
