// The light view volume: the hull of the view and a point light, the view
// swept away from a directional light, the view clipped by a plane first,
// the axis set made from it, and the sphere and box tests against it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/scene/convex_volume.h"
#include "render/scene/light_view_volume.h"
#include "render/scene/scene_light_fixture.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/view_volume.h"

namespace {

using qel::CullingBox;
using qel::LightViewVolume;
using qel::Vector3;
using qel::ViewVolume;

// A view polyhedron of n sides around the z axis: near corners at radius 1
// on z = 1, far corners at radius 100 on z = 100, planes outward.
void BuildPrism(ViewVolume& v, qel::CullingAllocator& alloc, int32_t n) {
    // Corners are appended ring by ring, so near corner k sits at index k and far corner k at n +
    // k, which the side planes below rely on.
    v.planes.Reserve(alloc, n + 2, 0);
    v.corners.Reserve(alloc, 2 * n, 1);
    for (int32_t ring = 0; ring < 2; ++ring)
        for (int32_t k = 0; k < n; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(n);
            const float r = ring == 0 ? 1.0f : 100.0f, z = ring == 0 ? 1.0f : 100.0f;
            v.corners[v.corners.count++] = Vector3(r * std::cos(a), r * std::sin(a), z, 0.0f);
        }
    // A plane holds its outward normal in xyz and its distance in w, so a point is inside where
    // dot(normal, p) <= w. Here -z <= -1 means z >= 1.
    v.planes[v.planes.count++] = Vector3(0, 0, -1, -1);
    v.planes[v.planes.count++] = Vector3(0, 0, 1, 100);
    const Vector3 inside(0, 0, 50);
    for (int32_t k = 0; k < n; ++k) {
        // Side k goes through near corners k - 1 and k and far corner k. Adding n before the
        // modulo wraps k = 0 to corner n - 1 instead of index -1.
        const Vector3 a = v.corners[(k + n - 1) % n], b = v.corners[k], c = v.corners[n + k];
        Vector3 normal;
        qel::Vector3Cross(normal, qel::Vector3DiffXYZ(b, a), qel::Vector3DiffXYZ(c, a));
        qel::Vector3Normalize(normal);
        float w = qel::Vector3Dot(normal, a);
        // The cross product does not settle the sign. If the inside point lies beyond the plane,
        // normal and w are negated together, which keeps the same plane and turns it outward.
        if (qel::Vector3Dot(normal, inside) > w) normal = Vector3(-normal.x, -normal.y, -normal.z), w = -w;
        normal.w = w;
        v.planes[v.planes.count++] = normal;
    }
}

bool HasPoint(const LightViewVolume& v, const Vector3& p) {
    for (int32_t i = 0; i < v.points.count; ++i)
        if (std::fabs(v.points[i].x - p.x) < 1e-3f && std::fabs(v.points[i].y - p.y) < 1e-3f &&
            std::fabs(v.points[i].z - p.z) < 1e-3f)
            return true;
    return false;
}

// A cosine above 0.9999 means within about 0.8 degrees, which holds only if both vectors have unit
// length. The sign counts: the opposite direction does not match.
bool HasAxis(const LightViewVolume& v, const Vector3& n) {
    for (int32_t i = 0; i < v.AxisCount(); ++i)
        if (qel::Vector3Dot(v.axes[i], n) > 0.9999f) return true;
    return false;
}

class LightVolume : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(view.Build(FixedLightView(1000.0f))); }
    // The allocator is declared first so that it exists before the view and the volume take its
    // address and is destroyed after them.
    qel::DefaultCullingAllocator alloc;
    ViewVolume view{&alloc};
    LightViewVolume volume{&alloc};
};

TEST_F(LightVolume, APointLightInsideTheViewGivesTheViewItself) {
    ASSERT_TRUE(volume.BuildFromFrustum(view, Vector3(0, 0, 500), true));
    EXPECT_EQ(volume.AxisCount(), 6);
    EXPECT_EQ(volume.points.count, 8);
    EXPECT_EQ(volume.edges.count, 12);
    for (int32_t i = 0; i < volume.AxisCount(); ++i) {
        EXPECT_NEAR(qel::Vector3Length(volume.axes[i]), 1.0f, 1e-5f);
        EXPECT_LE(volume.extents[i].minimum, volume.extents[i].maximum);
    }
    EXPECT_TRUE(qel::SphereTouchesLightVolume(Vector3(0, 0, 500), 1, volume));
    EXPECT_FALSE(qel::SphereTouchesLightVolume(Vector3(0, 0, -20), 1, volume)) << "behind the camera";
    EXPECT_FALSE(qel::SphereTouchesLightVolume(Vector3(0, 0, 1200), 1, volume)) << "past the far plane";
}

