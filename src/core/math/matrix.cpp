/*
 * Builds, combines, inverts and applies 4x4 matrices in the row-vector convention: a point is
 * multiplied from the left, rows 0 to 2 are the images of the axes, and row 3 is the translation.
 * In a chain of products the leftmost factor therefore acts first. Results go to out parameters
 * and nothing is kept between calls. The products, transposes and inverses collect their result or
 * their input in a local first, so the output may be one of the operands. The quaternion and
 * rotation-vector builders share SetRotationPart, and the Euler builders must match the element
 * layout that euler.cpp reads back.
 */
#include "core/math/matrix.h"

#include <cmath>

namespace qel {
namespace {
// Evaluated in double and rounded once to float. euler.cpp has the same helpers, so a change to
// only one pair would make rotations built from the same angle differ in their last bits.
float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

void SetRow(Matrix4& m, int row, float x, float y, float z, float w) {
    m.m[row][0] = x;
    m.m[row][1] = y;
    m.m[row][2] = z;
    m.m[row][3] = w;
}

// Rotation-only result: fourth column 0 and translation row (0, 0, 0, 1).
void ClearTranslation(Matrix4& m) {
    m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
    SetRow(m, 3, 0.0f, 0.0f, 0.0f, 1.0f);
}
}  // namespace

void Matrix4SetIdentity(Matrix4& m) { m = kMatrix4Identity; }

// Compares exactly, without a tolerance: a rotation multiplied by its inverse can fail through
// rounding alone, and a NaN element gives false.
bool Matrix4IsIdentity(const Matrix4& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

void Matrix4Copy(Matrix4& dst, const Matrix4& src) { dst = src; }

void Matrix4CopyTransposed(Matrix4& dst, const Matrix4& src) {
    Matrix4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.m[c][r] = src.m[r][c];
    dst = t;
}

// Inverts a pure rotation, since the transpose of an orthonormal 3x3 part is its inverse.
// Translation is dropped, not inverted; Matrix4InvertRigid handles both.
void Matrix4TransposeRotation(Matrix4& out, const Matrix4& m) {
    const Matrix4 src = m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.m[c][r] = src.m[r][c];
    ClearTranslation(out);
}

// The axis and translation setters pass the row's own fourth element back in, so they change three
// elements and ignore v.w.
void Matrix4SetAxisX(Matrix4& m, const Vector3& v) { SetRow(m, 0, v.x, v.y, v.z, m.m[0][3]); }
void Matrix4SetAxisY(Matrix4& m, const Vector3& v) { SetRow(m, 1, v.x, v.y, v.z, m.m[1][3]); }
void Matrix4SetAxisZ(Matrix4& m, const Vector3& v) { SetRow(m, 2, v.x, v.y, v.z, m.m[2][3]); }
void Matrix4SetTranslation(Matrix4& m, const Vector3& v) { SetRow(m, 3, v.x, v.y, v.z, m.m[3][3]); }

// The axes are stored as given, neither normalized nor made perpendicular. A caller that later
// uses Matrix4InvertRigid must supply unit, mutually perpendicular axes.
void Matrix4FromAxes(Matrix4& m, const Vector3& x, const Vector3& y, const Vector3& z) {
    SetRow(m, 0, x.x, x.y, x.z, 0.0f);
    SetRow(m, 1, y.x, y.y, y.z, 0.0f);
    SetRow(m, 2, z.x, z.y, z.z, 0.0f);
    SetRow(m, 3, 0.0f, 0.0f, 0.0f, 1.0f);
}

void Matrix4FromAxesAndPosition(Matrix4& m, const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& p) {
    Matrix4FromAxes(m, x, y, z);
    // Must follow Matrix4FromAxes, which resets row 3 to the origin.
    SetRow(m, 3, p.x, p.y, p.z, 1.0f);
}

void Matrix4BuildTranslation(Matrix4& m, const Vector3& p) {
    m = kMatrix4Identity;
    SetRow(m, 3, p.x, p.y, p.z, 1.0f);
}

namespace {
// Expects a unit quaternion, as nothing here divides by its length. Row 3 is left to the caller. A
// quarter turn about Z, q = (0, 0, 0.7071, 0.7071), gives row 0 = (0, 1, 0): X is carried to Y,
// the same sense as Matrix4RotateZ.
void SetRotationPart(Matrix4& m, const Quat& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    SetRow(m, 0, 1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f);
    SetRow(m, 1, 2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f);
    SetRow(m, 2, 2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f);
}
}  // namespace

void Matrix4FromQuat(Matrix4& m, const Quat& q) {
    SetRotationPart(m, q);
    SetRow(m, 3, 0.0f, 0.0f, 0.0f, 1.0f);
}

void Matrix4FromQuatAndPosition(Matrix4& m, const Quat& q, const Vector3& p) {
    SetRotationPart(m, q);
    SetRow(m, 3, p.x, p.y, p.z, 1.0f);
}

void Matrix4FromAxisAngle(Matrix4& m, const Vector3& axis, float angle) {
    Quat q;
    QuatFromAxisAngle(q, axis, angle);
    Matrix4FromQuat(m, q);
}

// The vector's direction is the axis and its length the angle in radians. Elements 0 to 2 of row 3
// keep their values, so a translation already in m survives; Matrix4FromRotationVector resets the
// matrix first for callers that have none.
void Matrix4SetRotationFromVector(Matrix4& m, const Vector3& rotation) {
    const float angle = Vector3Length(rotation);
    // Dividing by the angle normalizes the axis in the same step. Near zero length s becomes 0,
    // which avoids 0/0 and yields the identity. For (0, 0, pi), s = 1/pi and the quaternion is
    // about (0, 0, 1, 0), a half turn about Z.
    const float s = angle > 1e-8f ? Sin(angle * 0.5f) / angle : 0.0f;
    const float c = Cos(angle * 0.5f);
    SetRotationPart(m, Quat(rotation.x * s, rotation.y * s, rotation.z * s, c));
    m.m[3][3] = 1.0f;
}

void Matrix4FromRotationVector(const Vector3& v, Matrix4& m) {
    m = kMatrix4Identity;
    Matrix4SetRotationFromVector(m, v);
}

void Matrix4BuildRotationXYZ(Matrix4& m, const Vector3& angles) {
    if (angles.x == 0.0f && angles.y == 0.0f && angles.z == 0.0f) {
        m = kMatrix4Identity;
        return;
    }
    const float sx = Sin(angles.x), cx = Cos(angles.x);
    const float sy = Sin(angles.y), cy = Cos(angles.y);
    const float sz = Sin(angles.z), cz = Cos(angles.z);
    // Closed form of Matrix4RotateX, then Y, then Z applied to the identity. EulerFromMatrix4XYZ
    // recovers the angles from these elements: -m[0][2] is sin y, m[1][2] and m[2][2] share the
    // factor cos y, and so do m[0][1] and m[0][0]. Signs and positions must change in both places
    // or in neither.
    SetRow(m, 0, cy * cz, cy * sz, -sy, 0.0f);
    SetRow(m, 1, sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, cy * sx, 0.0f);
    SetRow(m, 2, cx * sy * cz + sx * sz, cx * sy * sz - cz * sx, cx * cy, 0.0f);
    SetRow(m, 3, 0.0f, 0.0f, 0.0f, 1.0f);
}

// The call order is the rotation order: Z acts first and X last, the reverse of
// Matrix4BuildRotationXYZ. With more than one nonzero angle the two generally give different
// rotations.
void Matrix4BuildRotationZYX(Matrix4& m, const Vector3& angles) {
    m = kMatrix4Identity;
    Matrix4RotateZ(m, Sin(angles.z), Cos(angles.z));
    Matrix4RotateY(m, Sin(angles.y), Cos(angles.y));
    Matrix4RotateX(m, Sin(angles.x), Cos(angles.x));
}

// Post-multiplies m by a rotation about X, so it acts after whatever m already does. Row 3 is
// included, which swings the translation around the origin too. s and c must be the sine and
// cosine of one angle, or the result is scaled as well. A positive angle turns Y toward Z.
void Matrix4RotateX(Matrix4& m, float s, float c) {
    for (auto& row : m.m) {
        // Both old values are needed for both new ones, so they are saved before the row is
        // overwritten.
        const float a = row[1], b = row[2];
        row[1] = a * c - b * s;
        row[2] = a * s + b * c;
    }
}

// A positive angle turns Z toward X, so the minus sign sits on the other term than in the X and Z
// versions.
void Matrix4RotateY(Matrix4& m, float s, float c) {
    for (auto& row : m.m) {
        const float a = row[0], b = row[2];
        row[0] = a * c + b * s;
        row[2] = b * c - a * s;
    }
}

void Matrix4RotateZ(Matrix4& m, float s, float c) {
    for (auto& row : m.m) {
        const float a = row[0], b = row[1];
        row[0] = a * c - b * s;
        row[1] = a * s + b * c;
    }
}

// Computes b x a, not a x b: with row vectors, b acts first and a second. To place a child in its
// parent's space, pass the parent as a and the child's local matrix as b.
void Matrix4Multiply(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            r.m[i][c] = b.m[i][0] * a.m[0][c] + b.m[i][1] * a.m[1][c] + b.m[i][2] * a.m[2][c] + b.m[i][3] * a.m[3][c];
    out = r;
}

void Matrix4Add(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c) out.m[i][c] = a.m[i][c] + b.m[i][c];
}

void Matrix4Subtract(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c) out.m[i][c] = a.m[i][c] - b.m[i][c];
}

