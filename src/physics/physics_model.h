// An instance's physics model as the attack tests read it: the collision shapes
// its model's primitives gave. Least form: the physical object layer builds it
// (with the body and its geometries) when physical objects are built.
#pragma once
#include <cstdint>

#include "core/math/geometry.h"
#include "core/math/vector.h"

class Geometry;

class PhysicsModel {
public:
    static constexpr int32_t kMaxShapes = 16;

    // False (nothing kept) for a null shape or a full model.
    bool AddShape(Geometry* shape);
    int32_t ShapeCount() const { return m_count; }
    Geometry* Shape(int32_t i) const { return m_shapes[i]; }

private:
    Geometry* m_shapes[kMaxShapes] = {};
    int32_t m_count = 0;
};

struct Instance;
// The physics model of an instance that is a physics object, or null; null
// detaches it. Kept beside the instance until the physical-object layer
// builds the model with the instance's body.
void PHYSICS_SetInstanceModel(const Instance* instance, PhysicsModel* model);
PhysicsModel* PHYSICS_GetInstanceModel(const Instance* instance);

namespace qel {

// Range test from a physics model's shapes to a point: in range when the
// closest point of one of its shapes is. The direction written is the unit
// vector from that shape's centre to the point, when that can be normalised.
// A model without shapes is never in range.
bool PhysicsModelPointInRange(const PhysicsModel& model, const Vector3& point, const RangeLimits& range,
                              Vector3* direction);

}  // namespace qel
