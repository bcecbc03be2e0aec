// The engine's 4x4 matrix. Rows 0-2 are the frame's X, Y and Z axes and row 3 its
// translation; points transform as row vectors (p' = p.x*row0 + p.y*row1 +
// p.z*row2 + row3), so A x B applies A first, then B.
#pragma once

#include "core/math/quat.h"
#include "core/math/vector.h"

namespace qel {

struct alignas(16) Matrix4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};
static_assert(sizeof(Matrix4) == 64 && alignof(Matrix4) == 16);

inline constexpr Matrix4 kMatrix4Identity{};

void Matrix4SetIdentity(Matrix4& m);
// Every element equals the identity's (-0 counts as 0; a NaN never does).
bool Matrix4IsIdentity(const Matrix4& m);
void Matrix4Copy(Matrix4& dst, const Matrix4& src);
void Matrix4CopyTransposed(Matrix4& dst, const Matrix4& src);   // dst may equal src
// Transposed 3x3 part (the inverse rotation); rotation only.
void Matrix4TransposeRotation(Matrix4& out, const Matrix4& m);
void Matrix4SetAxisX(Matrix4& m, const Vector3& v);              // row's fourth element kept
void Matrix4SetAxisY(Matrix4& m, const Vector3& v);
void Matrix4SetAxisZ(Matrix4& m, const Vector3& v);
void Matrix4SetTranslation(Matrix4& m, const Vector3& v);        // m33 kept
void Matrix4FromAxes(Matrix4& m, const Vector3& x, const Vector3& y, const Vector3& z);
void Matrix4FromAxesAndPosition(Matrix4& m, const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& p);
void Matrix4BuildTranslation(Matrix4& m, const Vector3& p);
// v.x, v.y, v.z and 1 on the diagonal, 0 elsewhere (a scale along the axes).
void Matrix4MakeScale(Matrix4& m, const Vector3& v);
// Rotation of a unit quaternion; rotation only.
void Matrix4FromQuat(Matrix4& m, const Quat& q);
void Matrix4FromQuatAndPosition(Matrix4& m, const Quat& q, const Vector3& p);
void Matrix4FromAxisAngle(Matrix4& m, const Vector3& axis, float angle);
// Sets the 3x3 part from an axis-times-angle vector (fourth column (0, 0, 0, 1),
// translation kept); lengths up to 1e-8 give no rotation.
void Matrix4SetRotationFromVector(Matrix4& m, const Vector3& rotation);
void Matrix4FromRotationVector(const Vector3& v, Matrix4& m);
// Rx(x) x Ry(y) x Rz(z); exactly the identity for three zero angles.
void Matrix4BuildRotationXYZ(Matrix4& m, const Vector3& angles);
// Rz(z) x Ry(y) x Rx(x).
void Matrix4BuildRotationZYX(Matrix4& m, const Vector3& angles);

// Post-multiply all four rows by a rotation about one axis, given its sine and cosine.
void Matrix4RotateX(Matrix4& m, float s, float c);
void Matrix4RotateY(Matrix4& m, float s, float c);
void Matrix4RotateZ(Matrix4& m, float s, float c);

// out = b x a: transform by b, then by a. out may alias either input.
void Matrix4Multiply(Matrix4& out, const Matrix4& a, const Matrix4& b);
void Matrix4Multiply3x3(Matrix4& out, const Matrix4& a, const Matrix4& b);
void Matrix4MultiplyScalar(Matrix4& out, const Matrix4& m, float s);
// out = a + b element by element. out may alias either input.
void Matrix4Add(Matrix4& out, const Matrix4& a, const Matrix4& b);
// out = a - b element by element. out may alias either input.
void Matrix4Subtract(Matrix4& out, const Matrix4& a, const Matrix4& b);
// Columns 0, 1, 2 of rows 0-2 times scale.x, .y, .z (the translation row kept).
void Matrix4ScaleColumns(Matrix4& m, const Vector3& scale);
// Rows 0, 1, 2 (all four words) times scale.x, .y, .z.
void Matrix4ScaleRows(Matrix4& m, const Vector3& scale);
// Inverse of an orthonormal rotation with translation.
void Matrix4InvertRigid(Matrix4& out, const Matrix4& m);
// General inverse by cofactors; a singular matrix gives non-finite elements.
void Matrix4Invert(Matrix4& out, const Matrix4& m);

void Matrix4TransformPoint(Vector3& out, const Matrix4& m, const Vector3& p);      // p.w ignored
void Matrix4TransformPointCopy(Vector3& out, const Matrix4& m, const Vector3& p);
void Matrix4TransformVector(Vector3& out, const Matrix4& m, const Vector3& v);     // no translation
void Matrix4TransformVectorCopy(Vector3& out, const Matrix4& m, const Vector3& v);
void Matrix4TransformVector4(Vector4& out, const Matrix4& m, const Vector4& v);

}  // namespace qel
