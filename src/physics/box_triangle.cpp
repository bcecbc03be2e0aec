#include "physics/box_triangle.h"

#include <algorithm>
#include <cmath>

namespace {

using qel::Vector3;
using qel::Vector3Component;

// Enough for a 4-corner face or a triangle clipped by four planes (one more
// vertex per plane at most).
constexpr int32_t kMaxClipVertices = 8;

// Relative tolerance of the edge-cross axis test, scaled by the box half extent.
constexpr float kEdgeAxisTolerance = 1.1920929e-07f;
// A box axis replaces the triangle normal only when the triangle normal's
// separation is deeper by this margin and factor, and the axis is not turned
// against the triangle normal beyond this cosine.
constexpr float kBoxAxisMargin = 1.0f;
constexpr float kBoxAxisFactor = 1.2f;
constexpr float kBoxAxisMinCosine = -0.1f;

// The box's half extent projected on an axis: sum of |axis_k| h_k.
float ProjectedRadius(const Vector3& axis, const Vector3& h) {
    Vector3 absAxis;
    qel::Vector3Abs(absAxis, axis);
    return absAxis.x * h.x + absAxis.y * h.y + absAxis.z * h.z;
}

Vector3 UnitAxis(int32_t axis) {
    Vector3 v;
    qel::Vector3SetComponent(v, axis, 1.0f);
    return v;
}

// The box edge parallel to `axis` on the sides of the other two axes that
// `signs` gives.
int16_t BoxEdgeId(int32_t axis, const Vector3& signs) {
    const int32_t next = (axis + 1) % 3;
    const int32_t after = (axis + 2) % 3;
    return static_cast<int16_t>(4 * axis + (Vector3Component(signs, next) > 0.0f ? 1 : 0) +
                                (Vector3Component(signs, after) > 0.0f ? 2 : 0));
}

// A point on triangle edges survives only where the face marks one of those
// edges as real; a point inside the triangle always does.
bool PassesEdgeFilter(const ClipVertex& v, uint8_t faceFlags) {
    int32_t mask = 0;
    for (int16_t id : v.feature[kClipSideTriangle])
        if (id >= 0) mask |= id;
    return mask == 0 || (faceFlags & mask) != 0;
}

}  // namespace

int32_t ClipPolygonAgainstPlane(ClipVertex* out, const ClipVertex* in, int32_t count, const Vector3& planeNormal,
                                float planeDistance, int16_t featureId, ClipFeatureSide side) {
    if (count <= 0) return 0;
    const int32_t other = side == kClipSideBox ? kClipSideTriangle : kClipSideBox;
    auto distance = [&](const ClipVertex& v) { return qel::Vector3Dot(planeNormal, v.position) - planeDistance; };
    // A convex polygon crosses a plane at most twice, so it gains at most one
    // vertex. Rounding can make a nearly flat run of vertices alternate sides;
    // the output still never grows past count + 1.
    const int32_t limit = count + 1;
    int32_t n = 0;
    // The crossing of the edge prev -> cur, tagged so that its features still
    // name the edge arriving at it and the edge leaving it.
    auto addCrossing = [&](const ClipVertex& prev, const ClipVertex& cur, float dPrev, float dCur) {
        if (n >= limit) return;
        ClipVertex& v = out[n++];
        const float t = dPrev / (dPrev - dCur);
        v.position = prev.position + (cur.position - prev.position) * t;
        if (dPrev <= 0.0f) {
            v.feature[side][0] = prev.feature[side][1];
            v.feature[other][0] = prev.feature[other][1];
            v.feature[side][1] = featureId;
            v.feature[other][1] = -1;
        } else {
            v.feature[side][0] = featureId;
            v.feature[other][0] = -1;
            v.feature[side][1] = cur.feature[side][0];
            v.feature[other][1] = cur.feature[other][0];
        }
    };
    auto crosses = [](float a, float b) { return (a < 0.0f && b > 0.0f) || (a > 0.0f && b < 0.0f); };

    if (count == 1) {
        if (distance(in[0]) <= 0.0f) out[n++] = in[0];
        return n;
    }
    if (count == 2) {
        const float d0 = distance(in[0]);
        const float d1 = distance(in[1]);
        if (d0 <= 0.0f) out[n++] = in[0];
        if (crosses(d0, d1)) addCrossing(in[0], in[1], d0, d1);
        if (d1 <= 0.0f) out[n++] = in[1];
        return n;
    }
    const ClipVertex* prev = &in[count - 1];
    float dPrev = distance(*prev);
    for (int32_t i = 0; i < count; ++i) {
        const ClipVertex& cur = in[i];
        const float dCur = distance(cur);
        if (dPrev <= 0.0f && n < limit) out[n++] = *prev;
        if (crosses(dPrev, dCur)) addCrossing(*prev, cur, dPrev, dCur);
        prev = &cur;
        dPrev = dCur;
    }
    return n;
}

