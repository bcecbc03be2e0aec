// Range tests measured from a physics body.
#pragma once

#include "core/math/geometry.h"
#include "core/math/vector.h"

class PhysicsProxy;

namespace qel {

// Range test from the proxy's body to a point: measured from the closest point
// of the body's collision shape when it has one, else from the body offset.
// The direction written is the unit vector from the body (not from the closest
// point) to the point, when that can be normalised.
bool BodyPointInRange(const PhysicsProxy& proxy, const Vector3& point, const RangeLimits& range, Vector3* direction);

}  // namespace qel
