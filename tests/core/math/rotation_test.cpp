/*
 * Checks quaternions, matrices and Euler angles against one another: a rotation is built in one
 * form, converted to another and mostly compared as a matrix, because q and -q, or two different
 * angle triples, can describe the same rotation. Row m[3] of a matrix holds the translation, and a
 * product of a and b applies b first; the expectations depend on both conventions. Random engines
 * have fixed seeds. A tolerance of 0 marks results that must agree exactly, while the others allow
 * for float rounding.
 */
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace qel;

namespace {
// As a float this lies slightly above pi/2, so its cosine is about -4e-8 and not zero.
// Quarter-turn results therefore need a small tolerance.
const float kHalfPiF = 1.5707964f;

// Compares component by component, so q and -q count as different. Use it where the sign is
// determined, and compare matrices elsewhere.
void ExpectQuatNear(const Quat& a, const Quat& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, float tol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element " << r << c;
}

// Looks at the upper 3x3 part alone; translation and the fourth elements may differ.
void ExpectRotationNear(const Matrix4& a, const Matrix4& b, float tol) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element " << r << c;
}

// Four independent normal draws, once normalised, are spread evenly over the unit sphere in four
// dimensions, so no kind of rotation is favoured. The separate assignments fix the order of the
// draws.
Quat RandomUnitQuat(std::mt19937& rng) {
    std::normal_distribution<float> n;
    Quat q;
    q.x = n(rng);
    q.y = n(rng);
    q.z = n(rng);
    q.w = n(rng);
    QuatNormalize(q);
    return q;
}

// limitY bounds the middle angle. Tests that take angles back out of a matrix pass 1.5, which
// stays short of the gimbal lock at pi/2; tests that merely build rotations can pass the full 3.1.
Vector3 RandomAngles(std::mt19937& rng, float limitY) {
    std::uniform_real_distribution<float> a(-3.1f, 3.1f), y(-limitY, limitY);
    const float x = a(rng);   // drawn in a fixed order on every compiler
    const float middle = y(rng);
    return Vector3(x, middle, a(rng));
}
}  // namespace

TEST(Quat, IdentityIsNeutralForTheProduct) {
    const Quat q(0.1f, -0.3f, 0.5f, 0.8f);
    Quat r;
    QuatMultiply(r, q, kQuatIdentity);
    ExpectQuatNear(r, q, 0);
    QuatMultiply(r, kQuatIdentity, q);
    ExpectQuatNear(r, q, 0);
    Quat alias = q;
    // Output and both inputs are the same object here, so the product has to be complete before
    // anything is written back. The separate-output variant must give identical numbers.
    QuatMultiply(alias, alias, alias);
    QuatMultiplyCopy(r, q, q);
    ExpectQuatNear(alias, r, 0);
}

TEST(Quat, RotateVectorEqualsTheMatrixOfTheQuaternion) {
    std::mt19937 rng(7);
    for (int k = 0; k < 200; ++k) {
        const Quat q = RandomUnitQuat(rng);
        // The w of 9 is deliberate: it must not leak into the rotated vector, whose w is expected
        // to be 0 below.
        const Vector3 v(static_cast<float>(k % 7) - 3, 2.5f, -1.0f, 9.0f);
        Vector3 byQuat, byMatrix;
        QuatRotateVector(q, byQuat, v);
        Matrix4 m;
        Matrix4FromQuat(m, q);
        Matrix4TransformVector(byMatrix, m, v);
        EXPECT_NEAR(byQuat.x, byMatrix.x, 2e-5);
        EXPECT_NEAR(byQuat.y, byMatrix.y, 2e-5);
        EXPECT_NEAR(byQuat.z, byMatrix.z, 2e-5);
        EXPECT_NEAR(byQuat.w, 0.0f, 2e-5);
    }
}

TEST(Quat, ProductComposesLikeTheMatrices) {
    std::mt19937 rng(11);
    for (int k = 0; k < 50; ++k) {
        const Quat a = RandomUnitQuat(rng), b = RandomUnitQuat(rng);
        Quat ab;
        QuatMultiply(ab, a, b);
        Matrix4 ma, mb, mab, product;
        Matrix4FromQuat(ma, a);
        Matrix4FromQuat(mb, b);
        Matrix4FromQuat(mab, ab);
        Matrix4Multiply(product, ma, mb);   // transform by b, then by a
        ExpectRotationNear(mab, product, 2e-6);
    }
}

