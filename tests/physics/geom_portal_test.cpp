/*
 * Checks the portal intersection of two convex shapes and the blending of its contact points. Most
 * cases build two shapes, run the query through Outputs and compare the normal, the points and the
 * penetration. Spheres end on an early path that reports no penetration, while offset boxes go on
 * to discovery and refinement. The outputs start at a sentinel value, so a query that returns
 * false can be shown to have written nothing. The last two tests skip the query and feed hand-made
 * portal vertices to the blending step.
 */
#include "physics/geom_portal.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/geom.h"

using namespace qel;

namespace {

const Vector3 kSentinel(7.0f, 7.0f, 7.0f, 7.0f);

// Receives the results of one query. Untouched only means something while no successful run has
// written to the object, so most runs get a fresh one.
struct Outputs {
    Vector3 normal = kSentinel, onA = kSentinel, onB = kSentinel;
    float penetration = 7.0f;
    bool Run(const Geom& a, const Geom& b, int32_t budget = kPortalDefaultBudget, const Vector3* dir = nullptr) {
        return GeomIntersectPortal(&normal, &onA, &onB, &penetration, a, b, dir, kPortalDefaultTolerance, budget);
    }
    // The shapes tested with this lie within a few units of the origin, so a real contact point
    // could not be mistaken for the sentinel 7.
    bool Untouched() const {
        return Vector3Equal(normal, kSentinel) && Vector3Equal(onA, kSentinel) && Vector3Equal(onB, kSentinel) &&
               penetration == 7.0f;
    }
    bool AllFinite() const {
        for (const Vector3* v : {&normal, &onA, &onB})
            if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) return false;
        return std::isfinite(penetration);
    }
};

GeomBox MakeBox(const Vector3& at, const Vector3& half, const Quat& q = kQuatIdentity) {
    GeomBox box(half);
    box.position = at;
    box.orientation = q;
    return box;
}

}  // namespace

TEST(PortalIntersect, UnitSpheresOverlapWithNormalAlongTheirAxis) {
    GeomSphere a(Vector3(0, 0, 0), 1.0f), b(Vector3(1.5f, 0, 0), 1.0f);
    Outputs out;
    ASSERT_TRUE(out.Run(a, b));
    EXPECT_NEAR(out.normal.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.normal.y, 0.0f, 1e-6f);
    EXPECT_NEAR(out.normal.z, 0.0f, 1e-6f);
    // Spheres always meet the origin on the line through the centres: the early
    // path, with the support points of that line and no penetration.
    EXPECT_EQ(out.penetration, 0.0f);
    // The two surfaces cross the x axis at 0 + 1 = 1 and 1.5 - 1 = 0.5. The spheres overlap by
    // that 0.5, yet the early path reports a penetration of 0, so callers cannot read the depth
    // from it.
    EXPECT_NEAR(out.onA.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.onB.x, 0.5f, 1e-6f);
}

TEST(PortalIntersect, ApartShapesReturnFalseAndWriteNothing) {
    GeomSphere a(Vector3(0, 0, 0), 1.0f), b(Vector3(2.5f, 0, 0), 1.0f);
    Outputs spheres;
    EXPECT_FALSE(spheres.Run(a, b));
    EXPECT_TRUE(spheres.Untouched());

    const GeomBox boxA = MakeBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
    // Only x separates these boxes: 2.3 is 0.3 more than the two half extents together, while y
    // and z overlap.
    const GeomBox boxB = MakeBox(Vector3(2.3f, 0.4f, 0.2f), Vector3(1, 1, 1));
    Outputs boxes;
    EXPECT_FALSE(boxes.Run(boxA, boxB));
    EXPECT_TRUE(boxes.Untouched());
}

TEST(PortalIntersect, SameCentreFallsBackToASmallStartDirection) {
    // Equal centres give a zero difference and so no direction to start from. Any normal is
    // acceptable here, so only the success, the zero penetration and finite values are checked.
    GeomSphere a(Vector3(3, 4, 5), 1.0f), b(Vector3(3, 4, 5), 0.5f);
    Outputs out;
    ASSERT_TRUE(out.Run(a, b));
    EXPECT_EQ(out.penetration, 0.0f);
    EXPECT_TRUE(out.AllFinite());
    const GeomBox boxA = MakeBox(Vector3(1, 1, 1), Vector3(1, 2, 1));
    const GeomBox boxB = MakeBox(Vector3(1, 1, 1), Vector3(0.5f, 0.5f, 3));
    Outputs boxes;
    EXPECT_TRUE(boxes.Run(boxA, boxB));
    EXPECT_TRUE(boxes.AllFinite());
}

