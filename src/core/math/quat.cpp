#include "core/math/quat.h"

#include <cmath>

#include "core/math/matrix.h"
#include "core/math/scalar.h"

namespace qel {
namespace {
float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
}  // namespace

void QuatMultiply(Quat& out, const Quat& a, const Quat& b) {
    const float x = a.x * b.w + a.w * b.x + a.y * b.z - a.z * b.y;
    const float y = a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z;
    const float z = a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x;
    const float w = a.w * b.w - (a.y * b.y + a.x * b.x + a.z * b.z);
    out = Quat(x, y, z, w);
}

void QuatMultiplyCopy(Quat& out, const Quat& a, const Quat& b) {
    Quat temp;
    QuatMultiply(temp, a, b);
    out = temp;
}

void QuatConjugate(Quat& out, const Quat& q) { out = Quat(-q.x, -q.y, -q.z, q.w); }

void QuatInverse(Quat& out, const Quat& q) {
    const float inv = 1.0f / (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    out = Quat(-q.x * inv, -q.y * inv, -q.z * inv, q.w * inv);
}

void QuatNormalize(Quat& q) {
    const float sq = q.x * q.x + (q.y * q.y + (q.z * q.z + q.w * q.w));
    if (!(sq > 0.0f) || !std::isfinite(sq)) {
        q = kQuatIdentity;
        return;
    }
    const float inv = 1.0f / std::sqrt(sq);
    q = Quat(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
}

void QuatToWXYZ(Vector4& out, const Quat& q) { out = Vector4(q.w, q.x, q.y, q.z); }

void QuatFromAxisAngle(Quat& q, const Vector3& axis, float angle) {
    Vector3 unit = axis;
    Vector3Normalize(unit);
    const float half = angle * 0.5f;
    const float s = Sin(half);
    q = Quat(unit.x * s, unit.y * s, unit.z * s, Cos(half));
}

void QuatFromEuler(Quat& q, const Vector3& angles) {
    const float hx = 0.5f * angles.x, hy = 0.5f * angles.y, hz = 0.5f * angles.z;
    const float cX = Cos(hx), sX = Sin(hx);
    const float cY = Cos(hy), sY = Sin(hy);
    const float cZ = Cos(hz), sZ = Sin(hz);
    const float w = sX * (sZ * sY) + cX * (cY * cZ);
    const float x = sX * (cY * cZ) - cX * (sZ * sY);
    const float y = sZ * (cY * sX) + cZ * (cX * sY);
    const float z = sZ * (cX * cY) - cZ * (sX * sY);
    q = Quat(x, y, z, w);
}

void QuatFromMatrix4(Quat& q, const Matrix4& mat) {
    const auto& m = mat.m;
    const float tr = m[0][0] + m[1][1] + m[2][2];
    if (tr > 0.0f) {
        q = Quat(m[1][2] - m[2][1], m[2][0] - m[0][2], m[0][1] - m[1][0], tr + 1.0f);
    } else {
        int index = 0;
        if (m[0][0] < m[1][1]) index = 1;
        if (m[2][2] > FloatMax(m[0][0], m[1][1])) index = 2;
        switch (index) {
        case 0:
            q = Quat(1.0f + m[0][0] - m[1][1] - m[2][2], m[1][0] + m[0][1], m[2][0] + m[0][2], m[1][2] - m[2][1]);
            break;
        case 1:
            q = Quat(m[1][0] + m[0][1], 1.0f - m[0][0] + m[1][1] - m[2][2], m[2][1] + m[1][2], m[2][0] - m[0][2]);
            break;
        default:
            q = Quat(m[2][0] + m[0][2], m[2][1] + m[1][2], 1.0f - m[0][0] - m[1][1] + m[2][2], m[0][1] - m[1][0]);
            break;
        }
    }
    QuatNormalize(q);
}

void QuatFromTwoVectors(Quat& q, const Vector3& aIn, const Vector3& bIn) {
    if (!(Vector3LengthSquared(aIn) > 0.0f) || !(Vector3LengthSquared(bIn) > 0.0f)) {
        q = kQuatIdentity;
        return;
    }
    Vector3 a = aIn, b = bIn;
    Vector3Normalize(a);
    Vector3Normalize(b);
    const Vector3 h = (a + b) * 0.5f;
    Vector3 axis;
    Vector3Cross(axis, a, h);
    Vector4 r(axis.x, axis.y, axis.z, Vector3Dot(a, h));
    if (Vector4IsZero(r)) {
        // Opposite directions: a half turn about an axis perpendicular to a.
        if (a.z != 0.0f && std::fabs(a.z) > 0.5f)
            r = Vector4(a.z, 0.0f, -a.x, 0.0f);
        else if (a.z != 0.0f)
            r = Vector4(a.y, -a.x, 0.0f, 0.0f);
        else
            r = Vector4(0.0f, 0.0f, static_cast<float>(std::sin(kHalfPi)), 0.0f);
    }
    q = Quat(r.x, r.y, r.z, r.w);
    QuatNormalize(q);
}

void QuatSlerp(Quat& out, const Quat& a, const Quat& bIn, float t) {
    float c = a.x * bIn.x + a.y * bIn.y + a.z * bIn.z + a.w * bIn.w;
    Quat b = bIn;
    if (c < 0.0f) {
        c = -c;
        b = Quat(-b.x, -b.y, -b.z, -b.w);
    }
    if (c == 1.0f) {
        out = b;
        return;
    }
    float w0, w1;
    if (c < 0.99999f) {
        const float theta = SafeAcos(c);
        const float s = Sin(theta);
        w0 = Sin((1.0f - t) * theta) / s;
        w1 = Sin(t * theta) / s;
    } else {
        w0 = 1.0f - t;
        w1 = t;
    }
    Quat r(w0 * a.x + w1 * b.x, w0 * a.y + w1 * b.y, w0 * a.z + w1 * b.z, w0 * a.w + w1 * b.w);
    QuatNormalize(r);
    out = r;
}

void QuatRotateVector(const Quat& q, Vector3& out, const Vector3& v) {
    const Quat p(v.x, v.y, v.z, 0.0f);
    Quat conj;
    QuatConjugate(conj, q);
    Quat t;
    QuatMultiply(t, q, p);
    QuatMultiply(t, t, conj);
    out = Vector3(t.x, t.y, t.z, t.w);
}

void QuatFromRotationVector(Quat& q, const Vector3& v) {
    const float angle = Vector3Length(v);
    if (!(angle > 1e-8f)) {
        q = kQuatIdentity;
        return;
    }
    const float s = std::sin(angle * 0.5f) / angle;
    q = Quat(v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f));
}

void QuatToRotationVector(Vector3& v, const Quat& in) {
    Quat q = in;
    if (q.w < 0.0f) q = Quat(-q.x, -q.y, -q.z, -q.w);
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (!(s > 1e-8f)) {
        v = Vector3();
        return;
    }
    const float angle = 2.0f * std::atan2(s, q.w);
    const float k = angle / s;
    v = Vector3(q.x * k, q.y * k, q.z * k);
}

}  // namespace qel
