// Building the light view volume from the view polyhedron (or the view
// clipped by a plane) and the tests of spheres and boxes against it.
#include "render/scene/light_view_volume.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "render/scene/convex_volume.h"
#include "render/scene/view_volume.h"

namespace qel {

namespace {

// A view volume's own topology: N near corners, N far corners behind them,
// plane 0 near, 1 far, 2 + k through near corners k - 1 and k.
struct FrustumMesh {
    const ViewVolume& view;
    // Number of sides: far corner i + n lies behind near corner i, so n is half the corner count
    // and there are n + 2 planes.
    int32_t n;

    int32_t CornerCount() const { return 2 * n; }
    Vector3 Corner(int32_t i) const { return view.corners[i]; }
    int32_t FaceCount() const { return n + 2; }
    Vector3 Plane(int32_t i) const { return view.planes[i]; }
    int32_t EdgeCount() const { return 3 * n; }
    // Edge 3k near, 3k + 1 far, 3k + 2 the side edge at corner k.
    void Edge(int32_t i, int32_t& a, int32_t& b, int32_t& f0, int32_t& f1) const {
        // With n = 4, i = 0 gives the near edge 3-0 on planes 0 and 2, i = 1 the far edge 7-4 on
        // planes 1 and 2, and i = 2 the side edge 0-4 on planes 2 and 3. The modulo closes the
        // ring: the side edge at corner 3 lies on planes 5 and 2.
        const int32_t k = i / 3;
        const int32_t previous = (k + n - 1) % n;
        switch (i % 3) {
            case 0:
                a = previous, b = k, f0 = 0, f1 = 2 + k;
                break;
            case 1:
                a = n + previous, b = n + k, f0 = 1, f1 = 2 + k;
                break;
            default:
                a = k, b = n + k, f0 = 2 + k, f1 = 2 + (k + 1) % n;
                break;
        }
    }
    template <class Pred>
    bool AnyCornerFace(int32_t corner, Pred pred) const {
        // Three planes meet at a corner: for corner 5 with n = 4, k is 1 and the planes are 1, 3
        // and 4.
        const int32_t k = corner % n;
        return pred(corner < n ? 0 : 1) || pred(2 + k) || pred(2 + (k + 1) % n);
    }
};

// The same interface over a clipped solid, with the topology looked up instead of computed. Edges
// and corner faces are those DeriveEdges filled in, so that has to succeed before a build reads
// them.
struct PolyhedronMesh {
    const ClippedPolyhedron& solid;