// Scales along the output axes, after the rotation. Row 3 is skipped, so the translation keeps its
// length, unlike a full product with a scale matrix.
void Matrix4ScaleColumns(Matrix4& m, const Vector3& scale) {
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] *= s[c];
}

// Scales along the input axes, before the rotation: the same as scaling a point first and then
// transforming it by the old matrix. The fourth column of these rows is scaled too.
void Matrix4ScaleRows(Matrix4& m, const Vector3& scale) {
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int r = 0; r < 3; ++r)
        for (float& e : m.m[r]) e *= s[r];
}

// Same operand order as Matrix4Multiply, with b acting first, but the translations and fourth
// columns of both inputs are ignored.
void Matrix4Multiply3x3(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) r.m[i][c] = b.m[i][0] * a.m[0][c] + b.m[i][1] * a.m[1][c] + b.m[i][2] * a.m[2][c];
        r.m[i][3] = 0.0f;
    }
    SetRow(r, 3, 0.0f, 0.0f, 0.0f, 1.0f);
    out = r;
}

void Matrix4MultiplyScalar(Matrix4& out, const Matrix4& m, float s) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c) r.m[i][c] = m.m[i][c] * s;
    out = r;
}

// Valid only for rotation plus translation: the transpose undoes the rotation only when the rows
// are unit length and perpendicular. A matrix with scale or shear needs Matrix4Invert. The fourth
// column of m is not read.
void Matrix4InvertRigid(Matrix4& out, const Matrix4& m) {
    const Matrix4 src = m;
    Matrix4 r;
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) r.m[i][c] = src.m[c][i];
        r.m[i][3] = 0.0f;
    }
    const float tx = src.m[3][0], ty = src.m[3][1], tz = src.m[3][2];
    // Undoing p x R + t gives (p - t) x transpose(R), so each new translation element is minus t
    // dotted with a row of R. Rows (0,1,0), (-1,0,0), (0,0,1) with t = (5,0,0) give (0,5,0), which
    // carries (5,0,0) back to the origin.
    const auto dot = [&](int row) { return tx * src.m[row][0] + ty * src.m[row][1] + tz * src.m[row][2]; };
    SetRow(r, 3, -dot(0), -dot(1), -dot(2), 1.0f);
    out = r;
}