int32_t BoxTriangleCollider::Collide(MeshContactPoint* out, int32_t capacity, const ContactBox& box,
                                     const Vector3 triangle[3], uint8_t faceFlags) {
    if (capacity <= 0) return 0;
    m_box = &box;
    m_faceFlags = faceFlags;
    m_halfExtents = Vector3(box.halfExtents.x, box.halfExtents.y, box.halfExtents.z);
    const Vector3& h = m_halfExtents;

    // 1. Box space; the triangle's edges and normal.
    Vector3* corners[3] = {&m_a, &m_b, &m_c};
    for (int32_t i = 0; i < 3; ++i) {
        Vector3 rel = triangle[i] - box.position;
        rel.w = 0.0f;
        qel::Matrix4TransformVector(*corners[i], box.inverseRotation, rel);
        corners[i]->w = 0.0f;
    }
    m_ab = m_b - m_a;
    m_bc = m_c - m_b;
    m_ca = m_a - m_c;
    qel::Vector3Cross(m_normal, m_ca, m_ab);
    qel::Vector3SafeNormalize(m_normal);
    if (qel::Vector3LengthSquared(m_normal) == 0.0f) return 0;

    // 2. The box centre must lie in front of the triangle's plane (NaN fails too).
    const float d = -qel::Vector3Dot(m_normal, m_a);
    if (!(d >= 0.0f)) return 0;

    // 3. Triangle normal axis.
    const float normalSeparation = d - ProjectedRadius(m_normal, h);
    if (!(normalSeparation <= 0.0f)) return 0;

    // 4. Box axes.
    float axisSeparation[3];
    bool triangleOnPositiveSide[3];
    for (int32_t k = 0; k < 3; ++k) {
        const float a = Vector3Component(m_a, k), b = Vector3Component(m_b, k), c = Vector3Component(m_c, k);
        const float hk = Vector3Component(h, k);
        const float below = -hk - std::max({a, b, c});
        const float above = std::min({a, b, c}) - hk;
        axisSeparation[k] = std::max(below, above);
        triangleOnPositiveSide[k] = below < above;
        if (axisSeparation[k] > 0.0f) return 0;
    }

    // 5. Edge-cross axes. The edge's own ends project to one value, the opposite
    // corner to the other.
    const Vector3* edges[3] = {&m_ab, &m_bc, &m_ca};
    const Vector3* edgeStart[3] = {&m_a, &m_b, &m_c};
    const Vector3* opposite[3] = {&m_c, &m_a, &m_b};
    for (int32_t e = 0; e < 3; ++e) {
        for (int32_t k = 0; k < 3; ++k) {
            Vector3 axis;
            qel::Vector3Cross(axis, UnitAxis(k), *edges[e]);
            const float p0 = qel::Vector3Dot(axis, *edgeStart[e]);
            const float p1 = qel::Vector3Dot(axis, *opposite[e]);
            const float centre = 0.5f * (p0 + p1);
            const float halfWidth = 0.5f * std::fabs(p0 - p1);
            const float radius = ProjectedRadius(axis, h);
            if (std::fabs(centre) - halfWidth - radius > kEdgeAxisTolerance * Vector3Component(h, k)) return 0;
        }
    }

    // 6. Contact normal: a box axis only when clearly shallower and not turned
    // against the triangle.
    m_contactNormal = m_normal;
    m_separation = normalSeparation;
    m_kind = kKindTriangleNormal;
    for (int32_t k = 0; k < 3; ++k) {
        const float s = axisSeparation[k];
        if (!(m_separation < s && normalSeparation + kBoxAxisMargin < kBoxAxisFactor * s)) continue;
        Vector3 direction = UnitAxis(k);
        if (triangleOnPositiveSide[k]) qel::Vector3Negate(direction, direction);
        if (qel::Vector3Dot(direction, m_normal) >= kBoxAxisMinCosine) {
            m_contactNormal = direction;
            m_separation = s;
            m_kind = kKindBoxX + k;
        }
    }

    // 7. Clip; a box axis that gives no polygon falls back to the triangle normal.
    int32_t count = 0;
    if (m_kind != kKindTriangleNormal) count = ClipTriangle(out, capacity, m_kind);
    if (count == 0) {
        m_kind = kKindTriangleNormal;
        m_contactNormal = m_normal;
        m_separation = normalSeparation;
        count = ClipBoxFace(out, capacity);
    }

    // 8. Back to world space.
    for (int32_t i = 0; i < count; ++i) {
        Vector3 p;
        qel::Matrix4TransformVector(p, box.rotation, out[i].position);
        out[i].position = p + box.position;
        out[i].position.w = 0.0f;
        qel::Matrix4TransformVector(out[i].normal, box.rotation, out[i].normal);
        out[i].normal.w = 0.0f;
    }
    return count;
}

