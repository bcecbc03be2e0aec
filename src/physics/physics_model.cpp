#include "physics/physics_model.h"

#include "physics/physics_proxy.h"

bool PhysicsModel::AddShape(Geometry* shape) {
    if (shape == nullptr || m_count >= kMaxShapes) return false;
    m_shapes[m_count++] = shape;
    return true;
}

namespace qel {

bool PhysicsModelPointInRange(const PhysicsModel& model, const Vector3& point, const RangeLimits& range,
                              Vector3* direction) {
    for (int32_t i = 0; i < model.ShapeCount(); ++i) {
        const Geometry* shape = model.Shape(i);
        Vector3 closest, normal;
        shape->ClosestPoint(closest, normal, point);
        if (!PointInRange(closest, point, range, direction)) continue;
        const Vector3 fromShape = point - shape->position;
        if (direction && Vector3CanNormalize(fromShape)) Vector3GetNormalized(fromShape, *direction);
        return true;
    }
    return false;
}

}  // namespace qel