// General inverse for scaled, sheared or projective matrices. The determinant must be nonzero: it
// is not tested, and dividing by zero would fill the result with infinities or NaN.
void Matrix4Invert(Matrix4& out, const Matrix4& mat) {
    // Cramer's rule on the transposed matrix, cofactors built from pairs of
    // 2x2 products; one reciprocal of the determinant scales them all.
    float src[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) src[j * 4 + i] = mat.m[i][j];
    float tmp[12];
    float dst[16];
    tmp[0] = src[10] * src[15];
    tmp[1] = src[11] * src[14];
    tmp[2] = src[9] * src[15];
    tmp[3] = src[11] * src[13];
    tmp[4] = src[9] * src[14];
    tmp[5] = src[10] * src[13];
    tmp[6] = src[8] * src[15];
    tmp[7] = src[11] * src[12];
    tmp[8] = src[8] * src[14];
    tmp[9] = src[10] * src[12];
    tmp[10] = src[8] * src[13];
    tmp[11] = src[9] * src[12];
    dst[0] = (tmp[0] * src[5] + tmp[3] * src[6] + tmp[4] * src[7]) - (tmp[1] * src[5] + tmp[2] * src[6] + tmp[5] * src[7]);
    dst[1] = (tmp[1] * src[4] + tmp[6] * src[6] + tmp[9] * src[7]) - (tmp[0] * src[4] + tmp[7] * src[6] + tmp[8] * src[7]);
    dst[2] = (tmp[2] * src[4] + tmp[7] * src[5] + tmp[10] * src[7]) - (tmp[3] * src[4] + tmp[6] * src[5] + tmp[11] * src[7]);
    dst[3] = (tmp[5] * src[4] + tmp[8] * src[5] + tmp[11] * src[6]) - (tmp[4] * src[4] + tmp[9] * src[5] + tmp[10] * src[6]);
    dst[4] = (tmp[1] * src[1] + tmp[2] * src[2] + tmp[5] * src[3]) - (tmp[0] * src[1] + tmp[3] * src[2] + tmp[4] * src[3]);
    dst[5] = (tmp[0] * src[0] + tmp[7] * src[2] + tmp[8] * src[3]) - (tmp[1] * src[0] + tmp[6] * src[2] + tmp[9] * src[3]);
    dst[6] = (tmp[3] * src[0] + tmp[6] * src[1] + tmp[11] * src[3]) - (tmp[2] * src[0] + tmp[7] * src[1] + tmp[10] * src[3]);
    dst[7] = (tmp[4] * src[0] + tmp[9] * src[1] + tmp[10] * src[2]) - (tmp[5] * src[0] + tmp[8] * src[1] + tmp[11] * src[2]);
    // The scratch array is reused here for products of the first two rows of src. The first eight
    // cofactors must be finished by now, because they read the old products.
    tmp[0] = src[2] * src[7];
    tmp[1] = src[3] * src[6];
    tmp[2] = src[1] * src[7];
    tmp[3] = src[3] * src[5];
    tmp[4] = src[1] * src[6];
    tmp[5] = src[2] * src[5];
    tmp[6] = src[0] * src[7];
    tmp[7] = src[3] * src[4];
    tmp[8] = src[0] * src[6];
    tmp[9] = src[2] * src[4];
    tmp[10] = src[0] * src[5];
    tmp[11] = src[1] * src[4];
    dst[8] = (tmp[0] * src[13] + tmp[3] * src[14] + tmp[4] * src[15]) - (tmp[1] * src[13] + tmp[2] * src[14] + tmp[5] * src[15]);
    dst[9] = (tmp[1] * src[12] + tmp[6] * src[14] + tmp[9] * src[15]) - (tmp[0] * src[12] + tmp[7] * src[14] + tmp[8] * src[15]);
    dst[10] = (tmp[2] * src[12] + tmp[7] * src[13] + tmp[10] * src[15]) - (tmp[3] * src[12] + tmp[6] * src[13] + tmp[11] * src[15]);
    dst[11] = (tmp[5] * src[12] + tmp[8] * src[13] + tmp[11] * src[14]) - (tmp[4] * src[12] + tmp[9] * src[13] + tmp[10] * src[14]);
    dst[12] = (tmp[2] * src[10] + tmp[5] * src[11] + tmp[1] * src[9]) - (tmp[4] * src[11] + tmp[0] * src[9] + tmp[3] * src[10]);
    dst[13] = (tmp[8] * src[11] + tmp[0] * src[8] + tmp[7] * src[10]) - (tmp[6] * src[10] + tmp[9] * src[11] + tmp[1] * src[8]);
    dst[14] = (tmp[6] * src[9] + tmp[11] * src[11] + tmp[3] * src[8]) - (tmp[10] * src[11] + tmp[2] * src[8] + tmp[7] * src[9]);
    dst[15] = (tmp[10] * src[10] + tmp[4] * src[8] + tmp[9] * src[9]) - (tmp[8] * src[9] + tmp[11] * src[10] + tmp[5] * src[8]);
    // Expands along src[0] to src[3], the first column of mat. As src is transposed, dst already
    // has the layout of the inverse and needs no further transpose.
    const float det = src[0] * dst[0] + src[1] * dst[1] + src[2] * dst[2] + src[3] * dst[3];
    const float inv = 1.0f / det;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] = dst[i * 4 + j] * inv;
}

