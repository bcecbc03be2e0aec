// The proxy that ties an object to its body and collision geometry. Least
// form: the body offset.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "physics/body.h"
#include "physics/geometry.h"

class PhysicsProxy {
public:
    // The body's position minus the reference offset turned by the base
    // orientation; zero without a body.
    void GetBodyOffset(qel::Vector3& out) const;

    Body* body = nullptr;
    Geometry* geometry = nullptr;   // collision shape, or null
    qel::Vector3 currentOffset;
    qel::Quat baseOrientationUsed;
};
