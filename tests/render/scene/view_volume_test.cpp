/*
 * Builds view volumes from view descriptions and checks their planes, corners and reference point,
 * then asks them which culling volumes they touch. Planes 0 and 1 are near and far, 2 to 5 the
 * sides; corners 0 to 3 form the near ring and 4 to 7 the far ring behind it. Plane normals point
 * outward, with the offset in w. Storage comes from a counting allocator that can refuse, which
 * the later tests use to check reuse, release and failure. That allocator is declared before the
 * volumes using it, because they give their storage back on destruction.
 */
#include "render/scene/view_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

namespace {

using qel::CullingVolume;
using qel::Matrix4;
using qel::RenderViewDesc;
using qel::Vector3;
using qel::ViewVolume;

// General-heap storage that records the tags it was asked for and can refuse.
class HeapCullingAllocator : public qel::CullingAllocator {
public:
    // The tag is noted before the refusal, so refused requests are listed too. A refusal clears
    // the record it was handed, so a caller that wants to keep its old storage has to pass a fresh
    // record. The memory is returned uninitialised.
    void* Allocate(qel::CullingArrayRecord& array, size_t elementSize, int32_t count, int32_t tag) override {
        tags.push_back(tag);
        if (refuse) {
            array = {};
            return nullptr;
        }
        array.data = ::operator new(elementSize * static_cast<size_t>(count), std::align_val_t{16});
        array.capacity = count;
        ++live;
        return array.data;
    }
    // The alignment must match the one used to allocate. The record keeps its old pointer and
    // capacity; resetting them is left to the caller.
    void Free(qel::CullingArrayRecord& array) override {
        ::operator delete(array.data, std::align_val_t{16});
        --live;
    }

    std::vector<int32_t> tags;
    // Blocks handed out and not yet given back; refusals don't count.
    int live = 0;
    bool refuse = false;
};

// ToleranceAt widens this with distance: at a far corner (100, 100, 100), about 173 from the
// origin, it allows roughly 0.018.
constexpr float kTolerance = 1e-3f;

// Rounding grows with the distance from the origin.
float ToleranceAt(const Vector3& p) { return kTolerance * (1.0f + qel::Vector3Length(p) * 0.1f); }

// Compares each axis by itself and ignores w. A NaN in x, y or z makes it false, since comparisons
// with NaN fail.
bool Near(const Vector3& a, const Vector3& b, float tolerance = kTolerance) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

std::vector<Vector3> Corners(const ViewVolume& v, int from, int count) {
    std::vector<Vector3> out;
    for (int i = from; i < from + count; ++i) out.push_back(v.corners[i]);
    return out;
}

// Signed distance outside a plane of the volume (positive: outside).
float Outside(const Vector3& plane, const Vector3& p) { return qel::Vector3Dot(plane, p) - plane.w; }

// With a half-angle tangent of 1 and aspect 1, the half width at depth z is z itself: the near
// corners lie at 1 and the far ones at 100 on x and y.
RenderViewDesc Perspective(const Matrix4& camera) {
    RenderViewDesc view;
    view.fieldOfView = 1.5707964f;  // a right angle: tan of its half is 1
    view.aspect = 1.0f;
    view.nearPlane = 1.0f;
    view.farPlane = 100.0f;
    view.camera = camera;
    return view;
}

Matrix4 Mirrored() {  // x flipped: determinant -1
    Matrix4 m;
    m.m[0][0] = -1.0f;
    return m;
}

// The angles and offsets all differ, so a swapped axis or a lost translation shows up. There is no
// scale or mirroring, so radii stay valid and the corner order is that of the identity.
Matrix4 TurnedAndMoved() {
    Matrix4 m;
    qel::Matrix4BuildRotationXYZ(m, Vector3(0.3f, -0.8f, 1.9f));
    qel::Matrix4SetTranslation(m, Vector3(12.0f, -7.0f, 3.5f));
    return m;
}

// Every side plane 2 + k passes through near corners k - 1 and k and the far
// corners behind them; every plane passes through its corners and has all
// corners on its inner side; the volume's centre is strictly inside.
void ExpectConsistent(const ViewVolume& v, const char* what) {
    // The counts are asserted first because the loops index up to these limits. A failed assertion
    // leaves only this helper, and the calling test goes on.
    ASSERT_EQ(v.planes.count, 6) << what;
    ASSERT_EQ(v.corners.count, 8) << what;
    Vector3 centre;
    for (int i = 0; i < 8; ++i) centre = centre + v.corners[i] * 0.125f;
    for (int k = 0; k < 4; ++k) {
        const Vector3& side = v.planes[2 + k];
        // Wraps round the ring: for k = 0 it is 3, so side plane 2 is checked against corners 3,
        // 0, 7 and 4.
        const int previous = (k + 3) % 4;
        for (int corner : {previous, k, previous + 4, k + 4})
            EXPECT_NEAR(Outside(side, v.corners[corner]), 0.0f, ToleranceAt(v.corners[corner]))
                << what << " side " << 2 + k << " corner " << corner;
    }
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_NEAR(Outside(v.planes[0], v.corners[corner]), 0.0f, ToleranceAt(v.corners[corner])) << what << " near";
        EXPECT_NEAR(Outside(v.planes[1], v.corners[4 + corner]), 0.0f, ToleranceAt(v.corners[4 + corner]))
            << what << " far";
    }
    for (int p = 0; p < 6; ++p) {
        // Strict, with no tolerance: a plane facing the wrong way would still pass through its own
        // corners, but it would put the centre outside.
        EXPECT_LT(Outside(v.planes[p], centre), 0.0f) << what << " plane " << p;
        for (int corner = 0; corner < 8; ++corner)
            EXPECT_LT(Outside(v.planes[p], v.corners[corner]), ToleranceAt(v.corners[corner])) << what;
    }
}