// Pins the turning direction: a positive angle about +Z takes +X to +Y. Comparing a quaternion
// with its matrix would not notice if both turned the other way.
TEST(Quat, AxisAngleQuarterTurnAboutZ) {
    Quat q;
    QuatFromAxisAngle(q, Vector3(0, 0, 5), kHalfPiF);   // axis normalised on a copy
    Vector3 v;
    QuatRotateVector(q, v, Vector3(1, 0, 0));
    EXPECT_NEAR(v.x, 0, 1e-7);
    EXPECT_NEAR(v.y, 1, 1e-7);
    EXPECT_NEAR(v.z, 0, 1e-7);
}

TEST(Quat, ConjugateInverseAndNormalize) {
    // The squared length is 1 + 4 + 9 + 16 = 30, so the inverse has to divide the conjugate by 30;
    // the conjugate alone would fail the product check.
    const Quat q(1, 2, 3, 4);
    Quat inv, r;
    QuatInverse(inv, q);
    QuatMultiply(r, q, inv);
    ExpectQuatNear(r, kQuatIdentity, 1e-6);
    Quat zeroInverse;
    // Zero input is treated differently by the two functions: the inverse comes out non-finite,
    // while QuatNormalize below yields the identity.
    QuatInverse(zeroInverse, Quat(0, 0, 0, 0));
    EXPECT_FALSE(std::isfinite(zeroInverse.w));

    Quat n = q;
    QuatNormalize(n);
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z + n.w * n.w, 1.0f, 1e-6);
    Quat zero(0, 0, 0, 0);
    QuatNormalize(zero);
    ExpectQuatNear(zero, kQuatIdentity, 0);

    // The scalar part moves to the front: x receives q.w = 4 and w receives q.z = 3.
    Vector4 wxyz;
    QuatToWXYZ(wxyz, q);
    EXPECT_EQ(wxyz.x, 4);
    EXPECT_EQ(wxyz.w, 3);
    QuatConjugate(r, q);
    ExpectQuatNear(r, Quat(-1, -2, -3, 4), 0);
}

// Opposite vectors have a zero cross product, so the half-turn axis has to be chosen by a fallback
// that depends on a.z. The table fixes both the chosen axis and its sign; a change in either shows
// up here even if the result still turns a onto b.
TEST(Quat, FromTwoVectors) {
    struct Case { Vector3 a, b; Quat expected; } cases[] = {
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1, 0}},    // opposite, a.z == 0: half turn about Z
        {{0, 0, 1}, {0, 0, -1}, {1, 0, 0, 0}},    // opposite, |a.z| > 0.5: axis (a.z, 0, -a.x)
        {{0.8f, 0.6f, 0.3f}, {-0.8f, -0.6f, -0.3f}, {0.6f, -0.8f, 0, 0}},  // |a.z| <= 0.5: (a.y, -a.x, 0)
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 0, 1}},     // zero input: identity
        {{1, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}},
        {{2, 0, 0}, {2, 0, 0}, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        Quat q;
        QuatFromTwoVectors(q, c.a, c.b);
        Vector3 lenA = c.a;
        Vector3Normalize(lenA);
        // The third case's a is not unit: compare with the normalised axis.
        Quat e = c.expected;
        QuatNormalize(e);
        ExpectQuatNear(q, e, 1e-6);
    }
    std::mt19937 rng(3);
    std::normal_distribution<float> n;
    // The vectors have arbitrary lengths, and a rotation keeps the length of a, so both sides are
    // normalised before comparing. The property holds for any draw, so the unspecified evaluation
    // order of the constructor arguments does not matter.
    for (int k = 0; k < 100; ++k) {
        Vector3 a(n(rng), n(rng), n(rng)), b(n(rng), n(rng), n(rng));
        Quat q;
        QuatFromTwoVectors(q, a, b);
        Vector3 turned;
        QuatRotateVector(q, turned, a);
        Vector3Normalize(turned);
        Vector3Normalize(b);
        EXPECT_NEAR(turned.x, b.x, 1e-5);
        EXPECT_NEAR(turned.y, b.y, 1e-5);
        EXPECT_NEAR(turned.z, b.z, 1e-5);
    }
}

