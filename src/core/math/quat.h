// Rotation quaternions {x, y, z, w}: (x, y, z) the vector part, w the scalar.
// For a unit q, QuatRotateVector(q, v) equals v transformed as a row vector by
// Matrix4FromQuat(q); rotating by a*b rotates by b first, then by a.
#pragma once

#include "core/math/vector.h"

namespace qel {

struct alignas(16) Quat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};
static_assert(sizeof(Quat) == 16 && alignof(Quat) == 16);

inline constexpr Quat kQuatIdentity{0.0f, 0.0f, 0.0f, 1.0f};

void QuatMultiply(Quat& out, const Quat& a, const Quat& b);        // out may alias a or b
void QuatMultiplyCopy(Quat& out, const Quat& a, const Quat& b);
void QuatConjugate(Quat& out, const Quat& q);
// Conjugate over the squared norm; a zero quaternion gives non-finite lanes.
void QuatInverse(Quat& out, const Quat& q);
// In place to unit length. A zero or non-finite quaternion becomes the identity
// rather than NaN.
void QuatNormalize(Quat& q);
void QuatToWXYZ(Vector4& out, const Quat& q);
void QuatFromAxisAngle(Quat& q, const Vector3& axis, float angle);
// The rotation of Matrix4BuildRotationXYZ(angles).
void QuatFromEuler(Quat& q, const Vector3& angles);
struct Matrix4;
void QuatFromMatrix4(Quat& q, const Matrix4& m);
// Shortest arc turning direction a into b; a half turn for opposite directions,
// the identity when either is zero.
void QuatFromTwoVectors(Quat& q, const Vector3& a, const Vector3& b);
// Follows the shorter arc; out may alias a or b.
void QuatSlerp(Quat& out, const Quat& a, const Quat& b, float t);
// out = q * (v, 0) * conjugate(q); v.w ignored.
void QuatRotateVector(const Quat& q, Vector3& out, const Vector3& v);
// Rotation vectors (axis times angle in radians) and quaternions; a vector
// shorter than 1e-8 is the identity, and a quaternion gives the shorter way
// round (w = 0 lanes of the vector).
void QuatFromRotationVector(Quat& q, const Vector3& v);
void QuatToRotationVector(Vector3& v, const Quat& q);

// Value forms of the above for expressions: the conjugate, the product a * b,
// and q applied to v with w = 0.
inline Quat QuatConjugated(const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); }
inline Quat QuatProduct(const Quat& a, const Quat& b) {
    Quat out;
    QuatMultiply(out, a, b);
    return out;
}
inline Vector3 QuatRotated(const Quat& q, const Vector3& v) {
    Vector3 out;
    QuatRotateVector(q, out, v);
    out.w = 0.0f;
    return out;
}

}  // namespace qel