void BoxTriangleCollider::SelectBoxFace(ClipVertex out[4]) const {
    const float ax = std::fabs(m_contactNormal.x), ay = std::fabs(m_contactNormal.y), az = std::fabs(m_contactNormal.z);
    const int32_t k = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
    const int32_t u = (k + 1) % 3;
    const int32_t v = (k + 2) % 3;
    const float faceSign = Vector3Component(m_contactNormal, k) > 0.0f ? -1.0f : 1.0f;
    // Around the face: (+u, +v), (-u, +v), (-u, -v), (+u, -v).
    static constexpr float kU[4] = {1.0f, -1.0f, -1.0f, 1.0f};
    static constexpr float kV[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    Vector3 signs[4];
    for (int32_t i = 0; i < 4; ++i) {
        qel::Vector3SetComponent(signs[i], k, faceSign);
        qel::Vector3SetComponent(signs[i], u, kU[i]);
        qel::Vector3SetComponent(signs[i], v, kV[i]);
    }
    // Edge i runs from corner i to corner i + 1 along the axis on which they differ.
    int16_t edge[4];
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t along = (i % 2 == 0) ? u : v;
        edge[i] = BoxEdgeId(along, signs[i]);
    }
    for (int32_t i = 0; i < 4; ++i) {
        ClipVertex& c = out[i];
        c.position = Vector3(signs[i].x * m_halfExtents.x, signs[i].y * m_halfExtents.y, signs[i].z * m_halfExtents.z);
        c.feature[kClipSideBox][0] = edge[(i + 3) % 4];
        c.feature[kClipSideBox][1] = edge[i];
        c.feature[kClipSideTriangle][0] = -1;
        c.feature[kClipSideTriangle][1] = -1;
    }
}