TEST_F(LightVolume, APointLightBehindTheCameraJoinsTheHullAndTheNearPlaneGoes) {
    const Vector3 light(0, 0, -50);
    // The light joins as a point, and the near plane goes because the light lies on its outer
    // side. The near corners fall inside the hull of the light and the far corners, so five points
    // remain.
    ASSERT_TRUE(volume.BuildFromFrustum(view, light, true));
    EXPECT_TRUE(HasPoint(volume, light));
    EXPECT_FALSE(HasAxis(volume, Vector3(0, 0, -1))) << "the near plane faces the light";
    EXPECT_TRUE(HasAxis(volume, Vector3(0, 0, 1))) << "the far plane is kept";
    EXPECT_EQ(volume.points.count, 1 + 4) << "the light and the far corners";
    struct Case {
        const char* what;
        Vector3 centre;
        bool touches;
    } cases[] = {{"between the light and the camera", Vector3(0, 0, -25), true},
                 {"in the view", Vector3(0, 0, 300), true},
                 {"behind the light", Vector3(0, 0, -80), false},
                 {"far to the side of the light", Vector3(400, 0, -45), false}};
    for (const Case& c : cases)
        EXPECT_EQ(qel::SphereTouchesLightVolume(c.centre, 1, volume), c.touches) << c.what;
}

TEST_F(LightVolume, ADirectionalLightSweepsTheViewAwayFromItAndKeepsEveryPlane) {
    const Vector3 sweep(0, 0, -qel::kDirectionalSweep);  // the light's z axis is +z
    ASSERT_TRUE(volume.BuildFromFrustum(view, sweep, false));
    for (int32_t i = 0; i < view.planes.count; ++i) {
        Vector3 n = view.planes[i];
        n.w = 0;
        qel::Vector3Normalize(n);
        EXPECT_TRUE(HasAxis(volume, n)) << "plane " << i;
    }
    bool swept = false;
    // Near 1e10 neighbouring floats are 1024 apart, so a corner's own z is mostly lost in
    // rounding; the bar asks only for the size of the sweep.
    for (int32_t i = 0; i < volume.points.count; ++i) swept = swept || volume.points[i].z < -0.99e10f;
    EXPECT_TRUE(swept);
    ASSERT_GE(volume.edges.count, 1);
    EXPECT_NEAR(volume.edges[0].z, -1.0f, 1e-6f) << "the unit light direction first";
    EXPECT_TRUE(qel::SphereTouchesLightVolume(Vector3(0, 0, -1e6f), 1, volume)) << "up the light from the view";
    EXPECT_FALSE(qel::SphereTouchesLightVolume(Vector3(0, 0, 2000), 1, volume)) << "past the far plane";
}

TEST_F(LightVolume, AClipPlaneKeepingTheWholeViewChangesNothing) {
    LightViewVolume plain(&alloc);
    for (const Vector3& light : {Vector3(0, 0, -50), Vector3(0, 0, -qel::kDirectionalSweep)}) {
        // One loop covers both kinds of light: z = -50 is above -1e9 and counts as a position, the
        // sweep lies below it and counts as an offset.
        const bool isPoint = light.z > -1e9f;
        ASSERT_TRUE(plain.BuildFromFrustum(view, light, isPoint));
        // A clip plane keeps the side where dot(n, p) >= w, the reverse of the view's outward
        // planes; here z >= -5 holds for the whole view.
        ASSERT_TRUE(volume.BuildClipped(view, Vector3(0, 0, 1, -5), light, isPoint));
        // The counts are asserted first because the loop indexes both volumes up to plain's count.
        // They also show that a build replaces the previous one, since both volumes are built
        // twice.
        ASSERT_EQ(volume.points.count, plain.points.count);
        ASSERT_EQ(volume.AxisCount(), plain.AxisCount());
        ASSERT_EQ(volume.edges.count, plain.edges.count);
        for (int32_t i = 0; i < plain.AxisCount(); ++i) {
            // The comparison is exact, so the clipped build has to pass uncut corners on with
            // their values unchanged.
            EXPECT_EQ(volume.extents[i].minimum, plain.extents[i].minimum);
            EXPECT_EQ(volume.extents[i].maximum, plain.extents[i].maximum);
        }
    }
}

