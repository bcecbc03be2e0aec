#include "core/math/euler.h"

#include <cmath>

#include "core/math/scalar.h"

namespace qel {
namespace {

// Beyond this pitch the first and last axes coincide (gimbal lock): pi/2 minus
// about 0.0005.
constexpr double kGimbalLimit = 1.5702964;

float RoundedAtan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

// Axis indices (0 = X, 1 = Y, 2 = Z) of each rotation order, in application order.
constexpr int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

int ClampOrder(int32_t order) { return (order >= 1 && order <= 5) ? order : 0; }

float& Lane(Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
float Lane(const Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

void RotateAbout(Matrix4& m, int axis, float angle) {
    const float s = Sin(angle), c = Cos(angle);
    if (axis == 0)
        Matrix4RotateX(m, s, c);
    else if (axis == 1)
        Matrix4RotateY(m, s, c);
    else
        Matrix4RotateZ(m, s, c);
}

// Angles of R(a1) x R(a2) x R(a3) for a sequence of three distinct axes, in the
// row-vector convention. Works on the column form C = M^T = Rc(a3) Rc(a2) Rc(a1),
// a Tait-Bryan product with i = a3, j = a2, k = a1.
void DecomposeOrder(Vector3& out, const Matrix4& mat, int order) {
    const int a1 = kOrderAxes[order][0], a2 = kOrderAxes[order][1], a3 = kOrderAxes[order][2];
    const int i = a3, j = a2, k = a1;
    const auto C = [&](int r, int c) { return mat.m[c][r]; };
    // +1 when (i, j, k) is a cyclic permutation of (X, Y, Z).
    const float e = ((j - i + 3) % 3 == 1) ? 1.0f : -1.0f;
    const float middle = SafeAsin(e * C(i, k));
    float first, last;  // angles about i (= a3) and k (= a1)
    if (middle < kGimbalLimit && middle > -kGimbalLimit) {
        first = RoundedAtan2(-e * C(j, k), C(k, k));
        last = RoundedAtan2(-e * C(i, j), C(i, i));
    } else {
        // The a1 rotation folds into the a3 one: take a1 = 0 and read the a3
        // angle from C x Rc(a2)^-1 = Rc(a3).
        last = 0.0f;
        Matrix4 undo;  // row-vector R(a2) is the column-form inverse
        RotateAbout(undo, a2, middle);
        float r[3][3];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                r[row][col] = C(row, 0) * undo.m[0][col] + C(row, 1) * undo.m[1][col] + C(row, 2) * undo.m[2][col];
        const int p = (i + 1) % 3, q = (i + 2) % 3;
        first = RoundedAtan2(r[q][p], r[p][p]);
    }
    Lane(out, a3) = first;
    Lane(out, a2) = middle;
    Lane(out, a1) = last;
}

}  // namespace

void EulerFromMatrix4XYZ(Vector3& out, const Matrix4& mat) {
    const auto& m = mat.m;
    const float e = std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1]);
    float x, z;
    if (e > 1.9073486e-06f) {
        x = FastAtan2(m[1][2], m[2][2]);
        z = FastAtan2(m[0][1], m[0][0]);
    } else {
        x = FastAtan2(-m[2][1], m[1][1]);
        z = 0.0f;
    }
    const float y = FastAtan2(-m[0][2], e);
    out = Vector3(x, y, z, 0.0f);
}

int32_t EulerCodeForOrder(int32_t order) {
    switch (order) {
    case 1: return kEulerCodeOrder1;
    case 2: return kEulerCodeOrder2;
    case 3: return kEulerCodeOrder3;
    case 4: return kEulerCodeOrder4;
    case 5: return kEulerCodeOrder5;
    default: return kEulerCodeZYX;
    }
}

void EulerFromMatrix4(Vector3& out, const Matrix4& mat, int32_t code) {
    const auto& m = mat.m;
    switch (code) {
    case kEulerCodeXYZ:
        EulerFromMatrix4XYZ(out, mat);
        return;
    case kEulerCodeZYX: {
        const float y = SafeAsin(m[2][0]);
        float x, z;
        if (y >= kGimbalLimit) {
            x = RoundedAtan2(m[0][1], m[1][1]);
            z = 0.0f;
        } else if (y <= -kGimbalLimit) {
            x = -RoundedAtan2(m[0][1], m[1][1]);
            z = 0.0f;
        } else {
            x = RoundedAtan2(-m[2][1], m[2][2]);
            z = RoundedAtan2(-m[1][0], m[0][0]);
        }
        out = Vector3(x, y, z, static_cast<float>(code));
        return;
    }
    case kEulerCodeOrder1: DecomposeOrder(out, mat, 1); break;
    case kEulerCodeOrder2: DecomposeOrder(out, mat, 2); break;
    case kEulerCodeOrder3: DecomposeOrder(out, mat, 3); break;
    case kEulerCodeOrder4: DecomposeOrder(out, mat, 4); break;
    case kEulerCodeOrder5: DecomposeOrder(out, mat, 5); break;
    default: break;
    }
    out.w = static_cast<float>(code);
}

void EulerFromMatrix4Order21(Vector3& out, const Matrix4& m) {
    EulerFromMatrix4(out, m, kEulerCodeZYX);
    out.w = 0.0f;
}

void EulerFromQuat(Vector3& out, const Quat& q) {
    Matrix4 m;
    Matrix4FromQuat(m, q);
    EulerFromMatrix4XYZ(out, m);
}

void EulerAnglesCanonicalize(Vector3& angles) {
    Matrix4 m;
    Matrix4BuildRotationXYZ(m, angles);
    Vector3 result;
    EulerFromMatrix4(result, m, kEulerCodeZYX);
    Vector3CopyXYZ(angles, result);
}

void EulerFromMatrix4ByOrder(const Matrix4& m, int32_t order, Vector3& out) {
    // Order 0 (and every order outside 1-5) keeps code 21 as its public code,
    // but code 21's angles rebuild as Z, Y, X while the order builds X, Y, Z:
    // its angles come from its own decomposition.
    if (ClampOrder(order) == 0) {
        DecomposeOrder(out, m, 0);
        out.w = static_cast<float>(kEulerCodeZYX);
        return;
    }
    EulerFromMatrix4(out, m, EulerCodeForOrder(order));
}

void Matrix4RotateByOrder(const Vector3& angles, int32_t order, int32_t count, Matrix4& m) {
    if (count <= 0) return;
    if (count > 3) count = 3;
    const int* axes = kOrderAxes[ClampOrder(order)];
    for (int n = 3 - count; n < 3; ++n) RotateAbout(m, axes[n], Lane(angles, axes[n]));
}

void Vector3RotateByOrderPart(const Matrix4& m, int32_t order, int32_t count, Vector3& v) {
    if (count == 0) return;
    if (count == 3) {
        Matrix4TransformVectorCopy(v, m, v);
        return;
    }
    Vector3 angles;
    EulerFromMatrix4ByOrder(m, order, angles);
    Matrix4 r;
    Matrix4RotateByOrder(angles, order, count, r);
    Matrix4TransformVectorCopy(v, r, v);
}

}  // namespace qel