TEST(ViewVolume, Build_DefaultDescriptionIsAParallelUnitSquareFromOneToAHundred) {
    HeapCullingAllocator heap;
    ViewVolume v(&heap);
    RenderViewDesc view;
    view.Init();
    ASSERT_TRUE(v.Build(view));
    EXPECT_EQ(v.perspective, 0);
    EXPECT_TRUE(Near(v.referencePoint, Vector3(0.0f, 0.0f, 1.0f)));
    // The identity keeps handedness: both rings run 3, 2, 1, 0 of the view-space order.
    const std::vector<Vector3> nearRing = {Vector3(-0.5f, 0.5f, 1.0f), Vector3(0.5f, 0.5f, 1.0f),
                                           Vector3(0.5f, -0.5f, 1.0f), Vector3(-0.5f, -0.5f, 1.0f)};
    const std::vector<Vector3> nearCorners = Corners(v, 0, 4);
    const std::vector<Vector3> farCorners = Corners(v, 4, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Near(nearCorners[i], nearRing[i])) << i;
        EXPECT_TRUE(Near(farCorners[i], Vector3(nearRing[i].x, nearRing[i].y, 100.0f))) << i;
        // Near ignores w, so it gets a check of its own.
        EXPECT_EQ(v.corners[i].w, 0.0f);
    }
    ExpectConsistent(v, "default");
    // The volume is exactly the box |x|, |y| <= 0.5, 1 <= z <= 100.
    struct Probe {
        Vector3 point;
        bool inside;
    };
    // The probes sit 0.01 to either side of the limits. (0.51, 0, 50), for example, is 0.01
    // outside the right side and inside the other five planes, which is enough to be outside.
    for (const Probe& p : {Probe{Vector3(0.49f, -0.49f, 50.0f), true}, Probe{Vector3(0.51f, 0.0f, 50.0f), false},
                           Probe{Vector3(0.0f, -0.51f, 50.0f), false}, Probe{Vector3(0.0f, 0.0f, 0.99f), false},
                           Probe{Vector3(0.0f, 0.0f, 100.01f), false}, Probe{Vector3(0.0f, 0.0f, 1.01f), true}}) {
        bool inside = true;
        for (int i = 0; i < 6; ++i) inside = inside && Outside(v.planes[i], p.point) <= 0.0f;
        EXPECT_EQ(inside, p.inside) << p.point.x << " " << p.point.y << " " << p.point.z;
    }
}

