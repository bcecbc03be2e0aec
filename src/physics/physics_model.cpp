/*
 * Keeps a model's shapes, a file-wide list pairing instances with their models, and a range test
 * over those shapes. The list holds bare pointers and deletes nothing, so an entry stays until its
 * instance is set to null.
 */
#include "physics/physics_model.h"

#include <cstddef>
#include <vector>

#include "physics/physics_proxy.h"

bool PhysicsModel::AddShape(Geometry* shape) {
    if (shape == nullptr || m_count >= kMaxShapes) return false;
    m_shapes[m_count++] = shape;
    return true;
}

namespace {

struct InstanceModel {
    const Instance* instance;
    PhysicsModel* model;
};
std::vector<InstanceModel> s_instanceModels;

}  // namespace

void PHYSICS_SetInstanceModel(const Instance* instance, PhysicsModel* model) {
    for (size_t i = 0; i < s_instanceModels.size(); ++i) {
        if (s_instanceModels[i].instance != instance) continue;
        if (model != nullptr) {
            s_instanceModels[i].model = model;
        } else {
            // The last entry fills the gap, which changes the order; lookups do not mind, because
            // an instance has at most one entry.
            s_instanceModels[i] = s_instanceModels.back();
            s_instanceModels.pop_back();
        }
        return;
    }
    if (instance != nullptr && model != nullptr) s_instanceModels.push_back({instance, model});
}

PhysicsModel* PHYSICS_GetInstanceModel(const Instance* instance) {
    for (const InstanceModel& entry : s_instanceModels)
        if (entry.instance == instance) return entry.model;
    return nullptr;
}

namespace qel {

bool PhysicsModelPointInRange(const PhysicsModel& model, const Vector3& point, const RangeLimits& range,
                              Vector3* direction) {
    for (int32_t i = 0; i < model.ShapeCount(); ++i) {
        const Geometry* shape = model.Shape(i);
        Vector3 closest, normal;
        shape->ClosestPoint(closest, normal, point);
        if (!PointInRange(closest, point, range, direction)) continue;
        const Vector3 fromShape = point - shape->worldPosition;
        // A point on the shape's own centre gives no direction here, so direction keeps what it
        // held after PointInRange.
        if (direction && Vector3CanNormalize(fromShape)) Vector3GetNormalized(fromShape, *direction);
        return true;
    }
    return false;
}

}  // namespace qel
