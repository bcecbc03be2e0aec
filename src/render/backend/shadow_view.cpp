#include "render/backend/shadow_view.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

namespace qel {

namespace {

// The six faces of a box or frustum over its corner indices (bit 0 +x,
// bit 1 +y, bit 2 far), each a cycle around the face.
constexpr uint8_t kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};

// The twelve edges of a box or frustum: corner pairs one index bit apart.
constexpr uint8_t kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                   {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Per corner, the faces (bit f: kFaces[f]) it lies on.
constexpr uint8_t CornerFaces(int corner) {
    uint8_t faces = 0;
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
            if (kFaces[f][k] == corner) faces |= static_cast<uint8_t>(1u << f);
    return faces;
}
constexpr uint8_t kCornerFaces[8] = {CornerFaces(0), CornerFaces(1), CornerFaces(2), CornerFaces(3),
                                     CornerFaces(4), CornerFaces(5), CornerFaces(6), CornerFaces(7)};

struct Point {
    float x, y, z;
};

inline float Side(const float* plane, const Point& p) { return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3]; }

struct BoundsWidener {
    const Matrix4& m;
    float nearDistance;
    float maxX = -FLT_MAX, maxY = -FLT_MAX, minX = FLT_MAX, minY = FLT_MAX;

    void Add(const Point& p) {
        const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
        const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
        float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
        // At or behind the light the division would give infinities.
        if (!(z >= nearDistance)) z = nearDistance;
        const float r = 1.0f / z;
        const float u = x * r, v = y * r;
        maxX = std::max(maxX, u);
        maxY = std::max(maxY, v);
        minX = std::min(minX, u);
        minY = std::min(minY, v);
    }
};

// The corners of a box or frustum with, per corner, its side of each plane
// that was measured (`sides`) and one bit for each of those planes it does
// not lie inside (`outside`). Planes not measured count as inside.
struct ClassifiedCorners {
    Point corners[8];
    float sides[8][6];
    uint8_t outside[8];
};

// Clips the edge from corner a to corner b by the planes either end lies
// outside of (a point is inside when its side is above 0) and widens the
// bounds by the ends the clip moved. The corners themselves are the caller's.
void ClipEdge(const ClassifiedCorners& v, int a, int b, BoundsWidener& widen) {
    const uint32_t cutting = v.outside[a] | v.outside[b];
    if (!cutting || (v.outside[a] & v.outside[b])) return;
    float enter = 0.0f, leave = 1.0f;
    bool entered = false, left = false;
    for (uint32_t s = cutting; s; s &= s - 1) {
        const int p = std::countr_zero(s);
        const float da = v.sides[a][p], db = v.sides[b][p];
        if (da > 0.0f) {
            leave = std::min(leave, da / (da - db));
            left = true;
        } else if (db > 0.0f) {
            enter = std::max(enter, da / (da - db));
            entered = true;
        } else {
            return;  // both ends outside this plane
        }
    }
    if (enter > leave) return;  // the edge passes beside the volume
    const Point& pa = v.corners[a];
    const Point& pb = v.corners[b];
    auto at = [&](float t) {
        return Point{pa.x + (pb.x - pa.x) * t, pa.y + (pb.y - pa.y) * t, pa.z + (pb.z - pa.z) * t};
    };
    if (entered) widen.Add(at(enter));
    if (left) widen.Add(at(leave));
}

void PlaneThrough(float* plane, const Point& a, const Point& b, const Point& c, const Point& inside) {
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 0.0f) {
        nx /= length;
        ny /= length;
        nz /= length;
    }
    plane[0] = nx;
    plane[1] = ny;
    plane[2] = nz;
    plane[3] = -(nx * a.x + ny * a.y + nz * a.z);
    if (Side(plane, inside) < 0.0f)
        for (int i = 0; i < 4; ++i) plane[i] = -plane[i];
}

Vector3 Normalised(const Vector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length, 0.0f};
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

void PerspectiveFov(Matrix4& out, float fov, float aspect, float n, float f) {
    const float t = std::tan(fov * 0.5f) * n;
    out = Matrix4{};
    out.m[0][0] = n / (t * aspect);
    out.m[1][1] = n / t;
    out.m[2][2] = 1.0f / (f - n);
    out.m[2][3] = 1.0f;
    out.m[3][2] = n / (n - f);
    out.m[3][3] = 0.0f;
}

void OrthoOffCenter(Matrix4& out, float l, float b, float r, float t, float n, float f) {
    out = Matrix4{};
    out.m[0][0] = 2.0f / (r - l);
    out.m[1][1] = 2.0f / (t - b);
    out.m[2][2] = 1.0f / (f - n);
    out.m[3][0] = -(r + l) / (r - l);
    out.m[3][1] = -(t + b) / (t - b);
    out.m[3][2] = -n / (f - n);
    out.m[3][3] = 1.0f;
}

