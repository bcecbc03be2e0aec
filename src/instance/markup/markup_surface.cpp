/*
 * Decides whether a point lies close to collision geometry. Mesh faces are tested by the distance
 * to their closest point, bone boxes by how far the point is outside or below their nearest face.
 * Meshes are tried before boxes and the first match ends the search. A plain false can also mean
 * that there was nothing to test against, so a caller that must tell the two apart asks
 * MARKUP_HasSurfaces as well.
 */
#include "instance/markup/markup_surface.h"

#include <cmath>

#include "data/objects/object_definition.h"
#include "physics/collision_mesh.h"

namespace {

float Dot(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The point of the triangle abc closest to p (by the triangle's regions).
qel::Vector3 ClosestOnTriangle(const qel::Vector3& p, const qel::Vector3& a, const qel::Vector3& b,
                               const qel::Vector3& c) {
    const qel::Vector3 ab = b - a, ac = c - a, ap = p - a;
    // Projections of p, seen from corner a, on the two edges leaving a. When neither is positive,
    // p lies behind a on both and a itself is closest; the tests at b and c follow the same
    // pattern.
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const qel::Vector3 bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) return b;
    // vc, vb and va are the unscaled weights of corners c, b and a. One that is not positive puts
    // p beyond the edge opposite that corner, and the closest point is then sought on that edge.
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
    // For a (0,0,0), b (4,0,0), c (0,4,0) and p (1,1,3) the weights va, vb, vc are 128, 64 and 64
    // of 256, which gives (1,1,0), the point straight below p.
    return a + ab * (vb / sum) + ac * (vc / sum);
}

bool OnMesh(const CollisionMesh& mesh, const qel::Vector3& point) {
    const qel::Vector3 reach(kMarkupSurfaceTolerance, kMarkupSurfaceTolerance, kMarkupSurfaceTolerance);
    constexpr int32_t kCapacity = 64;
    int32_t faces[kCapacity];
    // The box only narrows down the faces: its corners lie about 3.46 from the point, beyond the
    // tolerance of 2, so each face found still needs the exact distance test.
    const int32_t n = mesh.QueryFaces(faces, kCapacity, point - reach, point + reach, 0xFFu);
    const qel::Vector3 origin = mesh.Origin();
    for (int32_t i = 0; i < n; ++i) {
        const CollisionFace* face = mesh.FaceAt(faces[i]);
        if (face == nullptr) continue;
        qel::Vector3 v[3];
        mesh.GetFaceVertices(*face, v);
        // The vertices come relative to the mesh's origin, while the point does not, so the origin
        // is added before comparing.
        const qel::Vector3 q = ClosestOnTriangle(point, v[0] + origin, v[1] + origin, v[2] + origin);
        const qel::Vector3 d = point - q;
        if (Dot(d, d) <= kMarkupSurfaceTolerance * kMarkupSurfaceTolerance) return true;
    }
    return false;
}

qel::Vector3 Cross(const qel::Vector3& a, const qel::Vector3& b) {
    return qel::Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Within tolerance of the box's surface: inside the box grown by it, and no
// deeper than it below the nearest face.
bool OnBox(const ObjectBoxRecord& box, const qel::Vector3& point) {
    const qel::Vector3 d(point.x - box.position[0], point.y - box.position[1], point.z - box.position[2]);
    // Into the box's frame: the conjugate of its orientation {x, y, z, w}.
    const qel::Vector3 u(-box.orientation[0], -box.orientation[1], -box.orientation[2]);
    const float w = box.orientation[3];
    // Rotates d by the quaternion without building a matrix, as d + w t + u x t with t = 2 (u x
    // d). This holds only for an orientation of unit length.
    const qel::Vector3 t = Cross(u, d) * 2.0f;
    const qel::Vector3 q = d + t * w + Cross(u, t);
    const float local[3] = {q.x, q.y, q.z};
    float deepest = -1e30f;
    for (int axis = 0; axis < 3; ++axis) {
        // The edges are full lengths, hence the half. Positive is outside this pair of faces,
        // negative is the depth below the nearer one.
        const float beyond = std::fabs(local[axis]) - 0.5f * std::fabs(box.edges[axis]);
        if (beyond > kMarkupSurfaceTolerance) return false;
        deepest = std::fmax(deepest, beyond);
    }
    // The largest value belongs to the nearest face. In a cube with edges of 10, local (6,0,0)
    // gives 1, -5, -5 and passes with 1, while the centre gives -5 and fails: deep inside is not
    // on the surface.
    return deepest >= -kMarkupSurfaceTolerance;
}

const ObjectModelBone* BoneOf(const MarkupSurfaces& surfaces, int32_t bone) {
    const ObjectModelBoneTable* table = surfaces.bones;
    // A negative bone is ruled out before the cast, which would turn it into a huge index.
    if (table == nullptr || table->bones.IsNull() || bone < 0 || static_cast<uint32_t>(bone) >= table->boneCount)
        return nullptr;
    const ObjectModelBone* b = &table->bones.Get()[bone];
    // A bone without boxes is reported as null, so both callers treat it like a missing bone.
    return b->boxCount > 0 && !b->boxes.IsNull() ? b : nullptr;
}

}  // namespace

bool MARKUP_HasSurfaces(const MarkupSurfaces& surfaces, int32_t bone) {
    return surfaces.count > 0 || BoneOf(surfaces, bone) != nullptr;
}

bool MARKUP_PointOnSurfaces(const MarkupSurfaces& surfaces, const qel::Vector3& point, int32_t bone) {
    // A NaN would slip through the comparison that rejects a box axis, so it is stopped before any
    // test.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return false;
    for (int32_t m = 0; m < surfaces.count; ++m)
        if (surfaces.meshes[m] != nullptr && OnMesh(*surfaces.meshes[m], point)) return true;
    if (const ObjectModelBone* b = BoneOf(surfaces, bone)) {
        const auto* boxes = reinterpret_cast<const ObjectBoxRecord*>(b->boxes.Get());
        for (uint32_t k = 0; k < b->boxCount; ++k)
            if (OnBox(boxes[k], point)) return true;
    }
    return false;
}