TEST(PortalIntersect, OverlappingBoxesRefineToTheFaceBetweenThem) {
    // A quaternion holds the sine and cosine of half the angle, here 22.5 degrees.
    const float s = 0.38268343f, c = 0.9238795f;   // 45 degrees about Z
    // The expected normal is the axis of least overlap, pointing from the first box to the second.
    // In the first case x overlaps by 2 - 1.5 = 0.5, against 1.7 in y and 1.8 in z. In the rotated
    // case the second box reaches (1 + 0.5) * 0.7071 = 1.06 along y, which leaves about 0.26 of
    // overlap there.
    struct Case {
        Vector3 at, half;
        Quat q;
        Vector3 normal;
    } cases[] = {
        {{1.5f, 0.3f, 0.2f}, {1, 1, 1}, kQuatIdentity, {1, 0, 0}},
        {{1.9f, 0.5f, 0.7f}, {1, 1, 1}, kQuatIdentity, {1, 0, 0}},
        {{0.3f, 1.8f, -0.4f}, {1, 0.5f, 1}, {0, 0, s, c}, {0, 1, 0}},
        {{0.2f, 0.1f, 1.95f}, {1, 1, 1}, kQuatIdentity, {0, 0, 1}},
    };
    const GeomBox a = MakeBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
    for (const Case& k : cases) {
        const GeomBox b = MakeBox(k.at, k.half, k.q);
        Outputs out;
        ASSERT_TRUE(out.Run(a, b)) << k.at.x << "," << k.at.y << "," << k.at.z;
        EXPECT_NEAR(out.normal.x, k.normal.x, 1e-4f);
        EXPECT_NEAR(out.normal.y, k.normal.y, 1e-4f);
        EXPECT_NEAR(out.normal.z, k.normal.z, 1e-4f);
        // Overlap is reported as a negative or zero number.
        EXPECT_LE(out.penetration, 0.0f);
        EXPECT_TRUE(out.AllFinite());
        // The contact points lie on (or within) each box.
        EXPECT_LE(std::fabs(out.onA.x), 1.0001f);
        EXPECT_LE(std::fabs(out.onA.y), 1.0001f);
        EXPECT_LE(std::fabs(out.onA.z), 1.0001f);
    }
}

TEST(PortalIntersect, BudgetZeroFailsOnceDiscoveryIsReached) {
    const GeomBox a = MakeBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
    const GeomBox b = MakeBox(Vector3(1.5f, 0.3f, 0.2f), Vector3(1, 1, 1));
    Outputs out;
    // Running out of budget looks just like shapes that are apart: false, with nothing written.
    // The same pair succeeds below with the default budget, so false alone does not prove a gap.
    EXPECT_FALSE(out.Run(a, b, 0));
    EXPECT_TRUE(out.Untouched());
    EXPECT_TRUE(out.Run(a, b, kPortalDefaultBudget));
}

TEST(PortalIntersect, GivenInteriorDirectionReplacesTheCentres) {
    // Started straight along -X the spheres' centres are irrelevant: the first
    // support point lies on that line, so the early path answers.
    GeomSphere a(Vector3(0, 0, 0), 1.0f), b(Vector3(1.5f, 0, 0), 1.0f);
    // The length differs from the 1.5 between the centres, but here only the line it lies on
    // matters.
    const Vector3 dir(0.5f, 0.0f, 0.0f);
    Outputs out;
    ASSERT_TRUE(out.Run(a, b, kPortalDefaultBudget, &dir));
    EXPECT_NEAR(out.normal.x, 1.0f, 1e-6f);
}

TEST(PortalIntersect, NullOutputsAreSkipped) {
    const GeomBox a = MakeBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
    const GeomBox b = MakeBox(Vector3(1.5f, 0.3f, 0.2f), Vector3(1, 1, 1));
    EXPECT_TRUE(GeomIntersectPortal(nullptr, nullptr, nullptr, nullptr, a, b, nullptr, 0.001f, 20));
}

TEST(PortalContactPoints, EdgeOnPortalGivesTheFirstVertexPoints) {
    // The portal plane contains the start direction: the weights sum to 0.
    const PortalVertex v1{{1, 0, 0}, {-1, 0, 0}, {0, 0, 0}};
    const PortalVertex v2{{0, 1, 0}, {0, -1, 0}, {0, 0, 0}};
    const PortalVertex v3{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // Starting at 9 shows that the fallback really writes both points.
    Vector3 onA(9, 9, 9), onB(9, 9, 9);
    PortalContactPoints(onA, onB, Vector3(1, 1, 0), v1, v2, v3);
    EXPECT_TRUE(Vector3Equal(onA, v1.a));
    EXPECT_TRUE(Vector3Equal(onB, v1.b));
}

TEST(PortalContactPoints, WeightsBlendEachShapesSupportPoints) {
    const PortalVertex v1{{1, -1, -1}, {0, 0, 0}, {3, 0, 0}};
    const PortalVertex v2{{1, 1, -1}, {0, 0, 0}, {0, 3, 0}};
    const PortalVertex v3{{1, 0, 2}, {0, 0, 0}, {0, 0, 3}};
    Vector3 onA, onB;
    // The three vertices surround the x axis evenly, so each weighs one third. Their last points
    // are 3 along x, y and z in turn, which makes each coordinate of onB three times one weight,
    // here 1.
    PortalContactPoints(onA, onB, Vector3(-1, 0, 0), v1, v2, v3);
    EXPECT_NEAR(onB.x + onB.y + onB.z, 3.0f, 1e-5f);   // weights sum to 1
    EXPECT_NEAR(onB.x, 1.0f, 1e-5f);
    EXPECT_NEAR(onB.y, 1.0f, 1e-5f);
}