int32_t BoxTriangleCollider::ClipBoxFace(MeshContactPoint* out, int32_t capacity) const {
    ClipVertex bufferA[kMaxClipVertices];
    ClipVertex bufferB[kMaxClipVertices];
    SelectBoxFace(bufferA);
    int32_t count = 4;

    // The planes through the triangle's edges, perpendicular to it, the triangle
    // on their inner side.
    const Vector3* edges[3] = {&m_ab, &m_bc, &m_ca};
    const Vector3* starts[3] = {&m_a, &m_b, &m_c};
    static constexpr int16_t kEdgeIds[3] = {kTriangleEdgeAB, kTriangleEdgeBC, kTriangleEdgeCA};
    ClipVertex* from = bufferA;
    ClipVertex* to = bufferB;
    for (int32_t e = 0; e < 3 && count > 0; ++e) {
        Vector3 planeNormal;
        qel::Vector3Cross(planeNormal, *edges[e], m_normal);
        count = ClipPolygonAgainstPlane(to, from, count, planeNormal, qel::Vector3Dot(planeNormal, *starts[e]),
                                        kEdgeIds[e], kClipSideTriangle);
        std::swap(from, to);
    }

    int32_t written = 0;
    for (int32_t i = 0; i < count && written < capacity; ++i) {
        const ClipVertex& v = from[i];
        const float depth = qel::Vector3Dot(v.position - m_a, m_normal);
        if (!(depth <= 0.0f) || !PassesEdgeFilter(v, m_faceFlags)) continue;
        MeshContactPoint& p = out[written++];
        p.position = v.position - m_contactNormal * m_separation;
        p.position.w = 0.0f;
        p.normal = m_contactNormal;
        p.depth = depth;
    }
    return written;
}

int32_t BoxTriangleCollider::ClipTriangle(MeshContactPoint* out, int32_t capacity, int32_t kind) const {
    if (kind < kKindBoxX || kind > kKindBoxX + 2) return 0;
    const int32_t k = kind - kKindBoxX;
    const int32_t u = (k + 1) % 3;
    const int32_t v = (k + 2) % 3;
    const float normalSign = Vector3Component(m_contactNormal, k) > 0.0f ? 1.0f : -1.0f;

    ClipVertex bufferA[kMaxClipVertices];
    ClipVertex bufferB[kMaxClipVertices];
    const Vector3* corners[3] = {&m_a, &m_b, &m_c};
    static constexpr int16_t kCornerFeatures[3][2] = {
        {kTriangleEdgeCA, kTriangleEdgeAB}, {kTriangleEdgeAB, kTriangleEdgeBC}, {kTriangleEdgeBC, kTriangleEdgeCA}};
    for (int32_t i = 0; i < 3; ++i) {
        bufferA[i].position = *corners[i];
        bufferA[i].feature[kClipSideTriangle][0] = kCornerFeatures[i][0];
        bufferA[i].feature[kClipSideTriangle][1] = kCornerFeatures[i][1];
    }
    int32_t count = 3;

    // The side planes of the face on the contact axis (the face on the side
    // opposite to the normal), each named by the face edge it meets.
    static constexpr int32_t kPlaneAxisIsV[4] = {0, 1, 0, 1};
    static constexpr float kPlaneSign[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    ClipVertex* from = bufferA;
    ClipVertex* to = bufferB;
    for (int32_t i = 0; i < 4 && count > 0; ++i) {
        const int32_t axis = kPlaneAxisIsV[i] ? v : u;
        const int32_t along = kPlaneAxisIsV[i] ? u : v;
        Vector3 planeNormal;
        qel::Vector3SetComponent(planeNormal, axis, kPlaneSign[i]);
        Vector3 edgeSigns;
        qel::Vector3SetComponent(edgeSigns, k, -normalSign);
        qel::Vector3SetComponent(edgeSigns, axis, kPlaneSign[i]);
        count = ClipPolygonAgainstPlane(to, from, count, planeNormal, Vector3Component(m_halfExtents, axis),
                                        BoxEdgeId(along, edgeSigns), kClipSideBox);
        std::swap(from, to);
    }

    const float hk = Vector3Component(m_halfExtents, k);
    int32_t written = 0;
    for (int32_t i = 0; i < count && written < capacity; ++i) {
        const ClipVertex& cv = from[i];
        const float separation = -qel::Vector3Dot(cv.position, m_contactNormal) - hk;
        if (!(separation <= 0.0f) || !PassesEdgeFilter(cv, m_faceFlags)) continue;
        MeshContactPoint& p = out[written++];
        p.position = cv.position;
        p.normal = m_contactNormal;
        p.depth = separation;
    }
    return written;
}