// Treats p as having w = 1 and ignores p.w. The fourth column's result goes to out.w without a
// perspective divide; it is 1 when that column is (0, 0, 0, 1).
void Matrix4TransformPoint(Vector3& out, const Matrix4& mat, const Vector3& p) {
    const auto& m = mat.m;
    const float x = p.x, y = p.y, z = p.z;
    out = Vector3(x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0], x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1],
                  x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2], x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3]);
}

void Matrix4TransformPointCopy(Vector3& out, const Matrix4& m, const Vector3& p) {
    const Vector3 in = p;
    Vector3 result;
    Matrix4TransformPoint(result, m, in);
    out = result;
}

// For directions: row 3 is left out, so translation has no effect. The length changes if m scales,
// and v.w is ignored.
void Matrix4TransformVector(Vector3& out, const Matrix4& mat, const Vector3& v) {
    const auto& m = mat.m;
    const float x = v.x, y = v.y, z = v.z;
    out = Vector3(x * m[0][0] + y * m[1][0] + z * m[2][0], x * m[0][1] + y * m[1][1] + z * m[2][1],
                  x * m[0][2] + y * m[1][2] + z * m[2][2], x * m[0][3] + y * m[1][3] + z * m[2][3]);
}

void Matrix4TransformVectorCopy(Vector3& out, const Matrix4& m, const Vector3& v) {
    const Vector3 in = v;
    Vector3 result;
    Matrix4TransformVector(result, m, in);
    out = result;
}

// Here w takes part: 1 applies the translation, 0 leaves it out. The input is read into locals
// first, so out may be v.
void Matrix4TransformVector4(Vector4& out, const Matrix4& mat, const Vector4& v) {
    const auto& m = mat.m;
    const float x = v.x, y = v.y, z = v.z, w = v.w;
    out = Vector4(x * m[0][0] + y * m[1][0] + z * m[2][0] + w * m[3][0], x * m[0][1] + y * m[1][1] + z * m[2][1] + w * m[3][1],
                  x * m[0][2] + y * m[1][2] + z * m[2][2] + w * m[3][2], x * m[0][3] + y * m[1][3] + z * m[2][3] + w * m[3][3]);
}

void Matrix4MakeScale(Matrix4& m, const Vector3& v) {
    // Clears what m held before, translation included. Elements off the three diagonal entries set
    // below keep the values of a value-initialized Matrix4.
    m = Matrix4{};
    m.m[0][0] = v.x;
    m.m[1][1] = v.y;
    m.m[2][2] = v.z;
}

}  // namespace qel
