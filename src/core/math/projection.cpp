#include "core/math/projection.h"

#include <cmath>

namespace qel {

void Matrix4PerspectiveFovLH(Matrix4& out, float fov, float aspect, float nearPlane, float farPlane) {
    const float e = std::tan(fov * 0.5f) * nearPlane;
    out = Matrix4{};
    for (auto& row : out.m)
        for (float& v : row) v = 0.0f;
    out.m[0][0] = nearPlane / (e * aspect);
    out.m[1][1] = nearPlane / e;
    out.m[2][2] = farPlane / (farPlane - nearPlane);
    out.m[2][3] = 1.0f;
    out.m[3][2] = nearPlane * farPlane / (nearPlane - farPlane);
}

}  // namespace qel
