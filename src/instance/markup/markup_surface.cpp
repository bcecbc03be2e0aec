#include "instance/markup/markup_surface.h"

#include <cmath>

#include "physics/collision_mesh.h"

namespace {

float Dot(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The point of the triangle abc closest to p (by the triangle's regions).
qel::Vector3 ClosestOnTriangle(const qel::Vector3& p, const qel::Vector3& a, const qel::Vector3& b,
                               const qel::Vector3& c) {
    const qel::Vector3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const qel::Vector3 bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
    const qel::Vector3 cp = p - c;
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float sum = va + vb + vc;
    if (!(sum > 0.0f)) return a;   // a degenerate face: its first corner
    return a + ab * (vb / sum) + ac * (vc / sum);
}

bool OnMesh(const CollisionMesh& mesh, const qel::Vector3& point) {
    const qel::Vector3 reach(kMarkupSurfaceTolerance, kMarkupSurfaceTolerance, kMarkupSurfaceTolerance);
    constexpr int32_t kCapacity = 64;
    int32_t faces[kCapacity];
    const int32_t n = mesh.QueryFaces(faces, kCapacity, point - reach, point + reach, 0xFFu);
    const qel::Vector3 origin = mesh.Origin();
    for (int32_t i = 0; i < n; ++i) {
        const CollisionFace* face = mesh.FaceAt(faces[i]);
        if (face == nullptr) continue;
        qel::Vector3 v[3];
        mesh.GetFaceVertices(*face, v);
        const qel::Vector3 q = ClosestOnTriangle(point, v[0] + origin, v[1] + origin, v[2] + origin);
        const qel::Vector3 d = point - q;
        if (Dot(d, d) <= kMarkupSurfaceTolerance * kMarkupSurfaceTolerance) return true;
    }
    return false;
}

}  // namespace

bool MARKUP_PointOnSurfaces(const MarkupSurfaces& surfaces, const qel::Vector3& point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return false;
    for (int32_t m = 0; m < surfaces.count; ++m)
        if (surfaces.meshes[m] != nullptr && OnMesh(*surfaces.meshes[m], point)) return true;
    return false;
}