TEST(ViewVolume, Build_PerspectiveCornersAndWindingByDeterminant) {
    HeapCullingAllocator heap;
    ViewVolume v(&heap);
    const float n = 1.0f, f = 100.0f;
    // View-space order of the corners before any reversal.
    const Vector3 ring[4] = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0), Vector3(-1, 1, 0)};

    ASSERT_TRUE(v.Build(Perspective(Matrix4{})));
    EXPECT_EQ(v.perspective, 1);
    EXPECT_TRUE(Near(v.referencePoint, Vector3(0.0f, 0.0f, 0.0f)));
    // Corner 0 is ring[3] scaled by the depth: (-1, 1, 1) near and (-100, 100, 100) far. The far
    // ring gets a wider tolerance because its coordinates are a hundred times larger.
    for (int i = 0; i < 4; ++i) {  // positive determinant: reversed rings
        EXPECT_TRUE(Near(v.corners[i], Vector3(ring[3 - i].x * n, ring[3 - i].y * n, n))) << i;
        EXPECT_TRUE(Near(v.corners[4 + i], Vector3(ring[3 - i].x * f, ring[3 - i].y * f, f), 0.02f)) << i;
    }
    ExpectConsistent(v, "identity");

    // Mirroring turns the winding round, so leaving out the reversal keeps it the same in world
    // space. Corners 0 to 2 now run (1, -1), (-1, -1), (-1, 1), clockwise in x and y just as for
    // the identity.
    const Matrix4 mirror = Mirrored();
    ASSERT_TRUE(v.Build(Perspective(mirror)));
    for (int i = 0; i < 4; ++i) {  // negative determinant: the order of the view-space rings, mirrored
        EXPECT_TRUE(Near(v.corners[i], Vector3(-ring[i].x * n, ring[i].y * n, n))) << i;
        EXPECT_TRUE(Near(v.corners[4 + i], Vector3(-ring[i].x * f, ring[i].y * f, f), 0.02f)) << i;
    }
    ExpectConsistent(v, "mirrored");
}

TEST(ViewVolume, Build_MovesEverythingToWorldSpace) {
    HeapCullingAllocator heap;
    ViewVolume local(&heap);
    ViewVolume world(&heap);
    const Matrix4 m = TurnedAndMoved();
    RenderViewDesc view = Perspective(Matrix4{});
    view.aspect = 1.5f;
    view.nearPlane = 2.0f;
    view.farPlane = 40.0f;
    // Built before the camera is set, so the two volumes differ in nothing but the camera matrix.
    ASSERT_TRUE(local.Build(view));
    view.camera = m;
    ASSERT_TRUE(world.Build(view));
    ExpectConsistent(world, "turned and moved");
    EXPECT_TRUE(Near(world.referencePoint, Vector3(12.0f, -7.0f, 3.5f)));
    // Same handedness as the identity, so the same corner order, moved.
    for (int i = 0; i < 8; ++i) {
        Vector3 moved;
        qel::Matrix4TransformPoint(moved, m, local.corners[i]);
        EXPECT_TRUE(Near(world.corners[i], moved)) << i;
    }
    // A parallel view's reference point is one unit ahead of the camera.
    view.fieldOfView = 0.0f;
    // The near plane is at 2 here, so this tells a fixed distance of one unit from the near
    // distance. In the default description both are 1.
    ASSERT_TRUE(world.Build(view));
    EXPECT_EQ(world.perspective, 0);
    EXPECT_TRUE(Near(world.referencePoint, Vector3(12.0f + m.m[2][0], -7.0f + m.m[2][1], 3.5f + m.m[2][2])));
}

// The radius travels in w of the centre's row.
CullingVolume Sphere(const Vector3& c, float r) {
    CullingVolume v;
    v.kind = qel::kCullingVolumeSphere;
    v.rows[0] = Vector3(c.x, c.y, c.z, r);
    return v;
}

// The axis is expected at unit length; the far end is start + axis * length, and the radius
// reaches beyond both ends.
CullingVolume Capsule(const Vector3& start, const Vector3& axis, float radius, float length) {
    CullingVolume v;
    v.kind = qel::kCullingVolumeCapsule;
    v.rows[0] = start;
    v.rows[1] = axis;
    v.rows[2] = Vector3(radius, length, 0.0f, 0.0f);
    return v;
}

CullingVolume Cone(const Vector3& origin, const Vector3& end, float farRadius, float nearRadius) {
    CullingVolume v;
    qel::BuildCone(v, origin, end, farRadius, nearRadius);
    return v;
}

// The first three rows are the box's axes scaled by its half extents, here along the coordinate
// axes; the last is its centre.
CullingVolume Box(const Vector3& halfExtents, const Vector3& centre) {
    CullingVolume v;
    v.kind = qel::kCullingVolumeOrientedBox;
    v.rows[0] = Vector3(halfExtents.x, 0.0f, 0.0f);
    v.rows[1] = Vector3(0.0f, halfExtents.y, 0.0f);
    v.rows[2] = Vector3(0.0f, 0.0f, halfExtents.z);
    v.rows[3] = centre;
    return v;
}

// The first row would be a small sphere far outside the test volumes, so when such a volume
// touches, the answer comes from its kind and not from its position.
CullingVolume OfKind(uint32_t kind) {
    CullingVolume v;
    v.kind = kind;
    v.rows[0] = Vector3(1e6f, 1e6f, -1e6f, 1.0f);
    return v;
}