void MatrixThen(Matrix4& out, const Matrix4& a, const Matrix4& b) { Matrix4Multiply(out, b, a); }

void BuildShadowFrustum(ShadowFrustum& out, const Matrix4& viewProjection) {
    Matrix4 inverse;
    Matrix4Invert(inverse, viewProjection);
    Point corners[8];
    Point centre{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? 1.0f : -1.0f, z = (i & 4) ? 1.0f : 0.0f;
        float p[4];
        for (int c = 0; c < 4; ++c)
            p[c] = x * inverse.m[0][c] + y * inverse.m[1][c] + z * inverse.m[2][c] + inverse.m[3][c];
        const float w = p[3] != 0.0f ? p[3] : 1.0f;
        corners[i] = {p[0] / w, p[1] / w, p[2] / w};
        out.corners[i][0] = corners[i].x;
        out.corners[i][1] = corners[i].y;
        out.corners[i][2] = corners[i].z;
        out.corners[i][3] = 1.0f;
        centre.x += corners[i].x * 0.125f;
        centre.y += corners[i].y * 0.125f;
        centre.z += corners[i].z * 0.125f;
    }
    for (int f = 0; f < 6; ++f)
        PlaneThrough(out.planes[f], corners[kFaces[f][0]], corners[kFaces[f][1]], corners[kFaces[f][2]], centre);
}

void WidenCasterBounds(const CasterBounds& bounds, const Matrix4& worldToLight, float nearDistance,
                       const ShadowFrustum& frustum, const Vector3& c, const Vector3& a1, const Vector3& a2,
                       const Vector3& a3) {
    // Corner i is c +/- a1 +/- a2 +/- a3 (bits 0-2 of i the signs), summed in
    // that order; the halves share their partial sums.
    ClassifiedCorners box;
    Point half1[2], half2[4];
    for (int i = 0; i < 2; ++i) {
        const float s = (i & 1) ? 1.0f : -1.0f;
        half1[i] = {c.x + s * a1.x, c.y + s * a1.y, c.z + s * a1.z};
    }
    for (int i = 0; i < 4; ++i) {
        const float s = (i & 2) ? 1.0f : -1.0f;
        const Point& q = half1[i & 1];
        half2[i] = {q.x + s * a2.x, q.y + s * a2.y, q.z + s * a2.z};
    }
    for (int i = 0; i < 8; ++i) {
        const float s = (i & 4) ? 1.0f : -1.0f;
        const Point& q = half2[i & 3];
        box.corners[i] = {q.x + s * a3.x, q.y + s * a3.y, q.z + s * a3.z};
    }
    BoundsWidener widen{worldToLight, nearDistance};

    // Most boxes lie wholly inside the frustum or wholly outside one of its
    // planes; both need no clipping.
    // Along a plane's normal the box spans its centre's side +/- the sum of
    // the axes' projections: whole-box answers without visiting corners.
    uint32_t straddled = 0;  // the frustum planes the box crosses
    for (int f = 0; f < 6; ++f) {
        const float* plane = frustum.planes[f];
        const float side = plane[0] * c.x + plane[1] * c.y + plane[2] * c.z + plane[3];
        const float extent = std::fabs(plane[0] * a1.x + plane[1] * a1.y + plane[2] * a1.z) +
                             std::fabs(plane[0] * a2.x + plane[1] * a2.y + plane[2] * a2.z) +
                             std::fabs(plane[0] * a3.x + plane[1] * a3.y + plane[2] * a3.z);
        if (!(side + extent > 0.0f)) return;
        if (!(side - extent > 0.0f)) straddled |= 1u << f;
    }

    // The part of the box the camera sees is a convex volume; its corners
    // bound what the light sees of it. They are the box's corners inside the
    // frustum, the ends of the box's edges clipped by the frustum, the ends
    // of the frustum's edges clipped by the box and the frustum's corners
    // inside the box. Only the planes the box crosses can cut: a box corner
    // is outside no other plane.
    uint8_t outsideAll = 0x3F, outsideAny = 0;
    for (int i = 0; i < 8; ++i) {
        uint8_t bits = 0;
        for (uint32_t s = straddled; s; s &= s - 1) {
            const int p = std::countr_zero(s);
            const float side = Side(frustum.planes[p], box.corners[i]);
            box.sides[i][p] = side;
            if (!(side > 0.0f)) bits |= static_cast<uint8_t>(1u << p);
        }
        box.outside[i] = bits;
        outsideAll &= bits;
        outsideAny |= bits;
    }
    if (outsideAll) return;
    for (int i = 0; i < 8; ++i)
        if (!box.outside[i]) widen.Add(box.corners[i]);
    if (outsideAny) {
        for (const auto& edge : kEdges) ClipEdge(box, edge[0], edge[1], widen);
        // A frustum edge lies in two frustum planes: it can meet the box only
        // when the box crosses both. A frustum corner inside the box ends
        // three such edges.
        uint32_t edges = 0, wanted = 0;
        for (int e = 0; e < 12; ++e) {
            const int a = kEdges[e][0], b = kEdges[e][1];
            if (kCornerFaces[a] & kCornerFaces[b] & ~straddled) continue;
            edges |= 1u << e;
            wanted |= (1u << a) | (1u << b);
        }
        if (edges) {
            float boxPlanes[6][4];
            const Vector3* axes[3] = {&a1, &a2, &a3};
            for (int i = 0; i < 3; ++i) {
                const Vector3 u = Normalised(*axes[i]);
                const float half = Dot(u, *axes[i]);
                const float centre = Dot(u, c);
                // u . (p - c) > -half and -u . (p - c) > -half.
                float* lower = boxPlanes[2 * i];
                float* upper = boxPlanes[2 * i + 1];
                lower[0] = u.x, lower[1] = u.y, lower[2] = u.z, lower[3] = half - centre;
                upper[0] = -u.x, upper[1] = -u.y, upper[2] = -u.z, upper[3] = half + centre;
            }
            ClassifiedCorners cut;
            for (int i = 0; i < 8; ++i) {
                if (!(wanted & (1u << i))) continue;
                const Point p{frustum.corners[i][0], frustum.corners[i][1], frustum.corners[i][2]};
                cut.corners[i] = p;
                uint8_t bits = 0;
                for (int a = 0; a < 3; ++a) {
                    // The two planes of an axis share the dot product.
                    const float* lower = boxPlanes[2 * a];
                    const float along = lower[0] * p.x + lower[1] * p.y + lower[2] * p.z;
                    const float below = along + lower[3], above = boxPlanes[2 * a + 1][3] - along;
                    cut.sides[i][2 * a] = below;
                    cut.sides[i][2 * a + 1] = above;
                    if (!(below > 0.0f)) bits |= static_cast<uint8_t>(1u << (2 * a));
                    if (!(above > 0.0f)) bits |= static_cast<uint8_t>(2u << (2 * a));
                }
                cut.outside[i] = bits;
                if (!bits) widen.Add(p);
            }
            for (uint32_t s = edges; s; s &= s - 1) {
                const int e = std::countr_zero(s);
                ClipEdge(cut, kEdges[e][0], kEdges[e][1], widen);
            }
        }
    }
    if (widen.maxX < widen.minX) return;
    bounds.max[0] = std::max(bounds.max[0], widen.maxX);
    bounds.max[1] = std::max(bounds.max[1], widen.maxY);
    bounds.min[0] = std::min(bounds.min[0], widen.minX);
    bounds.min[1] = std::min(bounds.min[1], widen.minY);
}

