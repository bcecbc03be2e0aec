#include "core/math/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qel;

namespace {
const Vector3 kTriangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const Vector3 kBackTriangle[3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
}  // namespace

TEST(RayIntersectTriangle, HitsFrontFacesWithinReach) {
    struct Case {
        Vector3 origin, direction;
        float maxT;
        int32_t hit;
        float t;
    } cases[] = {
        {{0.25f, 0.25f, 1}, {0, 0, -1}, 10, 1, 1.0f},
        {{0, 0, 1}, {0, 0, -1}, 10, 1, 1.0f},           // on a corner
        {{0.5f, 0, 1}, {0, 0, -1}, 10, 1, 1.0f},        // on the edge y = 0
        {{0.5f, 0.5f, 1}, {0, 0, -1}, 10, 1, 1.0f},     // on the hypotenuse
        {{0.25f, 0.25f, 2}, {0, 0, -2}, 10, 1, 1.0f},   // t in units of the direction's length
        {{0.5f, -1e-3f, 1}, {0, 0, -1}, 10, 0, 0},      // just outside an edge
        {{0.6f, 0.6f, 1}, {0, 0, -1}, 10, 0, 0},        // beyond the hypotenuse
        {{0.25f, 0.25f, 1}, {0, 0, -1}, 0.5f, 0, 0},    // beyond the allowed distance
        {{0.25f, 0.25f, 1}, {0, 0, 1}, 10, 0, 0},       // pointing away
        {{0.25f, 0.25f, -1}, {0, 0, 1}, 10, 0, 0},      // from behind: back face
        {{0.25f, 0.25f, 1}, {1, 0, 0}, 10, 0, 0},       // parallel to the plane
    };
    for (const auto& c : cases) {
        float t = c.maxT;
        Vector3 n(9, 9, 9, 9);
        const int32_t hit = RayIntersectTriangle(&t, &n, c.origin, c.direction, kTriangle);
        EXPECT_EQ(hit, c.hit) << c.origin.x << "," << c.origin.y << "," << c.origin.z;
        if (hit) {
            EXPECT_FLOAT_EQ(t, c.t);
            EXPECT_EQ(n.x, 0);
            EXPECT_EQ(n.y, 0);
            EXPECT_EQ(n.z, 1);
        } else {
            EXPECT_EQ(t, c.maxT) << "untouched on a miss";
            EXPECT_EQ(n.x, 9);
        }
    }
    float t = 10;
    Vector3 n;
    EXPECT_EQ(RayIntersectTriangle(&t, &n, Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -1), kBackTriangle), 0);
    // A degenerate triangle has no face to hit.
    const Vector3 line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_EQ(RayIntersectTriangle(&t, &n, Vector3(0.5f, 0, 1), Vector3(0, 0, -1), line), 0);
}

TEST(SegmentClosestPoints, DegenerateCrossingAndClampedCases) {
    struct Case {
        Vector3 p1, q1, p2, q2;
        Vector3 c1, c2;
        float d2;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, {4, 6, 3}, {4, 6, 3}, {1, 2, 3}, {4, 6, 3}, 25},        // two points
        {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, 0},       // crossing
        {{-1, 0, 0}, {1, 0, 0}, {0, -1, 2}, {0, 1, 2}, {0, 0, 0}, {0, 0, 2}, 4},       // skew
        {{0, 0, 0}, {0, 0, 0}, {-1, 3, 0}, {1, 3, 0}, {0, 0, 0}, {0, 3, 0}, 9},        // first is a point
        {{-1, 3, 0}, {1, 3, 0}, {5, 0, 0}, {5, 0, 0}, {1, 3, 0}, {5, 0, 0}, 25},       // second is a point
        {{0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {5, 1, 0}, {1, 0, 0}, {3, 1, 0}, 5},         // parallel, apart
        {{0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, -3, 0}, {1, 0, 0}, {2, -1, 0}, 2},      // t clamped to 0
    };
    for (const auto& c : cases) {
        Vector3 c1, c2;
        const float d2 = SegmentClosestPoints(c1, c2, c.p1, c.q1, c.p2, c.q2);
        EXPECT_NEAR(d2, c.d2, 1e-5);
        EXPECT_NEAR(c1.x, c.c1.x, 1e-6);
        EXPECT_NEAR(c1.y, c.c1.y, 1e-6);
        EXPECT_NEAR(c1.z, c.c1.z, 1e-6);
        EXPECT_NEAR(c2.x, c.c2.x, 1e-6);
        EXPECT_NEAR(c2.y, c.c2.y, 1e-6);
        EXPECT_NEAR(c2.z, c.c2.z, 1e-6);
    }
    // Out parameters may alias the inputs.
    Vector3 p1(-1, 0, 0), q1(1, 0, 0), p2(0, -1, 1), q2(0, 1, 1);
    EXPECT_FLOAT_EQ(SegmentClosestPoints(p1, p2, p1, q1, p2, q2), 1.0f);
    EXPECT_FLOAT_EQ(p1.x, 0.0f);
    EXPECT_FLOAT_EQ(p2.z, 1.0f);
}