TEST(Quat, FromMatrix) {
    Quat q;
    QuatFromMatrix4(q, kMatrix4Identity);
    ExpectQuatNear(q, kQuatIdentity, 0);
    // Relies on a default-constructed Matrix4 being the identity, since just two elements are
    // changed. The rotation trace is 1 - 1 - 1 = -1, which makes w zero, so the value cannot be
    // recovered by dividing by w. Either sign of x is correct, hence the fabs.
    Matrix4 halfTurnX;
    halfTurnX.m[1][1] = -1;
    halfTurnX.m[2][2] = -1;
    QuatFromMatrix4(q, halfTurnX);
    EXPECT_NEAR(std::fabs(q.x), 1.0f, 1e-7);
    EXPECT_NEAR(q.w, 0.0f, 1e-7);
    // Every branch of the trace method round-trips through the matrix.
    std::mt19937 rng(5);
    // The quaternion may come back negated, so the matrices are compared and not the quaternions.
    for (int k = 0; k < 300; ++k) {
        const Quat original = RandomUnitQuat(rng);
        Matrix4 m, back;
        Matrix4FromQuat(m, original);
        QuatFromMatrix4(q, m);
        Matrix4FromQuat(back, q);
        ExpectRotationNear(back, m, 3e-6);
    }
}

TEST(Quat, SlerpEndsIdentityAndShortArc) {
    const Quat a(0, 0, 0, 1);
    Quat b;
    QuatFromAxisAngle(b, Vector3(0, 0, 1), 1.0f);
    Quat out;
    QuatSlerp(out, b, b, 0.3f);
    ExpectQuatNear(out, b, 0);
    const Quat negA(-0.0f, -0.0f, -0.0f, -1.0f);
    QuatSlerp(out, a, negA, 0.7f);   // b is flipped first; the dot product becomes exactly 1
    ExpectQuatNear(out, a, 0);
    QuatSlerp(out, a, b, 0.0f);
    ExpectQuatNear(out, a, 1e-7);
    QuatSlerp(out, a, b, 1.0f);
    ExpectQuatNear(out, b, 1e-6);
    // Interpolation runs at a constant rate: halfway to a turn of 1 radian is a turn of 0.5 radian
    // about the same axis.
    QuatSlerp(out, a, b, 0.5f);
    Quat half;
    QuatFromAxisAngle(half, Vector3(0, 0, 1), 0.5f);
    ExpectQuatNear(out, half, 1e-6);
    // Against the negated end the interpolation still takes the short way.
    const Quat negB(-b.x, -b.y, -b.z, -b.w);
    QuatSlerp(out, a, negB, 0.5f);
    ExpectQuatNear(out, half, 1e-6);
    // Nearly equal ends use the linear weights and stay unit length.
    Quat close;
    // The quaternions are 0.0025 radians apart, half the rotation angle. A plain linear midpoint
    // would have a squared length of cos(0.00125) squared, about 1 - 1.6e-6, so the tolerance of
    // 1e-6 notices a blend that is not brought back to unit length.
    QuatFromAxisAngle(close, Vector3(0, 0, 1), 0.005f);
    QuatSlerp(out, a, close, 0.5f);
    EXPECT_NEAR(out.z, std::sin(0.00125f), 1e-7);
    EXPECT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w, 1.0f, 1e-6);
    // Ends whose dot product rounds to exactly 1 return b as it is.
    QuatFromAxisAngle(close, Vector3(0, 0, 1), 1e-4f);
    QuatSlerp(out, a, close, 0.5f);
    ExpectQuatNear(out, close, 0);
}

TEST(Quat, FromEulerMatchesBuildRotationXYZ) {
    std::mt19937 rng(9);
    for (int k = 0; k < 200; ++k) {
        // The middle angle may cover the full range because no angles are extracted, so gimbal
        // lock plays no part.
        const Vector3 angles = RandomAngles(rng, 3.1f);
        Quat q;
        QuatFromEuler(q, angles);
        Matrix4 fromQuat, built;
        Matrix4FromQuat(fromQuat, q);
        Matrix4BuildRotationXYZ(built, angles);
        ExpectRotationNear(fromQuat, built, 3e-6);
    }
}