TEST_F(LightVolume, AClipPlaneCutsTheViewAndOneThatKeepsNothingEmptiesIt) {
    // Keep z >= 100 with the light inside the kept part: the region is the
    // cut view, closed by the plane.
    ASSERT_TRUE(volume.BuildClipped(view, Vector3(0, 0, 1, 100), Vector3(0, 0, 500), true));
    EXPECT_EQ(volume.AxisCount(), 6) << "four sides, far, and the cut instead of near";
    EXPECT_EQ(volume.points.count, 8);
    EXPECT_EQ(volume.edges.count, 12);
    EXPECT_FALSE(qel::SphereTouchesLightVolume(Vector3(0, 0, 50), 1, volume));
    EXPECT_TRUE(qel::SphereTouchesLightVolume(Vector3(0, 0, 200), 1, volume));
    // Cutting one corner off: a corner more on the cut's edge loop.
    ASSERT_TRUE(volume.BuildClipped(view, qel::Vector3(-0.6f, 0, -0.8f, -700.0f), Vector3(0, 0, 100), true));
    // The cut keeps 0.6x + 0.8z <= 700. On the far plane z = 1000 that leaves x up to about -167,
    // so the six view planes still border the region and the cut adds a seventh.
    EXPECT_EQ(volume.AxisCount(), 7);
    EXPECT_FALSE(qel::SphereTouchesLightVolume(Vector3(550, 0, 990), 1, volume));

    // Nothing kept: the empty volume, which every sphere touches.
    ASSERT_TRUE(volume.BuildClipped(view, Vector3(0, 0, 1, 5000), Vector3(0, 0, 500), true));
    // Clipping the whole view away still counts as a successful build. With no axes there is
    // nothing that could separate a volume from it, so the tests err towards touching.
    EXPECT_EQ(volume.AxisCount(), 0);
    EXPECT_EQ(volume.points.count, 0);
    EXPECT_TRUE(qel::SphereTouchesLightVolume(Vector3(1e6f, 0, 0), 1, volume));
    const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    // The two box tests differ on the empty volume: one answers inside, the other partly inside,
    // so a caller cannot swap one for the other.
    EXPECT_EQ(qel::BoxAgainstLightVolume(axes, Vector3(), volume), qel::kBoxInside);
    EXPECT_EQ(qel::CellBoxAgainstLightVolume(volume, CullingBox{Vector3(), Vector3(1, 1, 1)}), qel::kBoxPartlyInside);
}

TEST_F(LightVolume, AViewLargerThanTheClipScratchBuildsTheUnclippedVolume) {
    // One view exactly at the limit is still cut and one just above it is not, which pins the
    // comparison as inclusive.
    for (int32_t sides : {qel::kClipMaxViewSides, qel::kClipMaxViewSides + 4}) {
        ViewVolume prism(&alloc);
        BuildPrism(prism, alloc, sides);
        LightViewVolume plain(&alloc);
        ASSERT_TRUE(plain.BuildFromFrustum(prism, Vector3(0, 0, 50), true));
        EXPECT_EQ(plain.AxisCount(), sides + 2);
        EXPECT_EQ(plain.points.count, 2 * sides);
        EXPECT_EQ(plain.edges.count, 3 * sides);
        ASSERT_TRUE(volume.BuildClipped(prism, Vector3(0, 0, 1, 60), Vector3(0, 0, 80), true));
        if (sides <= qel::kClipMaxViewSides) {
            EXPECT_FALSE(qel::SphereTouchesLightVolume(Vector3(0, 0, 20), 1, volume)) << sides << " sides are cut";
        } else {
            // Past the limit the clip plane is ignored rather than the build refused, which gives
            // a larger volume: the sphere at z = 20, cut away by z >= 60 in the smaller prism,
            // still touches.
            EXPECT_EQ(volume.AxisCount(), plain.AxisCount()) << "unclipped";
            EXPECT_EQ(volume.points.count, plain.points.count);
            EXPECT_TRUE(qel::SphereTouchesLightVolume(Vector3(0, 0, 20), 1, volume));
        }
    }
}