    int32_t CornerCount() const { return solid.cornerCount; }
    Vector3 Corner(int32_t i) const { return solid.corners[i]; }
    int32_t FaceCount() const { return solid.faceCount; }
    Vector3 Plane(int32_t i) const { return solid.faces[i].plane; }
    int32_t EdgeCount() const { return solid.edgeCount; }
    void Edge(int32_t i, int32_t& a, int32_t& b, int32_t& f0, int32_t& f1) const {
        const ClippedPolyhedron::Edge& e = solid.edges[i];
        a = e.a, b = e.b, f0 = e.faces[0], f1 = e.faces[1];
    }
    template <class Pred>
    bool AnyCornerFace(int32_t corner, Pred pred) const {
        for (int32_t k = 0; k < solid.cornerFaceCount[corner]; ++k)
            if (pred(solid.cornerFaces[corner][k])) return true;
        return false;
    }
};

Vector3 Diff(const Vector3& a, const Vector3& b) { return Vector3DiffXYZ(a, b); }

// The point and directional builds share one body over either topology.
template <class Mesh>
bool BuildFromMesh(LightViewVolume& v, const Mesh& mesh, const Vector3& light, bool isPoint) {
    v.Clear();
    if (v.allocator == nullptr) return false;
    const int32_t faces = mesh.FaceCount(), corners = mesh.CornerCount(), edges = mesh.EdgeCount();
    // Front faces, one byte each: on the stack, or for a larger solid from
    // the allocator, given back before the build returns.
    uint8_t local[64];
    FrameArray<uint8_t> more;
    // Gives the larger buffer back on whichever return is taken, the failure ones included.
    struct Give {
        FrameArray<uint8_t>& array;
        CullingAllocator& allocator;
        ~Give() { array.Release(allocator); }
    } give{more, *v.allocator};
    uint8_t* front = local;
    if (faces > 64) {
        if (!more.Reserve(*v.allocator, faces, kLightVolumeAxisTag)) return false;
        front = more.Data();
    }
    bool anyFront = false;
    const Vector3 unit = isPoint ? Vector3() : [&] {
        Vector3 d = Vector3(light.x, light.y, light.z, 0.0f);
        Vector3SafeNormalize(d);
        return d;
    }();
    for (int32_t i = 0; i < faces; ++i) {
        const Vector3 p = mesh.Plane(i);
        // Plane normals point out of the solid, so a positive distance puts a point light in front
        // of a face: with normal (0, 0, 1), w = 5 and the light at z = 8 the distance is 3. For a
        // directional light the sign of the dot product alone counts, and a face parallel to the
        // light falls among the back faces.
        front[i] = isPoint ? (Vector3Dot(p, light) - p.w > 0.0f) : (Vector3Dot(p, light) > 0.0f);
        anyFront = anyFront || front[i];
    }
    // Room for every case at once, so nothing grows one by one.
    const bool ok = v.points.Reserve(*v.allocator, 2 * corners + 1, kLightVolumePointTag) &&
                    v.axes.Reserve(*v.allocator, faces + edges, kLightVolumeAxisTag) &&
                    v.edges.Reserve(*v.allocator, 1 + 2 * edges, kLightVolumeEdgeTag) &&
                    v.extents.Reserve(*v.allocator, faces + edges, kLightVolumeExtentTag);
    if (!ok) {
        v.Clear();
        return false;
    }
    // The adders write at the current count without growing or checking, so a case that adds more
    // must also raise the Reserve sizes above. Points need 2 * corners + 1 because a directional
    // build can add a corner twice and a point build adds the light itself.
    auto addPoint = [&](const Vector3& p) { v.points[v.points.count++] = Vector3(p.x, p.y, p.z, 0.0f); };
    auto addAxis = [&](const Vector3& p) { v.axes[v.axes.count++] = p; };
    auto addEdge = [&](const Vector3& e) { v.edges[v.edges.count++] = Vector3(e.x, e.y, e.z, 0.0f); };
    auto back = [&](int32_t f) { return !front[f]; };
    auto isFront = [&](int32_t f) { return front[f] != 0; };

    if (isPoint && !anyFront) {
        // The light is inside the view: the region is the view itself.
        for (int32_t i = 0; i < faces; ++i) addAxis(mesh.Plane(i));
        for (int32_t i = 0; i < corners; ++i) addPoint(mesh.Corner(i));
        for (int32_t i = 0; i < edges; ++i) {
            int32_t a, b, f0, f1;
            mesh.Edge(i, a, b, f0, f1);
            addEdge(Diff(mesh.Corner(b), mesh.Corner(a)));
        }
    } else if (isPoint) {
        // With the light outside, the region is the hull of the light and the view. Faces turned
        // to the light end up within that hull, so their planes are left out, as are corners that
        // touch front faces alone.
        addPoint(light);
        for (int32_t i = 0; i < faces; ++i)
            if (!front[i]) addAxis(mesh.Plane(i));
        for (int32_t i = 0; i < corners; ++i)
            if (mesh.AnyCornerFace(i, back)) addPoint(mesh.Corner(i));
        for (int32_t i = 0; i < edges; ++i) {
            int32_t a, b, f0, f1;
            mesh.Edge(i, a, b, f0, f1);
            const Vector3 ca = mesh.Corner(a), cb = mesh.Corner(b);
            // An edge between a front and a back face is on the silhouette seen from the light.
            // There the hull gains a side through the light and the edge, with hull edges running
            // from the light to both corners.
            if (front[f0] != front[f1]) {
                Vector3 normal;
                const Vector3 la = Diff(ca, light), lb = Diff(cb, light);
                Vector3Cross(normal, la, lb);
                // The plane passes through the light, so its offset is the normal's dot product
                // with the light. Which way the normal points does not matter here, as Finish
                // stores both ends of the extent.
                normal.w = Vector3Dot(normal, light);
                addAxis(normal);
                addEdge(la);
                addEdge(lb);
            }
            if (!front[f0] || !front[f1]) addEdge(Diff(cb, ca));
        }
    } else {
        // The region is the view swept along the whole light vector, so that vector's length is
        // the sweep distance, while unit serves for directions. Front and back planes both give
        // axes, because sweeping moves a face without turning it and extents are measured on the
        // swept points.
        const Vector3 sweep(light.x, light.y, light.z, 0.0f);
        for (int32_t i = 0; i < faces; ++i) addAxis(mesh.Plane(i));
        addEdge(unit);
        for (int32_t i = 0; i < edges; ++i) {
            int32_t a, b, f0, f1;
            mesh.Edge(i, a, b, f0, f1);
            addEdge(Diff(mesh.Corner(b), mesh.Corner(a)));
        }
        for (int32_t i = 0; i < corners; ++i) {
            const Vector3 c = mesh.Corner(i);
            // A corner with a back face stays in place, one with a front face moves to the far end
            // of the sweep, and a silhouette corner yields both points. Such a corner at z = 2
            // with sweep (0, 0, 10) gives points at z = 2 and z = 12.
            if (mesh.AnyCornerFace(i, back)) addPoint(c);
            if (mesh.AnyCornerFace(i, isFront)) addPoint(Vector3SumXYZ(c, sweep));
        }
        for (int32_t i = 0; i < edges; ++i) {
            int32_t a, b, f0, f1;
            mesh.Edge(i, a, b, f0, f1);
            if (front[f0] == front[f1]) continue;
            Vector3 axis;
            Vector3Cross(axis, unit, Diff(mesh.Corner(b), mesh.Corner(a)));
            // An edge parallel to the sweep spans no side face, and its cross product is zero.
            if (!Vector3IsZero(axis)) addAxis(axis);
        }
    }
    // Finish has to come last: it normalises the axes and measures them against the points
    // gathered above.
    v.Finish();
    return true;
}

// Faces of corner: the polyhedron's face count where it lies.
bool AddCornerFace(ClippedPolyhedron& s, int32_t corner, int32_t face) {
    int32_t& count = s.cornerFaceCount[corner];
    for (int32_t k = 0; k < count; ++k)
        if (s.cornerFaces[corner][k] == face) return true;
    // The limit is tested after the search for duplicates, so a face already listed succeeds even
    // when the table is full.
    if (count >= kClipMaxCornerFaces) return false;
    s.cornerFaces[corner][count++] = face;
    return true;
}

}  // namespace

// Rebuilds the edges and the faces at corners from the face loops, so the loops must be complete
// first. It returns false as soon as a table is full, leaving the tables partly filled;
// BuildClipped then turns to the unclipped view.
bool ClippedPolyhedron::DeriveEdges() {
    edgeCount = 0;
    for (int32_t i = 0; i < cornerCount; ++i) cornerFaceCount[i] = 0;
    for (int32_t f = 0; f < faceCount; ++f) {
        const Face& face = faces[f];
        for (int32_t j = 0; j < face.count; ++j)
            if (!AddCornerFace(*this, loop[face.first + j], f)) return false;
        // A loop of two corners is one edge; of one, none.
        const int32_t sides = face.count >= 3 ? face.count : face.count - 1;
        for (int32_t j = 0; j < sides; ++j) {
            const int32_t a = loop[face.first + j], b = loop[face.first + (j + 1) % face.count];
            int32_t found = -1;
            for (int32_t e = 0; e < edgeCount && found < 0; ++e)
                if ((edges[e].a == a && edges[e].b == b) || (edges[e].a == b && edges[e].b == a)) found = e;
            if (found >= 0) {
                if (edges[found].faces[1] == edges[found].faces[0]) edges[found].faces[1] = f;
                continue;
            }
            if (edgeCount >= kClipMaxEdges) return false;
            // Both face slots start as this face; a second face walking the same two corners, in
            // either direction, takes the second slot. An edge met by one face keeps equal slots,
            // so the builds do not take it for a silhouette edge.
            edges[edgeCount++] = Edge{a, b, {f, f}};
        }
    }
    return true;
}

void LightViewVolume::Clear() {
    points.Clear();
    axes.Clear();
    edges.Clear();
    extents.Clear();
}

void LightViewVolume::Forget() {
    points.Forget();
    axes.Forget();
    edges.Forget();
    extents.Forget();
}

void LightViewVolume::Release() {
    if (allocator == nullptr) {
        Forget();
        return;
    }
    points.Release(*allocator);
    axes.Release(*allocator);
    edges.Release(*allocator);
    extents.Release(*allocator);
}

bool LightViewVolume::BuildFromFrustum(const ViewVolume& view, const Vector3& light, bool isPoint) {
    Clear();
    const int32_t n = view.corners.count / 2;
    // A view without its planes (no room when it was built) bounds nothing.
    if (n < 3 || view.corners.count != 2 * n || view.planes.count != n + 2) return true;
    return BuildFromMesh(*this, FrustumMesh{view, n}, light, isPoint);
}

bool LightViewVolume::BuildFromPolyhedron(const ClippedPolyhedron& solid, const Vector3& light, bool isPoint) {
    return BuildFromMesh(*this, PolyhedronMesh{solid}, light, isPoint);
}

bool LightViewVolume::BuildClipped(const ViewVolume& view, const Vector3& clipPlane, const Vector3& light,
                                   bool isPoint) {
    Clear();
    const int32_t n = view.corners.count / 2;
    if (n < 3 || view.corners.count != 2 * n || view.planes.count != n + 2) return true;
    // The scratch holds views of at most kClipMaxViewSides sides; a larger
    // one is not clipped (the unclipped region holds the clipped one).
    if (n > kClipMaxViewSides) return BuildFromFrustum(view, light, isPoint);
    float s[2 * kClipMaxViewSides];
    bool anyPositive = false, anyNegative = false;
    for (int32_t i = 0; i < 2 * n; ++i) {
        // Signed distance from the clip plane, scaled by the length of its normal. The side where
        // it is zero or more is the one kept.
        s[i] = Vector3Dot(clipPlane, view.corners[i]) - clipPlane.w;
        anyPositive = anyPositive || s[i] > 0.0f;
        anyNegative = anyNegative || s[i] < 0.0f;
    }
    if (!anyPositive) return true;  // nothing of the view is kept: empty
    if (!anyNegative) return BuildFromFrustum(view, light, isPoint);

    ClippedPolyhedron out;
    // Kept corners keep their place through a map; crossing edges get a new
    // corner each, shared by the two faces that meet at the edge.
    int32_t map[2 * kClipMaxViewSides];
    bool onPlane[kClipMaxCorners] = {};
    for (int32_t i = 0; i < 2 * n; ++i) {
        map[i] = s[i] >= 0.0f ? out.cornerCount : -1;
        if (map[i] < 0) continue;
        onPlane[out.cornerCount] = s[i] == 0.0f;
        out.corners[out.cornerCount++] = view.corners[i];
    }
    // Corners from this index on are crossings and lie on the clip plane by construction; for the
    // earlier ones onPlane tells.
    const int32_t keptCount = out.cornerCount;
    const FrustumMesh mesh{view, n};
    int32_t crossing[3 * kClipMaxViewSides];
    for (int32_t e = 0; e < mesh.EdgeCount(); ++e) {
        int32_t a, b, f0, f1;
        mesh.Edge(e, a, b, f0, f1);
        crossing[e] = -1;
        // The signs must be strictly opposite. An endpoint exactly on the plane is already a kept
        // corner, and a crossing there would duplicate it; strict signs also keep the divisor
        // below from being zero.
        if (!((s[a] > 0.0f && s[b] < 0.0f) || (s[a] < 0.0f && s[b] > 0.0f))) continue;
        // Distances 3 at a and -1 at b give t = 3 / 4, three quarters of the way from a to b.
        const float t = s[a] / (s[a] - s[b]);
        const Vector3 ca = view.corners[a], cb = view.corners[b];
        crossing[e] = out.cornerCount;
        out.corners[out.cornerCount++] = Vector3SumXYZ(ca, Vector3ScaledXYZ(Diff(cb, ca), t));
    }
    // The edge of the frustum between two corners.
    auto edgeOf = [&](int32_t a, int32_t b) {
        for (int32_t e = 0; e < mesh.EdgeCount(); ++e) {
            int32_t ea, eb, f0, f1;
            mesh.Edge(e, ea, eb, f0, f1);
            if ((ea == a && eb == b) || (ea == b && eb == a)) return e;
        }
        return -1;
    };
    // Each face's loop of frustum corners, clipped.
    for (int32_t f = 0; f < n + 2; ++f) {
        int32_t corners[kClipMaxViewSides];
        int32_t count = 0;
        if (f < 2) {
            for (int32_t k = 0; k < n; ++k) corners[count++] = f * n + k;
        } else {
            const int32_t k = f - 2, previous = (k + n - 1) % n;
            // The side face is walked around its rim, so neighbours in the loop share an edge that
            // edgeOf can find: face 2 with n = 4 is 3, 0, 4, 7.
            corners[0] = previous, corners[1] = k, corners[2] = n + k, corners[3] = n + previous;
            count = 4;
        }
        ClippedPolyhedron::Face face;
        face.plane = view.planes[f];
        face.first = out.loopCount;
        for (int32_t j = 0; j < count; ++j) {
            const int32_t a = corners[j], b = corners[(j + 1) % count];
            // Writing the kept corner before the crossing on the edge that leaves it preserves the
            // order around the face. Corners c0 to c3 with distances 1, 1, -1, -1 give c0, c1, the
            // crossing on c1-c2 and the crossing on c3-c0.
            if (map[a] >= 0) out.loop[out.loopCount++] = map[a];
            const int32_t e = edgeOf(a, b);
            if (e >= 0 && crossing[e] >= 0) out.loop[out.loopCount++] = crossing[e];
        }
        face.count = out.loopCount - face.first;
        if (face.count == 0) continue;  // wholly removed
        out.faces[out.faceCount++] = face;
    }
    // The cap: the new corners (and kept ones on the plane) in order around
    // their centre, on the plane -P.
    ClippedPolyhedron::Face cap;
    // The kept solid is on the positive side of the clip plane, so the outward normal of the cap
    // is the negated one. Negating w as well keeps it the same plane.
    cap.plane = Vector3(-clipPlane.x, -clipPlane.y, -clipPlane.z, -clipPlane.w);
    cap.first = out.loopCount;
    Vector3 centre;
    for (int32_t i = 0; i < out.cornerCount; ++i) {
        if (i >= keptCount || onPlane[i]) {
            out.loop[out.loopCount++] = i;
            centre = Vector3SumXYZ(centre, out.corners[i]);
        }
    }
    cap.count = out.loopCount - cap.first;
    if (cap.count >= 3) {
        centre = Vector3ScaledXYZ(centre, 1.0f / static_cast<float>(cap.count));
        // u points from the centre to the first cap corner and v is perpendicular to it within the
        // plane, so atan2 gives a corner's angle around the centre. A clip normal that is not of
        // unit length stretches v, which changes the angles but not their order.
        Vector3 u = Diff(out.corners[out.loop[cap.first]], centre), v;
        Vector3SafeNormalize(u);
        Vector3Cross(v, cap.plane, u);
        float angles[kClipMaxLoopIndices];
        for (int32_t j = 0; j < cap.count; ++j) {
            const Vector3 d = Diff(out.corners[out.loop[cap.first + j]], centre);
            angles[j] = std::atan2(Vector3Dot(d, v), Vector3Dot(d, u));
        }
        // Insertion sort of a handful of corners by angle.
        for (int32_t j = 1; j < cap.count; ++j)
            for (int32_t k = j; k > 0 && angles[k] < angles[k - 1]; --k) {
                // Angles and loop indices are swapped together, or the later comparisons would use
                // another corner's angle.
                std::swap(angles[k], angles[k - 1]);
                std::swap(out.loop[cap.first + k], out.loop[cap.first + k - 1]);
            }
        out.faces[out.faceCount++] = cap;
    } else {
        // Fewer than three corners span no face, so the indices already written for the cap are
        // taken back.
        out.loopCount = cap.first;
    }
    // The unclipped region is larger, so falling back to it accepts more than needed instead of
    // losing part of what the clipped one covers.
    if (!out.DeriveEdges()) return BuildFromFrustum(view, light, isPoint);
    return BuildFromPolyhedron(out, light, isPoint);
}

void LightViewVolume::Finish() {
    extents.Clear();
    if (allocator == nullptr || !extents.Reserve(*allocator, axes.count, kLightVolumeExtentTag)) {
        // Without extents the axes cannot be tested: the volume bounds nothing.
        axes.Clear();
        return;
    }
    // Axes are compacted in place; kept does not pass i, so no unread axis is overwritten. extents
    // grows in step with kept, which makes extents[i] the range of axes[i], as the tests below
    // expect.
    int32_t kept = 0;
    for (int32_t i = 0; i < axes.count; ++i) {
        Vector3 axis = axes[i];
        const float length = Vector3Length(axis);
        // A normal without length separates nothing.
        if (!(length > 0.0f) || !std::isfinite(length)) continue;
        // SphereTouchesLightVolume compares a radius directly with the extents, which holds only
        // for unit axes. w is scaled along with the normal so the plane stays where it was.
        const float inverse = 1.0f / length;
        axis = Vector3(axis.x * inverse, axis.y * inverse, axis.z * inverse, axis.w * inverse);
        axes[kept++] = axis;
        extents[extents.count++] = ExtentAlong(axis);
    }
    axes.count = kept;
}

CullingInterval LightViewVolume::ExtentAlong(const Vector3& axis) const {
    // The interval starts inverted so that the first point sets both ends; without points it stays
    // inverted. The axis need not have unit length, as the range simply scales with it.
    CullingInterval out{FLT_MAX, -FLT_MAX};
    for (int32_t i = 0; i < points.count; ++i) {
        const float d = Vector3Dot(axis, points[i]);
        out.minimum = std::min(out.minimum, d);
        out.maximum = std::max(out.maximum, d);
    }
    return out;
}

bool SphereTouchesLightVolume(const Vector3& centre, float radius, const LightViewVolume& volume) {
    // Only the stored axes are tested, so a true answer can be wrong near corners. With extents of
    // -1 to 1 on x and y, a sphere at (1.9, 1.9) of radius 1 passes both axes although the corner
    // (1, 1) is about 1.27 away. A false answer is exact, because that axis separates the two.
    for (int32_t i = 0; i < volume.AxisCount(); ++i) {
        const float p = Vector3Dot(volume.axes[i], centre);
        const CullingInterval& e = volume.extents[i];
        if (p < e.minimum - radius || p > e.maximum + radius) return false;
    }
    return true;
}

int32_t BoxAgainstLightVolume(const Vector3 axes[3], const Vector3& centre, const LightViewVolume& volume) {
    bool inside = true;
    for (int32_t i = 0; i < volume.AxisCount(); ++i) {
        const Vector3& n = volume.axes[i];
        const float c = Vector3Dot(n, centre);
        // axes are the box's half-extent vectors, so r is its reach to either side of c along n.
        // With c = 10 and r = 2 the box spans 8 to 12 and misses an extent that ends at 7.
        const float r = std::fabs(Vector3Dot(n, axes[0])) + std::fabs(Vector3Dot(n, axes[1])) +
                        std::fabs(Vector3Dot(n, axes[2]));
        const CullingInterval& e = volume.extents[i];
        if (e.minimum > c + r || e.maximum < c - r) return kBoxOutside;
        inside = inside && c - r >= e.minimum && c + r <= e.maximum;
    }
    // The stored axes include the region's face normals, so a box within their ranges lies inside
    // and needs none of the costlier tests below.
    if (inside) return kBoxInside;
    // The box's own extent along an axis: centre +- the sum over its axes.
    auto separates = [&](const Vector3& axis) {
        const float c = Vector3Dot(axis, centre);
        const float r = std::fabs(Vector3Dot(axis, axes[0])) + std::fabs(Vector3Dot(axis, axes[1])) +
                        std::fabs(Vector3Dot(axis, axes[2]));
        const CullingInterval e = volume.ExtentAlong(axis);
        return e.minimum > c + r || e.maximum < c - r;
    };
    // Box and region can still be apart along a box axis, or along the cross product of a region
    // edge and a box axis. These complete the separating-axis test; their extents depend on the
    // box, so they are measured from the points on the spot.
    for (int32_t k = 0; k < 3; ++k)
        if (separates(axes[k])) return kBoxOutside;
    for (int32_t i = 0; i < volume.edges.count; ++i) {
        for (int32_t k = 0; k < 3; ++k) {
            Vector3 axis;
            Vector3Cross(axis, volume.edges[i], axes[k]);
            // A region edge nearly parallel to the box axis gives a cross product close to zero,
            // whose direction is mostly rounding error.
            if (Vector3LengthSquared(axis) < kVectorZeroEpsilon) continue;
            if (separates(axis)) return kBoxOutside;
        }
    }
    return kBoxPartlyInside;
}

int32_t CellBoxAgainstLightVolume(const LightViewVolume& volume, const CullingBox& box) {
    // A volume without axes starts as not inside, so it answers partly inside. Box axes and edge
    // pairs are not tried here, which means a box that is apart from the region can also be
    // reported as partly inside; callers can rely on the outside answer, but not on partly inside
    // as proof of contact.
    bool inside = volume.AxisCount() != 0;
    for (int32_t i = 0; i < volume.AxisCount(); ++i) {
        const CullingInterval b = BoxInterval(box, volume.axes[i]);
        const CullingInterval& e = volume.extents[i];
        if (b.maximum < e.minimum || b.minimum > e.maximum) return kBoxOutside;
        inside = inside && b.minimum >= e.minimum && b.maximum <= e.maximum;
    }
    return inside ? kBoxInside : kBoxPartlyInside;
}

bool CullingVolumeTouchesLightVolume(const CullingVolume& bounds, const LightViewVolume& volume) {
    switch (bounds.kind) {
        case kCullingVolumeSphere:
            // A sphere keeps its centre in the first row and its radius in that row's w; an
            // oriented box keeps half-extent vectors in rows 0 to 2 and its centre in row 3.
            return SphereTouchesLightVolume(bounds.rows[0], bounds.rows[0].w, volume);
        case kCullingVolumeOrientedBox:
            return BoxAgainstLightVolume(bounds.rows, bounds.rows[3], volume) != kBoxOutside;
        case kCullingVolumeEmpty:
            return false;
        default:
            // A kind not handled above has no test here and counts as touching, so it is kept
            // rather than culled.
            return true;
    }
}

}  // namespace qel