bool CropToCasterBounds(Matrix4& projection, const float boundsMax[4], const float boundsMin[4]) {
    // The bounds are x / z and y / z: through the projection they scale by m00 and m11.
    float lo[2], hi[2];
    for (int a = 0; a < 2; ++a) {
        const float scale = projection.m[a][a];
        float p = boundsMin[a] * scale, q = boundsMax[a] * scale;
        if (p > q) std::swap(p, q);
        lo[a] = std::clamp(p, -1.0f, 1.0f);
        hi[a] = std::clamp(q, -1.0f, 1.0f);
        // No caster widened the bounds (they keep their start values), or
        // nothing is left between them: cropping would flip or divide by 0.
        if (!(boundsMax[a] >= boundsMin[a]) || !(hi[a] > lo[a])) return false;
    }
    Matrix4 crop;
    for (int a = 0; a < 2; ++a) {
        crop.m[a][a] = 2.0f / (hi[a] - lo[a]);
        crop.m[3][a] = -(hi[a] + lo[a]) / (hi[a] - lo[a]);
    }
    Matrix4 cropped;
    MatrixThen(cropped, projection, crop);
    projection = cropped;
    return true;
}

void TileTextureMatrix(Matrix4& out, uint32_t tileX, uint32_t tileY, uint32_t size, uint32_t atlasWidth,
                       uint32_t atlasHeight) {
    const float w = static_cast<float>(atlasWidth ? atlasWidth : 1), h = static_cast<float>(atlasHeight ? atlasHeight : 1);
    const float s = static_cast<float>(size);
    out = Matrix4{};
    out.m[0][0] = 0.5f * s / w;
    out.m[1][1] = -0.5f * s / h;
    out.m[3][0] = (static_cast<float>(tileX) + s * 0.5f + 0.5f) / w;
    out.m[3][1] = (static_cast<float>(tileY) + s * 0.5f + 0.5f) / h;
}

