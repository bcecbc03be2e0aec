#include "physics/submerged_volume.h"

#include <cstdint>

namespace qel {

namespace {

// Corner i of a box of half edges h: bit 0 picks +x, bit 1 +y, bit 2 +z.
Vector3 BoxCorner(const Vector3& h, int32_t i) {
    return Vector3((i & 1) != 0 ? h.x : -h.x, (i & 2) != 0 ? h.y : -h.y, (i & 4) != 0 ? h.z : -h.z);
}

// The box surface as twelve triangles of corner indices, two per face, each
// counter-clockwise seen from outside, so that fanning them to a point inside
// gives positive tetrahedra.
constexpr int32_t kBoxTriangles[12][3] = {
    {0, 4, 6}, {0, 6, 2},  // -x
    {1, 3, 7}, {1, 7, 5},  // +x
    {0, 1, 5}, {0, 5, 4},  // -y
    {2, 6, 7}, {2, 7, 3},  // +y
    {0, 2, 3}, {0, 3, 1},  // -z
    {4, 5, 7}, {4, 7, 6},  // +z
};

// The point where the edge from p (distance ep) to q (distance eq) crosses the plane.
Vector3 Crossing(const Vector3& p, const Vector3& q, float ep, float eq) {
    return p + (q - p) * (ep / (ep - eq));
}

}  // namespace

float TetraVolume(Vector3& accumulator, const Vector3& apex, const Vector3& a, const Vector3& b, const Vector3& c) {
    Vector3 normal;
    Vector3Cross(normal, b - apex, c - apex);
    const float v = Vector3Dot(normal, a - apex);
    Vector3AddInPlace(accumulator, (a + b + c + apex) * v);
    return v;
}

float ClippedTriangleVolume(Vector3& accumulator, const Vector3& apex, const Vector3& p0, const Vector3& p1,
                            const Vector3& p2, float e0, float e1, float e2) {
    // e0 and e1 differ in sign, so exactly one of p0, p1 is under water and the
    // edge p0 p1 is always cut. The other crossings are made only where the
    // under-water polygon uses them, so an uncut edge never divides by zero.
    const Vector3 x01 = Crossing(p0, p1, e0, e1);
    const bool p2Under = e2 < 0.0f;
    if (e0 < 0.0f) {
        if (p2Under) {
            // Under: p0, x01, x12, p2.
            const Vector3 x12 = Crossing(p1, p2, e1, e2);
            return TetraVolume(accumulator, apex, x01, x12, p0) + TetraVolume(accumulator, apex, x12, p2, p0);
        }
        // Under: p0, x01, x02.
        const Vector3 x02 = Crossing(p0, p2, e0, e2);
        return TetraVolume(accumulator, apex, x01, x02, p0);
    }
    if (p2Under) {
        // Under: x01, p1, p2, x02.
        const Vector3 x02 = Crossing(p0, p2, e0, e2);
        return TetraVolume(accumulator, apex, x01, p1, p2) + TetraVolume(accumulator, apex, x01, p2, x02);
    }
    // Under: x01, p1, x12.
    const Vector3 x12 = Crossing(p1, p2, e1, e2);
    return TetraVolume(accumulator, apex, x01, p1, x12);
}

float BoxSubmergedVolume(Vector3& outCentre, const Vector3& position, const Quat& orientation, const Vector3& size,
                         const Vector3& n, float w) {
    // The plane in box coordinates.
    Quat inverse;
    QuatConjugate(inverse, orientation);
    Vector3 nl;
    QuatRotateVector(inverse, nl, n);
    nl.w = 0.0f;
    const float wl = w - Vector3Dot(n, position);

    const Vector3 h(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
    Vector3 corners[8];
    float e[8];
    int32_t deepest = -1;
    int32_t deepCount = 0;
    for (int32_t i = 0; i < 8; ++i) {
        corners[i] = BoxCorner(h, i);
        e[i] = Vector3Dot(corners[i], nl) - wl;
        if (e[i] < kSubmergedCornerDepth) {
            deepest = i;
            ++deepCount;
        }
    }

    if (deepCount == 0) {
        outCentre = Vector3(0.0f, 0.0f, 0.0f);
        return 0.0f;
    }
    if (deepCount == 8) {
        outCentre = Vector3(position.x, position.y, position.z);
        return size.x * size.y * size.z;
    }

    // Fan towards the foot of a submerged corner on the plane: the cut face lies
    // in the plane through the apex and adds nothing, so only the box surface
    // under water needs summing.
    const Vector3 apex = corners[deepest] - nl * e[deepest];
    Vector3 accumulator(0.0f, 0.0f, 0.0f);
    float volume6 = 0.0f;
    for (const auto& tri : kBoxTriangles) {
        const Vector3& a = corners[tri[0]];
        const Vector3& b = corners[tri[1]];
        const Vector3& c = corners[tri[2]];
        const float ea = e[tri[0]];
        const float eb = e[tri[1]];
        const float ec = e[tri[2]];
        if (ea * eb < 0.0f) {
            volume6 += ClippedTriangleVolume(accumulator, apex, a, b, c, ea, eb, ec);
        } else if (ea * ec < 0.0f) {
            volume6 += ClippedTriangleVolume(accumulator, apex, c, a, b, ec, ea, eb);
        } else if (eb * ec < 0.0f) {
            volume6 += ClippedTriangleVolume(accumulator, apex, b, c, a, eb, ec, ea);
        } else if (ea < 0.0f || eb < 0.0f || ec < 0.0f) {
            volume6 += TetraVolume(accumulator, apex, a, b, c);
        }
    }

    if (volume6 < kSubmergedDryVolume6) {
        outCentre = Vector3(0.0f, 0.0f, 0.0f);
        return 0.0f;
    }
    const Vector3 local = accumulator * (0.25f / volume6);
    Vector3 turned;
    QuatRotateVector(orientation, turned, local);
    outCentre = Vector3(position.x + turned.x, position.y + turned.y, position.z + turned.z);
    return volume6 * 0.1666667f;
}

float SphereSubmergedVolume(Vector3& outCentre, const Vector3& centre, float radius, const Vector3& n, float w) {
    const float e = Vector3Dot(n, centre) - w;
    if (e >= radius) {
        outCentre = Vector3(0.0f, 0.0f, 0.0f);
        return 0.0f;
    }
    if (e <= -radius) {
        outCentre = centre;
        return 4.18879045f * radius * radius * radius;
    }
    const float hc = radius - e;
    const float volume = (3.0f * radius - hc) * hc * hc * 1.0471976f;
    const float spread = 2.0f * radius - hc;
    const float dc = 0.75f * spread * spread / (3.0f * radius - hc);
    outCentre = centre - n * dc;
    return volume;
}

}  // namespace qel