TEST_F(LightVolume, TheAxisSetHoldsEvenCountsAndEachDirectionOnce) {
    ASSERT_TRUE(volume.BuildFromFrustum(view, Vector3(0, 0, -50), true));
    qel::ConvexVolume set(&alloc);
    set.BuildAxisSet(volume);
    ASSERT_GT(set.axes.count, volume.AxisCount());
    EXPECT_EQ(set.axes.count % 2, 0);
    EXPECT_EQ(set.extentPairs.count, set.axes.count / 2);
    // Both loops stop before the last axis, so one that repeats another merely to complete a pair
    // is not held against the set.
    for (int32_t i = 0; i < set.axes.count - 1; ++i)
        for (int32_t k = i + 1; k < set.axes.count - 1; ++k) {
            Vector3 cross;
            qel::Vector3Cross(cross, Vector3(set.axes[i]), Vector3(set.axes[k]));
            // For unit axes the squared cross length is the squared sine of their angle, so 0.0001
            // demands about 0.57 degrees between them. Opposite directions fail too, as their
            // cross is zero.
            EXPECT_GE(qel::Vector3LengthSquared(cross), 0.0001f) << i << " and " << k << " are parallel";
        }
    // The pairs hold the points' extents along their two axes.
    for (int32_t p = 0; p < set.extentPairs.count; ++p) {
        // Pair p serves axes 2p and 2p + 1: x and y hold the first one's minimum and maximum, z
        // and w the second one's.
        const qel::CullingInterval a = volume.ExtentAlong(Vector3(set.axes[2 * p]));
        const qel::CullingInterval b = volume.ExtentAlong(Vector3(set.axes[2 * p + 1]));
        EXPECT_FLOAT_EQ(set.extentPairs[p].x, a.minimum);
        EXPECT_FLOAT_EQ(set.extentPairs[p].y, a.maximum);
        EXPECT_FLOAT_EQ(set.extentPairs[p].z, b.minimum);
        EXPECT_FLOAT_EQ(set.extentPairs[p].w, b.maximum);
    }
    // The box around the points: from the light at z = -50 to the far corners.
    EXPECT_NEAR(set.boxCentre.z - set.boxHalfExtents.z, -50.0f, 1e-3f);

    // Two edges of one direction give their crosses once; an edge along an
    // axis gives no cross with that axis.
    LightViewVolume lines(&alloc);
    lines.edges.Reserve(alloc, 3, qel::kLightVolumeEdgeTag);
    // The two edges differ only in length. Crossed with their direction, the x axis gives zero,
    // the y axis (0, 0, -1) and the z axis (0, 1, 0), so two axes remain.
    lines.edges[lines.edges.count++] = Vector3(1, 0, 0);
    lines.edges[lines.edges.count++] = Vector3(2, 0, 0);
    lines.points.Reserve(alloc, 1, qel::kLightVolumePointTag);
    lines.points[lines.points.count++] = Vector3(1, 2, 3);
    set.BuildAxisSet(lines);
    EXPECT_EQ(set.axes.count, 2) << "(0, 0, -1) and (0, 1, 0) from the first edge only";
    EXPECT_EQ(set.boxCentre.y, 2.0f);
    EXPECT_EQ(set.boxHalfExtents.x, 0.0f);
}