TEST(Matrix4, MultiplyByIdentityAndAliasing) {
    // The elements are 1 to 16, all different and with a fourth column unlike that of a rigid
    // transform, so a swapped index or a skipped element changes the result.
    Matrix4 a;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a.m[r][c] = static_cast<float>(r * 4 + c + 1);
    Matrix4 out;
    Matrix4Multiply(out, a, kMatrix4Identity);
    ExpectMatrixNear(out, a, 0);
    Matrix4Multiply(out, kMatrix4Identity, a);
    ExpectMatrixNear(out, a, 0);
    Matrix4 b;
    Matrix4BuildRotationXYZ(b, Vector3(0.3f, 0.2f, 0.1f));
    // Either input may also be the output. Both positions are tried because writing early would
    // corrupt different operands in the two cases.
    Matrix4 expected, aliased = a;
    Matrix4Multiply(expected, a, b);
    Matrix4Multiply(aliased, aliased, b);
    ExpectMatrixNear(aliased, expected, 0);
    aliased = b;
    Matrix4Multiply(aliased, a, aliased);
    ExpectMatrixNear(aliased, expected, 0);
    // The product transforms by b first, then by a.
    Matrix4 t;
    // The origin moves to (1, 0, 0) and then turns to (0, 1, 0). With the order reversed the
    // rotation would leave the origin in place and the result would be (1, 0, 0).
    Matrix4BuildTranslation(t, Vector3(1, 0, 0));
    Matrix4 rz;
    Matrix4BuildRotationXYZ(rz, Vector3(0, 0, kHalfPiF));
    Matrix4Multiply(out, rz, t);   // translate, then rotate
    Vector3 p;
    Matrix4TransformPoint(p, out, Vector3(0, 0, 0));
    EXPECT_NEAR(p.x, 0, 1e-7);
    EXPECT_NEAR(p.y, 1, 1e-7);
}

TEST(Matrix4, Multiply3x3DropsTranslation) {
    Matrix4 a, b;
    Matrix4BuildRotationXYZ(a, Vector3(0.1f, 0.2f, 0.3f));
    Matrix4BuildRotationXYZ(b, Vector3(-0.3f, 0.5f, 0.2f));
    // Nonzero translations make the last row of the full product differ from 0, 0, 0, 1, which the
    // 3x3 product must still return.
    a.m[3][0] = 5;
    b.m[3][1] = 7;
    Matrix4 full, part;
    Matrix4Multiply(full, a, b);
    Matrix4Multiply3x3(part, a, b);
    ExpectRotationNear(part, full, 0);
    EXPECT_EQ(part.m[3][0], 0);
    EXPECT_EQ(part.m[3][1], 0);
    EXPECT_EQ(part.m[3][3], 1);
    Matrix4MultiplyScalar(part, kMatrix4Identity, 3);
    // The scalar multiplies m[3][3] as well, so the result no longer has the 1 there that a rigid
    // transform has.
    EXPECT_EQ(part.m[3][3], 3);
    EXPECT_EQ(part.m[0][1], 0);
}

TEST(Matrix4, Inverses) {
    Matrix4 m;
    Matrix4BuildRotationXYZ(m, Vector3(0, 0, 0.3f));
    Matrix4SetTranslation(m, Vector3(1, 2, 3));
    Matrix4 inv, product;
    Matrix4InvertRigid(inv, m);
    Matrix4Multiply(product, inv, m);
    ExpectMatrixNear(product, kMatrix4Identity, 1e-6);
    Matrix4InvertRigid(m, m);   // works on a copy
    ExpectMatrixNear(m, inv, 0);

    // Powers of two have exact reciprocals in float, which is why this inverse can be compared
    // with tolerance 0.
    Matrix4 scale;
    scale.m[0][0] = 2;
    scale.m[1][1] = 4;
    scale.m[2][2] = 8;
    Matrix4Invert(inv, scale);
    Matrix4 expected;
    expected.m[0][0] = 0.5f;
    expected.m[1][1] = 0.25f;
    expected.m[2][2] = 0.125f;
    ExpectMatrixNear(inv, expected, 0);

    std::mt19937 rng(13);
    std::uniform_real_distribution<float> d(-2, 2);
    for (int k = 0; k < 50; ++k) {
        Matrix4 g;
        for (auto& row : g.m)
            for (float& e : row) e = d(rng);
        // The diagonal ends up between 3 and 7 while the other elements stay within 2.
        for (int i = 0; i < 4; ++i) g.m[i][i] += 5.0f;   // keep it well conditioned
        Matrix4Invert(inv, g);
        Matrix4Multiply(product, g, inv);
        ExpectMatrixNear(product, kMatrix4Identity, 2e-5);
        Matrix4Invert(g, g);   // out may equal the input
        ExpectMatrixNear(g, inv, 0);
    }
    // Clearing one diagonal element of the identity makes the determinant 0. This shows up as
    // non-finite elements, not as an identity or zero matrix.
    Matrix4 singular;
    singular.m[2][2] = 0;
    Matrix4Invert(inv, singular);
    EXPECT_FALSE(std::isfinite(inv.m[0][0]));
}

