// Projection matrices for the engine's row-vector convention (matrix.h).
#pragma once

#include "core/math/matrix.h"

namespace qel {

// The left-handed perspective projection: with e = tan(fov / 2) x near,
// m00 = near / (e x aspect), m11 = near / e, m22 = far / (far - near),
// m23 = 1, m32 = near x far / (near - far), every other element 0. fov is
// the vertical field of view in radians.
void Matrix4PerspectiveFovLH(Matrix4& out, float fov, float aspect, float nearPlane, float farPlane);

}  // namespace qel