TEST_F(LightVolume, BoxesAndCullingVolumesAgainstTheVolume) {
    ASSERT_TRUE(volume.BuildFromFrustum(view, Vector3(0, 0, 500), true));
    struct Case {
        const char* what;
        Vector3 centre;
        float half;
        int32_t box;
        int32_t cellBox;
    } cases[] = {{"deep inside", Vector3(0, 0, 300), 10, qel::kBoxInside, qel::kBoxInside},
                 {"across the far plane", Vector3(0, 0, 1000), 10, qel::kBoxPartlyInside, qel::kBoxPartlyInside},
                 {"behind the camera", Vector3(0, 0, -100), 10, qel::kBoxOutside, qel::kBoxOutside}};
    for (const Case& c : cases) {
        const Vector3 axes[3] = {Vector3(c.half, 0, 0), Vector3(0, c.half, 0), Vector3(0, 0, c.half)};
        EXPECT_EQ(qel::BoxAgainstLightVolume(axes, c.centre, volume), c.box) << c.what;
        const CullingBox box{c.centre, Vector3(c.half, c.half, c.half)};
        EXPECT_EQ(qel::CellBoxAgainstLightVolume(volume, box), c.cellBox) << c.what;
    }
    qel::CullingVolume bounds;
    bounds.kind = qel::kCullingVolumeSphere;
    bounds.rows[0] = Vector3(0, 0, -100, 5);
    EXPECT_FALSE(qel::CullingVolumeTouchesLightVolume(bounds, volume));
    bounds.rows[0] = Vector3(0, 0, 100, 5);
    EXPECT_TRUE(qel::CullingVolumeTouchesLightVolume(bounds, volume));
    // rows[0] still holds the sphere that touched just now, so the kind alone decides.
    bounds.kind = qel::kCullingVolumeEmpty;
    EXPECT_FALSE(qel::CullingVolumeTouchesLightVolume(bounds, volume));
    // These kinds are let through as touching. In culling a needless yes costs some work, while a
    // wrong no would lose something visible.
    for (uint32_t kind : {qel::kCullingVolumeCone, qel::kCullingVolumeCapsule, qel::kCullingVolumeUnbounded, 77u}) {
        bounds.kind = kind;
        EXPECT_TRUE(qel::CullingVolumeTouchesLightVolume(bounds, volume)) << kind;
    }
}

}  // namespace

namespace {

TEST(FlatConvexVolume, TheCopyIsCutAtItsRoomAndTheBoxTestReadsOnlyWhatItHolds) {
    using qel::Vector4;
    qel::DefaultCullingAllocator alloc;
    qel::ConvexVolume set(&alloc);
    // 70 axes: x and y over and over ({-1, 1} each), then one far plane that
    // the copy has no room for.
    ASSERT_TRUE(set.Reserve(70));
    // Indices 0 to 68 alternate, so the last x axis has index 68 and shares pair 34 with the z
    // axis added next.
    for (int32_t i = 0; i < 69; ++i) set.axes[set.axes.count++] = i % 2 == 0 ? Vector4(1, 0, 0, 0) : Vector4(0, 1, 0, 0);
    set.axes[set.axes.count++] = Vector4(0, 0, 1, 0);
    for (int32_t p = 0; p < 34; ++p) set.extentPairs[set.extentPairs.count++] = Vector4(-1, 1, -1, 1);
    set.extentPairs[set.extentPairs.count++] = Vector4(-1, 1, -1, 1);
    set.boxHalfExtents = Vector4(1000, 1000, 1000, 0);
    qel::FlatConvexVolume flat;
    set.Flatten(flat);
    // Leaving an axis out can only lose a reason to answer outside, so a shortened copy errs
    // towards keeping the box.
    EXPECT_EQ(flat.axisCount, qel::FlatConvexVolume::kMaxAxes);
    EXPECT_EQ(flat.pairCount, qel::FlatConvexVolume::kMaxPairs);
    struct Case {
        const char* what;
        Vector3 centre;
        float half;
        int32_t answer;
    } cases[] = {{"inside every pair", Vector3(0, 0, 0), 0.5f, qel::kBoxInside},
                 {"past the max along a pair's second axis", Vector3(0, 1, 0), 0.5f, qel::kBoxPartlyInside},
                 {"beyond a pair's first axis", Vector3(3, 0, 0), 0.5f, qel::kBoxOutside},
                 {"beyond the volume's own box", Vector3(0, 0, 1600), 500.0f, qel::kBoxOutside},
                 // The axis that was cut would have said outside; the copy does not read it.
                 {"beyond only the cut axis", Vector3(0, 0, 5), 0.5f, qel::kBoxInside}};
    // With half 0.5 the box at y = 1 spans 0.5 to 1.5 and crosses the maximum 1, while the one at
    // x = 3 starts at 2.5 and misses the extent altogether.
    for (const Case& c : cases)
        EXPECT_EQ(qel::ConvexVolume::ClassifyBox(flat, CullingBox{c.centre, Vector3(c.half, c.half, c.half)}), c.answer)
            << c.what;
    set.Release();
}

}  // namespace