CascadeSphere CascadeSliceSphere(float tanHalfFov, float aspect, float nearDistance, float farDistance) {
    const float dn = std::min(nearDistance, farDistance), df = std::max(nearDistance, farDistance);
    auto corner = [&](float d, float sx, float sy) {
        return Point{sx * tanHalfFov * d * aspect, sy * tanHalfFov * d, d};
    };
    const Point p0 = corner(dn, 1.0f, 1.0f), p7 = corner(df, 1.0f, 1.0f);
    float centre = dn;
    const float dz = p0.z - p7.z;
    if (dz != 0.0f) {
        const float l0 = p0.x * p0.x + p0.y * p0.y + p0.z * p0.z;
        const float l7 = p7.x * p7.x + p7.y * p7.y + p7.z * p7.z;
        centre = (l0 - l7) / (2.0f * dz);
    }
    if (!std::isfinite(centre)) centre = dn;
    centre = std::clamp(centre, dn, df);
    float radius = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const Point p = corner((i & 4) ? df : dn, (i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f);
        const float dx = p.x, dy = p.y, dzc = p.z - centre;
        radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dzc * dzc));
    }
    if (!(radius >= kCascadeMinRadius)) radius = kCascadeMinRadius;
    return {centre, radius};
}

void CascadeLightView(Matrix4& out, const Vector3& direction, const Vector3& centre, float radius) {
    Vector3 forward = Normalised(direction);
    if (Dot(forward, forward) == 0.0f) forward = {0.0f, 0.0f, -1.0f, 0.0f};
    // Any right angle to the light will do; world up unless the light is vertical.
    Vector3 hint{0.0f, 0.0f, 1.0f, 0.0f};
    if (std::fabs(forward.z) > 0.99f) hint = {0.0f, 1.0f, 0.0f, 0.0f};
    const Vector3 right = Normalised(Cross(hint, forward));
    const Vector3 up = Cross(forward, right);
    Matrix4 frame;
    Matrix4FromAxesAndPosition(frame, right, up, forward, centre);
    Matrix4 look;
    Matrix4InvertRigid(look, frame);
    const float r = radius >= kCascadeMinRadius ? radius : kCascadeMinRadius;
    Matrix4 scale;
    Matrix4MakeScale(scale, Vector3{512.0f / r, 512.0f / r, 1.0f, 0.0f});
    MatrixThen(out, look, scale);
    out.m[3][0] = std::ceil(out.m[3][0]);
    out.m[3][1] = std::ceil(out.m[3][1]);
}

void CascadeRectangles(const Matrix4& camera, float tanHalfFov, float aspect, const float* splits, int32_t viewCount,
                       const Vector3& lightDirection, Vector3& firstAxis, Vector3& secondAxis, float (*rects)[4]) {
    const Vector3 forward{camera.m[2][0], camera.m[2][1], camera.m[2][2], 0.0f};
    const Vector3 light = Normalised(lightDirection);
    firstAxis = Normalised(Cross(forward, light));
    secondAxis = Cross(firstAxis, light);
    viewCount = std::clamp(viewCount, 0, 4);
    float slice[5][4];
    for (int32_t s = 0; s <= viewCount; ++s) {
        const float d = splits[s];
        float lo1 = FLT_MAX, hi1 = -FLT_MAX, lo2 = FLT_MAX, hi2 = -FLT_MAX;
        for (int i = 0; i < 4; ++i) {
            const Vector3 local{((i & 1) ? 1.0f : -1.0f) * d * tanHalfFov * aspect,
                                ((i & 2) ? 1.0f : -1.0f) * d * tanHalfFov, d, 0.0f};
            Vector3 world;
            Matrix4TransformPoint(world, camera, local);
            const float u = Dot(world, firstAxis), v = Dot(world, secondAxis);
            lo1 = std::min(lo1, u), hi1 = std::max(hi1, u), lo2 = std::min(lo2, v), hi2 = std::max(hi2, v);
        }
        slice[s][0] = lo1, slice[s][1] = hi1, slice[s][2] = lo2, slice[s][3] = hi2;
    }
    for (int32_t i = 0; i < viewCount; ++i) {
        rects[i][0] = std::min(slice[i][0], slice[i + 1][0]);
        rects[i][1] = std::max(slice[i][1], slice[i + 1][1]);
        rects[i][2] = std::min(slice[i][2], slice[i + 1][2]);
        rects[i][3] = std::max(slice[i][3], slice[i + 1][3]);
    }
}

}  // namespace qel