TEST(Matrix4, TransformsIgnoreW) {
    Matrix4 m;
    Matrix4BuildRotationXYZ(m, Vector3(0.2f, -0.4f, 0.9f));
    Matrix4SetTranslation(m, Vector3(4, 5, 6));
    Vector3 a, b;
    // A point is transformed as if its w were 1, whatever it holds, and the result has w = 1.
    Matrix4TransformPoint(a, m, Vector3(1, 2, 3, 0));
    Matrix4TransformPoint(b, m, Vector3(1, 2, 3, 5));
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.w, 1.0f);
    Vector3 copy;
    Matrix4TransformPointCopy(copy, m, Vector3(1, 2, 3));
    EXPECT_EQ(copy.x, a.x);
    Vector3 p(1, 2, 3);
    Matrix4TransformPoint(p, m, p);   // out may alias p
    EXPECT_EQ(p.x, a.x);
    Vector3 v;
    // A direction ignores both its w of 7 and the translation, so it differs from the transformed
    // point by the translation's x of 4.
    Matrix4TransformVector(v, m, Vector3(1, 2, 3, 7));
    EXPECT_NEAR(v.x, a.x - 4, 1e-5);
    Vector4 h;
    // Here w does count: with w = 2 the translation is added twice, giving a.x plus one more 4,
    // and w is passed through.
    Matrix4TransformVector4(h, m, Vector4(1, 2, 3, 2));
    EXPECT_NEAR(h.x, a.x + 4, 1e-5);
    EXPECT_EQ(h.w, 2.0f);
}

TEST(Matrix4, ConstructionHelpers) {
    Matrix4 m;
    // The axes go to rows 0 to 2 and the position to row 3. The w of 9 on the first axis must not
    // reach the matrix, unlike the setters below, which leave the fourth element of their row
    // alone.
    Matrix4FromAxesAndPosition(m, Vector3(0, 1, 0, 9), Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector3(7, 8, 9));
    EXPECT_EQ(m.m[0][1], 1);
    EXPECT_EQ(m.m[0][3], 0) << "fourth element cleared";
    EXPECT_EQ(m.m[3][2], 9);
    EXPECT_EQ(m.m[3][3], 1);
    m.m[0][3] = 2;
    Matrix4SetAxisX(m, Vector3(1, 0, 0, 5));
    EXPECT_EQ(m.m[0][3], 2) << "fourth element kept";
    m.m[3][3] = 4;
    Matrix4SetTranslation(m, Vector3(1, 1, 1));
    EXPECT_EQ(m.m[3][3], 4);
    Matrix4 t;
    Matrix4CopyTransposed(t, m);
    // The second call transposes in place, so it must not read elements it has already
    // overwritten.
    Matrix4CopyTransposed(t, t);
    ExpectMatrixNear(t, m, 0);
    Matrix4 r, rt, product;
    Matrix4BuildRotationXYZ(r, Vector3(0.4f, 0.1f, -0.2f));
    // The transposed rotation has to drop this translation. Matrix4Multiply3x3 ignores the one
    // left in r, so the product is a full identity.
    r.m[3][0] = 3;
    Matrix4TransposeRotation(rt, r);
    EXPECT_EQ(rt.m[3][0], 0);
    Matrix4Multiply3x3(product, r, rt);
    ExpectMatrixNear(product, kMatrix4Identity, 1e-6);
}

