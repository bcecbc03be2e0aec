#include "core/math/vector.h"

#include <cfloat>
#include <cmath>

#include "core/math/scalar.h"

namespace qel {
namespace {

// x*x + (y*y + z*z), the summation order every normalisation uses.
float SquaredLength3(const Vector3& v) { return v.x * v.x + (v.y * v.y + v.z * v.z); }

bool IsUsableSquaredLength(float sq) { return !std::isnan(sq) && std::isfinite(sq) && sq > FLT_MIN; }

// A length that 1/sqrt turns into a finite factor; anything else would spread NaN.
bool CanInvert(float sq) { return sq > 0.0f && std::isfinite(sq); }

float InverseSqrt(float sq) {
    const float length = std::sqrt(sq);
    return 1.0f / length;
}

float RoundedAtan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }

}  // namespace

void Vector3Set(Vector3& v, float x, float y, float z) { v = Vector3(x, y, z); }

void Vector3CopyXYZ(Vector3& dst, const Vector3& src) {
    dst.x = src.x;
    dst.y = src.y;
    dst.z = src.z;
}

void Vector3ZeroW(Vector3& out, const Vector3& v) { out = Vector3(v.x, v.y, v.z, 0.0f); }

void Vector3AddInPlace(Vector3& v, const Vector3& a) { v = v + a; }

void Vector3Scale(Vector3& v, float s) { v = v * s; }

void Vector3MulFloat(Vector3& out, const Vector3& v, float s) { out = v * s; }

void FloatMulVector3(Vector3& out, float s, const Vector3& v) { out = v * s; }

void Vector3Negate(Vector3& out, const Vector3& v) { out = v * -1.0f; }

void Vector3Abs(Vector3& out, const Vector3& v) { out = Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), 0.0f); }

float Vector3Length(const Vector3& v) { return std::sqrt(SquaredLength3(v)); }

float Vector3LengthXY(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

float Vector4Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w); }

float Vector3Distance(const Vector3& a, const Vector3& b) { return Vector3Length(a - b); }

bool Vector3Equal(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

namespace {
bool NearZero(float f) { return f > -kVectorZeroEpsilon && f < kVectorZeroEpsilon; }
}  // namespace

bool Vector3IsZero(const Vector3& v) { return NearZero(v.x) && NearZero(v.y) && NearZero(v.z); }

bool Vector3IsZeroXY(const Vector3& v) { return NearZero(v.x) && NearZero(v.y); }

bool Vector4IsZero(const Vector4& v) { return NearZero(v.x) && NearZero(v.y) && NearZero(v.z) && NearZero(v.w); }

bool Vector3CanNormalize(const Vector3& v) { return IsUsableSquaredLength(SquaredLength3(v)); }

bool Vector4IsFiniteNonZero(const Vector4& v) {
    return IsUsableSquaredLength(v.x * v.x + (v.y * v.y + (v.z * v.z + v.w * v.w)));
}

bool Vector3IsNonZeroXY(const Vector3& v) { return IsUsableSquaredLength(v.x * v.x + v.y * v.y); }

void Vector3Normalize(Vector3& v) {
    const float sq = SquaredLength3(v);
    if (!CanInvert(sq)) {
        v = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    v = v * InverseSqrt(sq);
}

void Vector3GetNormalized(const Vector3& v, Vector3& out) {
    out = v;
    Vector3Normalize(out);
}

void Vector3SafeNormalize(Vector3& v) {
    if (Vector3CanNormalize(v))
        Vector3Normalize(v);
    else
        v = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
}

void Vector3NormalizeXY(Vector3& v) {
    const float sq = v.x * v.x + v.y * v.y;
    if (!CanInvert(sq)) {
        v = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    v = v * InverseSqrt(sq);
}

Vector3& Vector3NormalizeXYCopy(const Vector3& v, Vector3& out) {
    out = v;
    Vector3NormalizeXY(out);
    return out;
}

void Vector3RotateAboutZ(Vector3& out, const Vector3& v, float angle) {
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const Vector3 in = v;
    out = Vector3(in.x * c - in.y * s, in.y * c + in.x * s, in.z, in.w);
}

void Vector3FromHeading(Vector3& out, float heading) {
    out.x = static_cast<float>(std::sin(static_cast<double>(heading)));
    out.y = -static_cast<float>(std::cos(static_cast<double>(heading)));
    out.z = 0.0f;
}

float Vector3YawFromTo(const Vector3& a, const Vector3& b) {
    const float angle = RoundedAtan2(a.y - b.y, a.x - b.x);
    return AngleWrapTwoPi(static_cast<float>(angle - kHalfPi));
}

float Vector3ToYaw(const Vector3& v) {
    const float angle = RoundedAtan2(-v.y, -v.x);
    return AngleWrapTwoPi(static_cast<float>(angle - kHalfPi));
}

float Vector3PitchAngle(const Vector3& v) {
    const float ground = Vector3LengthXY(v);
    return AngleWrapTwoPi(-RoundedAtan2(v.z, ground));
}

float Vector3PitchAngleBetween(const Vector3& a, const Vector3& b) { return Vector3PitchAngle(b - a); }

Vector3& Vector3PitchYaw(const Vector3& from, const Vector3& to, Vector3& out) {
    out.x = Vector3PitchAngleBetween(from, to);
    out.y = 0.0f;
    out.z = Vector3YawFromTo(from, to);
    return out;
}

Vector3& Vector3ToEulerYawPitch(const Vector3& direction, Vector3& out) {
    return Vector3PitchYaw(direction, Vector3(0.0f, 0.0f, 0.0f), out);
}

bool Vector3IsTiltedFromUp(const Vector3& v, float angle, bool isSigned) {
    const float z = isSigned ? v.z : std::fabs(v.z);
    return static_cast<float>(std::cos(static_cast<double>(angle))) >= z;
}

void TriangleNormal(const Vector3 tri[3], Vector3& out) {
    Vector3 n;
    Vector3Cross(n, tri[1] - tri[0], tri[2] - tri[0]);
    Vector3Normalize(n);
    out = n;
}

}  // namespace qel
