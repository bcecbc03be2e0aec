/*
 * Answers spatial questions by handing the geometry to the camera, physics and range helpers.
 */
#include "core/worldquery/world_queries.h"

#include "camera/camera_view.h"
#include "core/math/matrix.h"
#include "physics/physics_proxy.h"

namespace qel {

void TransformPointByViewerCamera(Vector3& out, const Instance* instance, const Vector3& p) {
    const Matrix4 view = CAMERA_GetInstanceCurrentViewMatrix(instance);
    Matrix4TransformPoint(out, view, p);
}

bool BodyPointInRange(const PhysicsProxy& proxy, const Vector3& point, const RangeLimits& range, Vector3* direction) {
    Vector3 from;
    proxy.GetBodyOffset(from);
    // Taken before ClosestPoint is handed `from`, so it stays measured from the body offset.
    const Vector3 fromBody = point - from;
    if (proxy.geometry) {
        Vector3 normal;
        proxy.geometry->ClosestPoint(from, normal, point);
    }
    const bool inRange = PointInRange(from, point, range, direction);
    // Replaces the direction PointInRange left with the unit vector from the body offset; when
    // both points coincide, PointInRange's result stays.
    if (direction && Vector3CanNormalize(fromBody)) Vector3GetNormalized(fromBody, *direction);
    return inRange;
}

}  // namespace qel
