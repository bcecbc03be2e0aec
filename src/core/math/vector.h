// Vector types and the vector arithmetic every subsystem shares.
// World: right-handed, Z up; a heading h faces (sin h, -cos h, 0). All maths is
// single precision; square roots and trigonometry are rounded to float before
// they are used further, so results match across compilers (no fast-math, no
// multiply-add contraction).
#pragma once
#include <cstdint>

namespace qel {

// Four lanes so that x, y, z and w are processed together. Setters that take
// three values write w = 0; each function states whether it touches w.
struct alignas(16) Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(0.0f) {}
    constexpr Vector3(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

// The same layout where w is meaningful (colours, homogeneous points).
struct alignas(16) Vector4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr explicit Vector4(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}
    constexpr explicit operator Vector3() const { return Vector3(x, y, z, w); }
};

struct Vector2 {
    float x = 0.0f, y = 0.0f;
};

static_assert(sizeof(Vector3) == 16 && alignof(Vector3) == 16);
static_assert(sizeof(Vector4) == 16 && alignof(Vector4) == 16);
static_assert(sizeof(Vector2) == 8);

// World directions: up, and the two ground-plane constants.
inline constexpr Vector3 kWorldUp{0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr Vector3 kWorldAxisX{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector3 kWorldForward{0.0f, -1.0f, 0.0f, 0.0f};

// Threshold of the IsZero tests: 2^-14.
inline constexpr float kVectorZeroEpsilon = 6.103515625e-05f;

void Vector3Set(Vector3& v, float x, float y, float z);
void Vector3CopyXYZ(Vector3& dst, const Vector3& src);        // dst.w untouched
void Vector3ZeroW(Vector3& out, const Vector3& v);
void Vector3AddInPlace(Vector3& v, const Vector3& a);         // four lanes
void Vector3Scale(Vector3& v, float s);                       // four lanes
void Vector3MulFloat(Vector3& out, const Vector3& v, float s);
void FloatMulVector3(Vector3& out, float s, const Vector3& v);
void Vector3Negate(Vector3& out, const Vector3& v);           // four lanes
void Vector3Abs(Vector3& out, const Vector3& v);              // w = 0
inline float Vector3Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Vector3DotXY(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y; }
inline float Vector3LengthSqXY(const Vector3& v) { return v.x * v.x + v.y * v.y; }
// Summed as x*x + (y*y + z*z), the order every normalisation uses.
inline float Vector3LengthSquared(const Vector3& v) { return v.x * v.x + (v.y * v.y + v.z * v.z); }
float Vector3Length(const Vector3& v);
float Vector3LengthXY(const Vector3& v);
// The length over all four lanes (w included).
float Vector4Length(const Vector3& v);
float Vector3Distance(const Vector3& a, const Vector3& b);
// a x b with out.w = 0; out may alias either input.
inline void Vector3Cross(Vector3& out, const Vector3& a, const Vector3& b) {
    const float x = a.y * b.z - a.z * b.y;
    const float y = a.z * b.x - a.x * b.z;
    const float z = a.x * b.y - a.y * b.x;
    out = Vector3(x, y, z, 0.0f);
}
bool Vector3Equal(const Vector3& a, const Vector3& b);        // exact on x, y, z
inline bool Vector3Differs(const Vector3& a, const Vector3& b) { return !Vector3Equal(a, b); }   // w ignored

// Strictly inside (-2^-14, 2^-14) on every tested lane.
bool Vector3IsZero(const Vector3& v);
bool Vector3IsZeroXY(const Vector3& v);
// Copies the four 32-bit words as they are (a NaN's payload included).
inline Vector4& Vector4Copy(Vector4& out, const Vector4& in) {
    __builtin_memcpy(&out, &in, sizeof(Vector4));
    return out;
}
bool Vector4IsZero(const Vector4& v);
// Squared length is a finite number above the smallest normal float.
bool Vector3CanNormalize(const Vector3& v);
bool Vector4IsFiniteNonZero(const Vector4& v);
// x*x + y*y passes the same test.
bool Vector3IsNonZeroXY(const Vector3& v);

// Scales all four lanes by 1 / |xyz|. A vector whose length cannot be inverted
// (zero, infinite or NaN components) becomes (0, 0, 0, 0) rather than NaN.
void Vector3Normalize(Vector3& v);
void Vector3GetNormalized(const Vector3& v, Vector3& out);
// Zero unless Vector3CanNormalize holds (also for tiny, denormal lengths).
void Vector3SafeNormalize(Vector3& v);
// Scales all four lanes (z and w too) by 1 / |xy|; zero on the same failures.
void Vector3NormalizeXY(Vector3& v);
Vector3& Vector3NormalizeXYCopy(const Vector3& v, Vector3& out);

void Vector3RotateAboutZ(Vector3& out, const Vector3& v, float angle);  // z, w copied
void Vector3FromHeading(Vector3& out, float heading);                   // out.w untouched
// Heading of the direction from a to b, in [0, 2*pi).
float Vector3YawFromTo(const Vector3& a, const Vector3& b);
// Heading of a direction, in [0, 2*pi); the inverse of Vector3FromHeading.
float Vector3ToYaw(const Vector3& v);
// -atan2(z, |xy|) wrapped into [0, 2*pi): upward vectors give values just below 2*pi.
float Vector3PitchAngle(const Vector3& v);
float Vector3PitchAngleBetween(const Vector3& a, const Vector3& b);
// out = (pitch angle between them, 0, heading from `from` to `to`).
Vector3& Vector3PitchYaw(const Vector3& from, const Vector3& to, Vector3& out);
// Euler angles of a direction seen from the origin: x its pitch, y 0, z its
// yaw (Vector3PitchAngleBetween and Vector3YawFromTo against the origin).
Vector3& Vector3ToEulerYawPitch(const Vector3& direction, Vector3& out);
// Tilt of a direction against world up: true when cos(angle) >= v.z (|v.z| when
// unsigned), so a unit vector at least `angle` from up (from up and down alike
// when unsigned) passes.
bool Vector3IsTiltedFromUp(const Vector3& v, float angle, bool isSigned);
// Unit normal of three consecutive points: (p1 - p0) x (p2 - p0), normalised.
void TriangleNormal(const Vector3 tri[3], Vector3& out);

inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
// The same on x, y and z only, with w = 0.
inline Vector3 Vector3SumXYZ(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
inline Vector3 Vector3DiffXYZ(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
inline Vector3 Vector3ScaledXYZ(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s, 0.0f}; }

// Lane 0, 1 or 2 (x, y, z) by index; any other index reads and writes z.
inline float Vector3Component(const Vector3& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
inline void Vector3SetComponent(Vector3& v, int32_t axis, float value) {
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

}  // namespace qel