TEST(ViewVolume, Touches_ByKind) {
    HeapCullingAllocator heap;
    ViewVolume v(&heap);
    RenderViewDesc view;  // parallel: |x|, |y| <= 0.5, 1 <= z <= 100
    ASSERT_TRUE(v.Build(view));
    const Vector3 alongZ(0.0f, 0.0f, 1.0f);
    const Vector3 alongX(1.0f, 0.0f, 0.0f);
    // Makes (diagonal, -diagonal, 0) a unit vector, so a length of 2 * sqrt(2) moves a capsule by
    // 2 along x and -2 along y.
    const float diagonal = std::sqrt(0.5f);
    struct Case {
        const char* what;
        CullingVolume volume;
        bool touches;
    };
    // Contact counts as touching: a sphere at z = 0.5 with radius 0.5 just reaches the near plane
    // at 1, while one at 0.49 stops at 0.99. The capsule past the corner runs from (0, 2) to (2,
    // 0). Below y = 0.6, the top side plus its radius, x is at least 1.4, beyond the 0.6 allowed
    // on the right. The one across the corner starts at (0, 0.8) and passes through (0.4, 0.4),
    // inside.
    const Case cases[] = {
        {"sphere inside", Sphere(Vector3(0.0f, 0.0f, 50.0f), 0.1f), true},
        {"sphere exactly its radius before the near plane", Sphere(Vector3(0.0f, 0.0f, 0.5f), 0.5f), true},
        {"sphere just beyond its radius before the near plane", Sphere(Vector3(0.0f, 0.0f, 0.49f), 0.5f), false},
        {"sphere just within its radius beside a side", Sphere(Vector3(0.749f, 0.0f, 50.0f), 0.25f), true},
        {"sphere beyond its radius beside a side", Sphere(Vector3(0.76f, 0.0f, 50.0f), 0.25f), false},
        {"sphere beyond the far plane", Sphere(Vector3(0.0f, 0.0f, 101.0f), 0.5f), false},
        {"capsule across the near plane", Capsule(Vector3(0.0f, 0.0f, -3.0f), alongZ, 0.1f, 5.0f), true},
        {"capsule wholly behind the near plane", Capsule(Vector3(0.0f, 0.0f, -3.0f), alongZ, 0.1f, 3.5f), false},
        {"capsule across the whole volume", Capsule(Vector3(-5.0f, 0.0f, 50.0f), alongX, 0.1f, 10.0f), true},
        // Each end lies inside some planes, but the part left after the top side
        // clips it lies beyond the right side: past the corner, outside.
        {"capsule past the corner, outside after clipping",
         Capsule(Vector3(0.0f, 2.0f, 50.0f), Vector3(diagonal, -diagonal, 0.0f), 0.1f, 2.0f * std::sqrt(2.0f)), false},
        {"capsule across the corner",
         Capsule(Vector3(0.0f, 0.8f, 50.0f), Vector3(diagonal, -diagonal, 0.0f), 0.1f, 0.8f * std::sqrt(2.0f)), true},
        {"cone across the near plane", Cone(Vector3(0.0f, 0.0f, -2.0f), Vector3(0.0f, 0.0f, 3.0f), 1.0f, 0.2f), true},
        {"cone wholly behind the near plane", Cone(Vector3(0.0f, 0.0f, -2.0f), Vector3(0.0f, 0.0f, 0.0f), 0.9f, 0.2f),
         false},
        {"cone reaching in from a side", Cone(Vector3(3.0f, 0.0f, 50.0f), Vector3(0.3f, 0.0f, 50.0f), 0.4f, 0.1f),
         true},
        {"cone short of a side", Cone(Vector3(3.0f, 0.0f, 50.0f), Vector3(1.0f, 0.0f, 50.0f), 0.4f, 0.1f), false},
        {"box straddling a side", Box(Vector3(1.0f, 1.0f, 1.0f), Vector3(1.2f, 0.0f, 50.0f)), true},
        {"box beside a side", Box(Vector3(1.0f, 1.0f, 1.0f), Vector3(1.6f, 0.0f, 50.0f)), false},
        {"empty", OfKind(qel::kCullingVolumeEmpty), false},
        {"unbounded", OfKind(qel::kCullingVolumeUnbounded), true},
        {"unknown kind", OfKind(7), true},
    };
    for (const Case& c : cases) EXPECT_EQ(v.Touches(c.volume), c.touches) << c.what;

    // A perspective view tests the same way after moving to world space.
    ASSERT_TRUE(v.Build(Perspective(TurnedAndMoved())));
    // Both are placed in view space and then moved by the camera's own matrix, so the expected
    // answers don't depend on that matrix. The second ends at z = -4, well behind the near plane
    // at 1.
    CullingVolume ahead = Sphere(Vector3(0.0f, 0.0f, 50.0f), 0.1f);
    CullingVolume behind = Sphere(Vector3(0.0f, 0.0f, -5.0f), 1.0f);
    qel::TransformCullingVolume(ahead, TurnedAndMoved());
    qel::TransformCullingVolume(behind, TurnedAndMoved());
    EXPECT_TRUE(v.Touches(ahead));
    EXPECT_FALSE(v.Touches(behind));
}