TEST(Matrix4, ElementaryRotationsTurnCounterClockwise) {
    Matrix4 m;
    Matrix4BuildRotationXYZ(m, Vector3(0, 0, 0));
    ExpectMatrixNear(m, kMatrix4Identity, 0);
    struct Case { Vector3 angles, in, out; } cases[] = {
        {{0, 0, kHalfPiF}, {1, 0, 0}, {0, 1, 0}},
        {{kHalfPiF, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, kHalfPiF, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        Matrix4BuildRotationXYZ(m, c.angles);
        Vector3 v;
        Matrix4TransformVector(v, m, c.in);
        EXPECT_NEAR(v.x, c.out.x, 1e-7);
        EXPECT_NEAR(v.y, c.out.y, 1e-7);
        EXPECT_NEAR(v.z, c.out.z, 1e-7);
        Matrix4 axisAngle;
        // The angle triple has one nonzero component, so it also points along the axis. Its length
        // is pi/2, not 1, so this needs the axis to be normalised; as a rotation vector below,
        // that same length is the angle.
        Matrix4FromAxisAngle(axisAngle, Vector3(c.angles.x, c.angles.y, c.angles.z), kHalfPiF);
        ExpectRotationNear(axisAngle, m, 1e-6);
        Matrix4 rotVec;
        Matrix4FromRotationVector(c.angles, rotVec);
        ExpectRotationNear(rotVec, m, 1e-6);
    }
    // Such a short vector must give the exact identity. A computed rotation would leave about 1e-9
    // in two off-diagonal elements and fail with tolerance 0.
    Matrix4FromRotationVector(Vector3(1e-9f, 0, 0), m);
    ExpectMatrixNear(m, kMatrix4Identity, 0);
}

TEST(Euler, XYZRoundTripAndGimbalLock) {
    Matrix4 m;
    Matrix4BuildRotationXYZ(m, Vector3(0.3f, -0.7f, 1.1f));
    // Filled with 9 so that the check on w proves the function writes 0 there.
    Vector3 e(9, 9, 9, 9);
    EulerFromMatrix4XYZ(e, m);
    EXPECT_NEAR(e.x, 0.3f, 1e-6);
    EXPECT_NEAR(e.y, -0.7f, 1e-6);
    EXPECT_NEAR(e.z, 1.1f, 1e-6);
    EXPECT_EQ(e.w, 0.0f);
    std::mt19937 rng(17);
    for (int k = 0; k < 300; ++k) {
        const Vector3 angles = RandomAngles(rng, 1.5f);
        Matrix4BuildRotationXYZ(m, angles);
        EulerFromMatrix4(e, m, kEulerCodeXYZ);
        Matrix4 back;
        Matrix4BuildRotationXYZ(back, e);
        ExpectRotationNear(back, m, 4e-6);
        Quat q;
        QuatFromEuler(q, angles);
        Vector3 fromQuat;
        EulerFromQuat(fromQuat, q);
        // Direct comparison of x is possible because the drawn angles stay within 3.1, short of
        // pi, where rounding could flip the sign of an extracted angle.
        EXPECT_NEAR(fromQuat.x, e.x, 2e-5);
    }
    // Straight up: z folds into x.
    Matrix4BuildRotationXYZ(m, Vector3(0.4f, kHalfPiF, 0.25f));
    EulerFromMatrix4XYZ(e, m);
    EXPECT_EQ(e.z, 0.0f);
    Matrix4 back;
    Matrix4BuildRotationXYZ(back, e);
    ExpectRotationNear(back, m, 2e-6);
}

TEST(Euler, Code21DecomposesZYXAndHandlesGimbalLock) {
    Matrix4 m;
    Matrix4BuildRotationZYX(m, Vector3(0.3f, -0.7f, 1.1f));
    Vector3 e;
    EulerFromMatrix4(e, m, kEulerCodeZYX);
    EXPECT_NEAR(e.x, 0.3f, 1e-6);
    EXPECT_NEAR(e.y, -0.7f, 1e-6);
    EXPECT_NEAR(e.z, 1.1f, 1e-6);
    // EulerFromMatrix4 records the code in w, while the direct call to the order 21 function
    // leaves 0 there.
    EXPECT_EQ(e.w, 21.0f);
    EulerFromMatrix4Order21(e, m);
    EXPECT_EQ(e.w, 0.0f);

    // With the middle angle at a quarter turn, x and z turn about the same line, so just their sum
    // or difference can be recovered: 0.2 + 0.5 = 0.7 or 0.2 - 0.5 = -0.3. z is set to 0 and x
    // carries the combination.
    struct Lock { float y; float x, z; float expectedX; } locks[] = {
        {kHalfPiF, 0.2f, 0.5f, 0.7f},     // x = x + z
        {-kHalfPiF, 0.2f, 0.5f, -0.3f},   // x = x - z
    };
    for (const auto& l : locks) {
        Matrix4BuildRotationZYX(m, Vector3(l.x, l.y, l.z));
        EulerFromMatrix4(e, m, kEulerCodeZYX);
        EXPECT_EQ(e.z, 0.0f);
        EXPECT_NEAR(e.x, l.expectedX, 1e-6);
        Matrix4 back;
        Matrix4BuildRotationZYX(back, e);
        ExpectRotationNear(back, m, 1e-6);
    }
}

TEST(Euler, UnknownCodeWritesOnlyW) {
    Matrix4 m;
    Matrix4BuildRotationXYZ(m, Vector3(0.1f, 0.2f, 0.3f));
    // With a code it does not know, the function leaves x, y and z as the caller set them, so
    // stale angles remain next to the new w.
    Vector3 e(7, 8, 9, 0);
    EulerFromMatrix4(e, m, 3);
    EXPECT_EQ(e.x, 7);
    EXPECT_EQ(e.y, 8);
    EXPECT_EQ(e.z, 9);
    EXPECT_EQ(e.w, 3);
}

TEST(Euler, CanonicalizeKeepsTheRotation) {
    Vector3 angles(0.3f, -0.7f, 1.1f, 5.0f);
    Matrix4 before;
    Matrix4BuildRotationXYZ(before, angles);
    // The call changes the meaning of the triple: it goes in as XYZ angles and comes out as ZYX
    // angles of the same rotation, so it must be built with the other function afterwards. w is
    // kept.
    EulerAnglesCanonicalize(angles);
    EXPECT_EQ(angles.w, 5.0f);
    Matrix4 after;
    Matrix4BuildRotationZYX(after, angles);
    ExpectRotationNear(after, before, 2e-6);
}

TEST(Euler, EveryOrderRoundTripsThroughRotateByOrder) {
    // Indexed by order; values outside 0 to 5 fall back to the code of order 0. Order 0 has code
    // 21, the value of kEulerCodeZYX, yet builds the same matrix as Matrix4BuildRotationXYZ, so a
    // code does not name the matching builder.
    const int32_t expectedCode[6] = {21, 9, 17, 5, 13, 1};
    for (int32_t order = 0; order < 6; ++order) EXPECT_EQ(EulerCodeForOrder(order), expectedCode[order]);
    EXPECT_EQ(EulerCodeForOrder(-1), 21);
    EXPECT_EQ(EulerCodeForOrder(6), 21);

    Matrix4 xyz, built;
    Matrix4RotateByOrder(Vector3(0.3f, -0.7f, 1.1f), 0, 3, built);
    Matrix4BuildRotationXYZ(xyz, Vector3(0.3f, -0.7f, 1.1f));
    ExpectRotationNear(built, xyz, 1e-6);

    std::mt19937 rng(19);
    // Index of the axis applied second in each order, 0 for X to 2 for Z. Order 4 is Z, X, Y, so
    // its entry is 0. That angle decides gimbal lock, so it alone must take the limited draw.
    const int middleAxis[6] = {1, 2, 0, 2, 0, 1};
    const auto lane = [](Vector3& v, int axis) -> float& { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
    // Order 7 is outside 1-5 and behaves as order 0.
    for (int32_t order : {0, 1, 2, 3, 4, 5, 7}) {
        const int32_t row = order > 5 ? 0 : order;
        for (int k = 0; k < 200; ++k) {
            // Middle angles up to 1.5 keep the decomposition well conditioned;
            // exact lock is covered below.
            const Vector3 drawn = RandomAngles(rng, 1.5f);
            // The difference can reach about 6.2, past pi, so extraction may return other angles
            // for the same rotation; the rebuilt matrix is what gets compared.
            Vector3 angles(drawn.x, drawn.z, drawn.x - drawn.z);
            lane(angles, middleAxis[row]) = drawn.y;
            // Zero angles are mixed in on purpose: all three on every fourth pass, and one outer
            // angle when k % 8 is 1. The latter comes after the middle angle is set, and picks a
            // different axis.
            if (k % 4 == 0) angles.x = angles.y = angles.z = 0.0f;
            if (k % 8 == 1) lane(angles, (middleAxis[row] + 1) % 3) = 0.0f;
            Matrix4 m;
            Matrix4RotateByOrder(angles, order, 3, m);
            Vector3 e;
            EulerFromMatrix4ByOrder(m, order, e);
            EXPECT_EQ(e.w, static_cast<float>(expectedCode[row]));
            Matrix4 back;
            Matrix4RotateByOrder(e, order, 3, back);
            ExpectRotationNear(back, m, 3e-6);
        }
        // Exactly locked middle axis: the rotation is still rebuilt.
        for (float sign : {1.0f, -1.0f}) {
            Vector3 angles(0.4f, 0.3f, -0.2f);
            (middleAxis[row] == 0 ? angles.x : middleAxis[row] == 1 ? angles.y : angles.z) = sign * kHalfPiF;
            Matrix4 m;
            Matrix4RotateByOrder(angles, order, 3, m);
            Vector3 e;
            EulerFromMatrix4ByOrder(m, order, e);
            Matrix4 back;
            Matrix4RotateByOrder(e, order, 3, back);
            ExpectRotationNear(back, m, 2e-6);
        }
    }
}

TEST(Euler, RotateByOrderPartAppliesTheLastAxes) {
    Vector3 v(1, 2, 3, 4);
    Matrix4 m;
    Matrix4BuildRotationXYZ(m, Vector3(0.3f, 0.2f, 0.1f));
    // A count of 0 applies no axis and leaves the vector as it is; 3 applies the whole rotation.
    // The reference result has to be computed before the second call, which overwrites v.
    Vector3RotateByOrderPart(m, 4, 0, v);
    EXPECT_EQ(v.x, 1);
    Vector3 full;
    Matrix4TransformVector(full, m, v);
    Vector3RotateByOrderPart(m, 4, 3, v);
    EXPECT_EQ(v.x, full.x);
    // Order 4 is Z, X, Y: count 1 keeps only the Y rotation.
    const Vector3 angles(0.3f, 0.6f, -0.4f);
    // m still holds the previous rotation, so it is reset to give Matrix4RotateByOrder the same
    // identity start that the new matrices have.
    Matrix4SetIdentity(m);
    Matrix4RotateByOrder(angles, 4, 3, m);
    Vector3 offset(1, 0, 0);
    Vector3RotateByOrderPart(m, 4, 1, offset);
    // Turning +X by 0.6 about Y gives (cos 0.6, 0, -sin 0.6). The Z and X angles are nonzero, so
    // applying either of them would show.
    EXPECT_NEAR(offset.x, std::cos(0.6f), 1e-6);
    EXPECT_NEAR(offset.z, -std::sin(0.6f), 1e-6);
    Vector3 two(0, 1, 0);
    Vector3RotateByOrderPart(m, 4, 2, two);
    Matrix4 xy;
    // A count of 2 here builds the X and Y rotations without Z, which is the part the vector
    // function must isolate from the full matrix m.
    Matrix4RotateByOrder(angles, 4, 2, xy);
    Vector3 expected;
    Matrix4TransformVector(expected, xy, Vector3(0, 1, 0));
    EXPECT_NEAR(two.x, expected.x, 1e-6);
    EXPECT_NEAR(two.y, expected.y, 1e-6);
    EXPECT_NEAR(two.z, expected.z, 1e-6);
    // Order 0 is X, Y, Z: count 1 keeps only the Z rotation.
    Matrix4SetIdentity(m);
    Matrix4RotateByOrder(angles, 0, 3, m);
    Vector3 alongX(1, 0, 0);
    Vector3RotateByOrderPart(m, 0, 1, alongX);
    Matrix4 z;
    Matrix4RotateByOrder(angles, 0, 1, z);
    Matrix4TransformVector(expected, z, Vector3(1, 0, 0));
    EXPECT_NEAR(alongX.x, expected.x, 1e-6);
    EXPECT_NEAR(alongX.y, expected.y, 1e-6);
    EXPECT_NEAR(alongX.z, expected.z, 1e-6);
}

// Only the exact identity is the identity: any off element, a NaN or a
// scaled diagonal is not; a negative zero is.
TEST(Matrix4IsIdentity, OnlyTheExactIdentityCounts) {
    Matrix4 m;
    Matrix4SetIdentity(m);
    EXPECT_TRUE(Matrix4IsIdentity(m));
    m.m[3][0] = -0.0f;
    EXPECT_TRUE(Matrix4IsIdentity(m));
    struct Case {
        int r, c;
        float value;
    } cases[] = {{3, 0, 1e-7f}, {0, 0, 2.0f}, {1, 2, NAN}, {3, 3, 0.0f}};
    for (const Case& k : cases) {
        // Resetting on each pass keeps the previous case's altered element from causing the
        // failure this case is meant to cause.
        Matrix4SetIdentity(m);
        // 1e-7 shows that there is no tolerance, and NAN compares unequal to everything, so a
        // check written as "differs from" catches it.
        m.m[k.r][k.c] = k.value;
        EXPECT_FALSE(Matrix4IsIdentity(m)) << k.r << " " << k.c << " " << k.value;
    }
}