TEST(SegmentsCrossXY, EndsCountCollinearNever) {
    struct Case { Vector3 a0, a1, b0, b1; bool cross; } cases[] = {
        {{0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, true},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, false},       // collinear, touching
        {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, false},       // collinear, overlapping
        {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 5, 0}, true},        // an end on the other segment
        {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 5, 0}, true},        // ends meet
        {{0, 0, 0}, {2, 0, 0}, {3, -1, 0}, {3, 1, 0}, false},      // would cross beyond a's end
        {{0, 0, 5}, {2, 0, 5}, {1, -1, -9}, {1, 1, 9}, true},   // heights ignored
        {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 2, 0}, false},       // parallel
    };
    for (const auto& c : cases) EXPECT_EQ(SegmentsCrossXY(c.a0, c.a1, c.b0, c.b1), c.cross) << c.b0.x << "," << c.b0.y;
}

TEST(PointInRange, DistanceIsExclusiveHeightOptional) {
    struct Case { Vector3 to; RangeLimits range; bool inRange; } cases[] = {
        {{3, 4, 0}, {5, 0}, false},     // exactly at the maximum distance
        {{3, 3.9f, 0}, {5, 0}, true},
        {{0, 0, 3}, {5, 2}, false},     // too high
        {{0, 0, -2}, {5, 2}, true},     // at the height limit
        {{0, 0, 3}, {5, 0}, true},      // no height limit
        {{0, 0, 3}, {5, -1}, true},
    };
    for (const auto& c : cases) {
        Vector3 dir(9, 9, 9);
        EXPECT_EQ(PointInRange(Vector3(0, 0, 0), c.to, c.range, &dir), c.inRange) << c.to.x << "," << c.to.y << "," << c.to.z;
        EXPECT_EQ(PointInRange(Vector3(0, 0, 0), c.to, c.range, nullptr), c.inRange);
        if (c.inRange) {
            EXPECT_NEAR(std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z), 1.0f, 1e-6);
        }
    }
    Vector3 dir(9, 9, 9);
    EXPECT_TRUE(PointInRange(Vector3(1, 1, 1), Vector3(1, 1, 1), RangeLimits{1, 0}, &dir));
    EXPECT_EQ(dir.x, 9) << "same point: direction left alone";
}

TEST(ResolveCrossingOrder, OrdersAcrossTheMeanHeading) {
    struct Case {
        Vector3 pa, da, pb, db;
        float lookAhead;
        uint32_t flags;
    } cases[] = {
        // Both head along -Y (heading 0): left of the heading is +X.
        {{0, 0, 0}, {0, -1, 0}, {10, 0, 0}, {0, -1, 0}, 0, kCrossingOrderOtherLeft},
        {{0, 0, 0}, {0, -1, 0}, {-10, 0, 0}, {0, -1, 0}, 0, kCrossingOrderOtherRight},
        {{0, 0, 0}, {0, -1, 0}, {0, -10, 0}, {0, -1, 0}, 0, kCrossingOrderOtherRight},   // level: tie
        // Both head along +X (heading pi/2): left is +Y. Directions need not be unit.
        {{0, 0, 0}, {5, 0, 0}, {0, 10, 0}, {3, 0, 0}, 0, kCrossingOrderOtherLeft},
        // Far apart with crossing look-ahead paths: ordered (mean heading +Y, b on the right).
        {{0, 0, 0}, {1, 1, 0}, {2000, 0, 0}, {-1, 1, 0}, 3000, kCrossingOrderOtherRight},
        // Far apart, paths too short to cross: nothing set.
        {{0, 0, 0}, {1, 1, 0}, {2000, 0, 0}, {-1, 1, 0}, 100, 0},
        // Exactly 1000 apart counts as far.
        {{0, 0, 0}, {0, -1, 0}, {1000, 0, 0}, {0, -1, 0}, 5000, 0},
    };
    for (const auto& c : cases) {
        CrossingMover a{c.pa, c.da, c.lookAhead, 0};
        const CrossingMover b{c.pb, c.db, 0.0f, 0};
        ResolveCrossingOrder(a, b);
        EXPECT_EQ(a.crossingOrderFlags, c.flags) << c.pb.x << "," << c.pb.y << " look-ahead " << c.lookAhead;
    }
    CrossingMover a{{0, 0, 0}, {0, -1, 0}, 0, 0x10};
    ResolveCrossingOrder(a, CrossingMover{{10, 0, 0}, {0, -1, 0}, 0, 0});
    EXPECT_EQ(a.crossingOrderFlags, 0x11u) << "other flag bits kept";
}