TEST(ViewVolume, Arrays_TaggedReusedAndReleased) {
    HeapCullingAllocator heap;
    {
        ViewVolume v(&heap);
        ASSERT_TRUE(v.Build(RenderViewDesc{}));
        // One request for each array, planes first.
        EXPECT_EQ(heap.tags, (std::vector<int32_t>{qel::kViewVolumePlaneTag, qel::kViewVolumeCornerTag}));
        ASSERT_TRUE(v.Build(Perspective(Matrix4{})));
        EXPECT_EQ(heap.tags.size(), 2u);  // rebuilt in place
        v.Clear();
        EXPECT_EQ(v.planes.count, 0);
        EXPECT_EQ(v.corners.count, 0);
        EXPECT_EQ(heap.live, 2);  // cleared, not freed
    }
    // Leaving the scope destroyed the volume, and that gave both blocks back.
    EXPECT_EQ(heap.live, 0);
}

// Without storage the volume has no planes and so culls nothing away.
TEST(ViewVolume, Build_WithoutStorageKeepsEverything) {
    HeapCullingAllocator heap;
    heap.refuse = true;
    ViewVolume v(&heap);
    EXPECT_FALSE(v.Build(RenderViewDesc{}));
    EXPECT_EQ(v.planes.count, 0);
    EXPECT_EQ(v.corners.count, 0);
    EXPECT_TRUE(v.Touches(Sphere(Vector3(0.0f, 0.0f, -1000.0f), 1.0f)));
    EXPECT_TRUE(v.Touches(Capsule(Vector3(0.0f, 0.0f, -1000.0f), Vector3(1.0f, 0.0f, 0.0f), 1.0f, 1.0f)));
    // The kind decides before any plane does: an empty volume stays untouched even where there are
    // no planes to reject it.
    EXPECT_FALSE(v.Touches(OfKind(qel::kCullingVolumeEmpty)));
    // A refused build leaves the volume usable. Once storage is there it builds, and the sphere
    // kept above is now culled.
    heap.refuse = false;
    EXPECT_TRUE(v.Build(RenderViewDesc{}));
    EXPECT_FALSE(v.Touches(Sphere(Vector3(0.0f, 0.0f, -1000.0f), 1.0f)));

    // Having no allocator at all ends the same way as a refusal.
    ViewVolume unbound(nullptr);
    EXPECT_FALSE(unbound.Build(RenderViewDesc{}));
    EXPECT_TRUE(unbound.Touches(Sphere(Vector3(0.0f, 0.0f, -1000.0f), 1.0f)));
}

TEST(FrameArray, Reserve_KeepsElementsWhenGrowingAndWhenRefused) {
    HeapCullingAllocator heap;
    qel::FrameArray<int32_t> array;
    ASSERT_TRUE(array.Reserve(heap, 2, 5));
    array[0] = 11;
    array[1] = 22;
    // The count is set by hand: Reserve is asked for room, and the count says how many elements
    // are in use.
    array.count = 2;
    ASSERT_TRUE(array.Reserve(heap, 2, 5));
    EXPECT_EQ(heap.live, 1);  // already room: nothing allocated
    ASSERT_TRUE(array.Reserve(heap, 8, 5));
    EXPECT_EQ(heap.live, 1);  // the old storage was given back
    EXPECT_EQ(array.Capacity(), 8);
    EXPECT_EQ(array[0], 11);
    EXPECT_EQ(array[1], 22);
    heap.refuse = true;
    // The heap clears the record it refuses, so the old capacity and elements survive only if
    // Reserve asks with a separate record and swaps after success.
    EXPECT_FALSE(array.Reserve(heap, 64, 5));
    EXPECT_EQ(array.Capacity(), 8);
    EXPECT_EQ(array.count, 2);
    EXPECT_EQ(array[1], 22);
    // Free leaves the pointer in the record, so the null data and zero count checked below are the
    // work of Release.
    array.Release(heap);
    EXPECT_EQ(heap.live, 0);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.Data(), nullptr);
}

}  // namespace
