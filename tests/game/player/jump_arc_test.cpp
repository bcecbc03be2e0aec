#include "game/player/jump_arc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using qel::Vector3;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

JumpArc Arc(const Vector3& start, const Vector3& velocity, float gravity, float limit) {
    JumpArc arc;
    arc.start = start;
    arc.velocity = velocity;
    arc.gravity = gravity;
    arc.timeLimit = limit;
    return arc;
}

struct Hits {
    float times[kJumpQuadHitsMax] = {};
    Vector3 points[kJumpQuadHitsMax];
    int32_t count = 0;
};

Hits Point(const JumpArc& arc, const Vector3& c, bool clampNegative) {
    Hits h;
    h.count = JUMP_ArcClosestToPoint(h.times, h.points, arc, c, clampNegative);
    return h;
}
Hits Segment(const JumpArc& arc, const Vector3& a, const Vector3& b, bool apex = false, bool clampNegative = false) {
    Hits h;
    h.count = JUMP_ArcClosestToSegment(h.times, h.points, arc, a, b, apex, clampNegative);
    return h;
}
Hits Quad(const JumpArc& arc, const JumpQuadFrame& quad) {
    Hits h;
    h.count = JUMP_ArcHitQuad(h.times, h.points, quad, arc);
    return h;
}

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A 200 by 200 floor panel at height z, centred over the origin.
JumpQuadFrame Floor(float z) {
    return {Vector3(-100, -100, z), Vector3(200, 0, 0), Vector3(0, 200, 0), Vector3(0, 0, 1)};
}

}  // namespace

TEST(JumpCubic, RootsComeInTheTrigonometricOrderAndDegenerateCoefficientsAreSafe) {
    struct Case {
        const char* name;
        float a, b, c, d;
        std::vector<float> roots;
    };
    const Case cases[] = {
        {"three roots", 1, -6, 11, -6, {3, 1, 2}},
        {"scaled by two", 2, -12, 22, -12, {3, 1, 2}},
        {"one real root", 1, 0, 1, 1, {-0.6823278f}},
        {"a double root", 1, 0, -3, 2, {-2, 1, 1}},
        {"no cubic term: the quadratic", 0, 1, -3, 2, {2, 1}},
        {"no cubic or square term: the line", 0, 0, 2, -4, {2}},
        {"nothing to solve", 0, 0, 0, 5, {}},
        {"a NaN coefficient", 1, kNaN, 1, 1, {}},
        {"an infinite coefficient", std::numeric_limits<float>::infinity(), 1, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float roots[3] = {};
        const int32_t n = JUMP_SolveCubic(c.a, c.b, c.c, c.d, roots);
        ASSERT_EQ(n, static_cast<int32_t>(c.roots.size()));
        for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(roots[i], c.roots[i], 2e-4f) << i;
    }
}

TEST(JumpArcPoint, TheClosestApproachIsAMinimumHeldToTheTimeLimit) {
    const JumpArc arc = Arc(Vector3(0, 0, 0), Vector3(100, 0, 40), kJumpGravity, 20);
    const Vector3 onArc = arc.PositionAt(5);

    Hits h = Point(arc, onArc, false);
    ASSERT_EQ(h.count, 1);
    EXPECT_NEAR(h.times[0], 5.0f, 1e-3f);
    ExpectNear(h.points[0], onArc, 0);

    // The same point with a shorter flight: reported at the limit.
    h = Point(Arc(arc.start, arc.velocity, arc.gravity, 3), onArc, false);
    ASSERT_EQ(h.count, 1);
    EXPECT_FLOAT_EQ(h.times[0], 3.0f);

    // Behind the start the approach lies in the past: dropped, or the start.
    const Vector3 behind(-200, 0, 0);
    EXPECT_EQ(Point(arc, behind, false).count, 0);
    h = Point(arc, behind, true);
    ASSERT_EQ(h.count, 1);
    EXPECT_EQ(h.times[0], 0.0f);
}

TEST(JumpArcSegment, ACrossingSegmentIsMetWhereTheArcPassesIt) {
    const JumpArc arc = Arc(Vector3(0, 0, 0), Vector3(100, 0, 0), kJumpStraightGravity, 10);
    const Hits h = Segment(arc, Vector3(500, -50, 0), Vector3(500, 50, 0));
    ASSERT_EQ(h.count, 1);
    EXPECT_NEAR(h.times[0], 5.0f, 1e-3f);
    ExpectNear(h.points[0], Vector3(500, 0, 0), 0.05f);
}

TEST(JumpArcSegment, NoLengthOrAnApproachBeyondAnEndIsThePointTestAtThatEnd) {
    const JumpArc arc = Arc(Vector3(0, 0, 0), Vector3(100, 0, 30), kJumpGravity, 20);
    const Vector3 a(500, 0, 60);
    struct Case {
        const char* name;
        Vector3 a, b, end;
    };
    const Case cases[] = {
        {"no length", a, a, a},
        {"beyond A", Vector3(500, 80, 60), Vector3(500, 180, 60), Vector3(500, 80, 60)},
        {"beyond B", Vector3(500, -180, 60), Vector3(500, -80, 60), Vector3(500, -80, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Hits seg = Segment(arc, c.a, c.b, false, true);
        const Hits pt = Point(arc, c.end, true);
        ASSERT_EQ(seg.count, pt.count);
        ASSERT_GT(seg.count, 0);
        for (int32_t i = 0; i < seg.count; ++i) {
            EXPECT_FLOAT_EQ(seg.times[i], pt.times[i]);
            ExpectNear(seg.points[i], c.end, 0);
        }
    }
}

TEST(JumpArcSegment, MotionAlongTheSegmentReachesItsNearEnd) {
    // A straight-line jump along a ledge 300 units ahead: at 100 units per
    // second it is reached after 3 (the height form would give the limit).
    const JumpArc run = Arc(Vector3(0, 0, 0), Vector3(100, 0, 0), kJumpStraightGravity, 10);
    Hits h = Segment(run, Vector3(300, 0, 0), Vector3(600, 0, 0));
    ASSERT_EQ(h.count, 1);
    EXPECT_NEAR(h.times[0], 3.0f, 1e-3f);
    ExpectNear(h.points[0], Vector3(300, 0, 0), 0);
    // Already on it: at once, where the start projects.
    h = Segment(run, Vector3(-100, 0, 0), Vector3(600, 0, 0));
    ASSERT_EQ(h.count, 1);
    EXPECT_EQ(h.times[0], 0.0f);
    ExpectNear(h.points[0], Vector3(0, 0, 0), 1e-3f);
    // Wholly behind: its nearer end at once.
    h = Segment(run, Vector3(-600, 0, 0), Vector3(-300, 0, 0));
    ASSERT_EQ(h.count, 1);
    EXPECT_EQ(h.times[0], 0.0f);
    ExpectNear(h.points[0], Vector3(-300, 0, 0), 0);
}

TEST(JumpArcSegment, AFallOntoAPoleTakesItsTopWhenTheFallReachesIt) {
    // A pole leaning a hundredth off vertical, the player dropping from 200
    // above its top: the top is reached when 200 units have been fallen.
    const JumpArc drop = Arc(Vector3(0, 0, 300), Vector3(0, 0, 0), kJumpGravity, 20);
    const Hits h = Segment(drop, Vector3(0, 0, 0), Vector3(1, 0, 100));
    ASSERT_EQ(h.count, 1);
    EXPECT_NEAR(h.times[0], std::sqrt(400.0f / -kJumpGravity), 1e-3f);
    ExpectNear(h.points[0], Vector3(0, 0, 100), 0);
}

TEST(JumpArcSegment, DegenerateArcsStillGiveTimesWithinTheLimit) {
    // Zero gravity, zero speed, gravity pointing up, coincident points and
    // ends out of reach: every time a number in [0, T], every point finite.
    const float limit = 12.0f;
    const JumpArc arcs[] = {
        Arc(Vector3(0, 0, 0), Vector3(100, 0, 20), 0.0f, limit),
        Arc(Vector3(0, 0, 0), Vector3(0, 0, 0), kJumpGravity, limit),
        Arc(Vector3(0, 0, 0), Vector3(0, 0, 0), 0.0f, limit),
        Arc(Vector3(0, 0, 0), Vector3(0, 0, 10), 5.0f, limit),
        Arc(Vector3(0, 0, 0), Vector3(0, 0, 10), kJumpGravity, limit),
        Arc(Vector3(0, 0, 0), Vector3(0, 0, -10), kJumpGravity, limit),
        Arc(Vector3(0, 0, 0), Vector3(kNaN, 0, 10), kJumpGravity, limit),
    };
    const Vector3 segments[][2] = {
        {Vector3(0, 0, 0), Vector3(0, 0, 0)},          // coincident with the start
        {Vector3(0, 0, 500), Vector3(0, 0, 900)},      // a pole far above reach
        {Vector3(0, 0, -900), Vector3(0, 0, -500)},    // and far below
        {Vector3(0, 0, 500), Vector3(1, 0, 900)},      // a leaning pole out of reach
        {Vector3(300, 0, 0), Vector3(600, 0, 0)},      // a ledge ahead
        {Vector3(50, -50, 40), Vector3(50, 50, 40)},   // a bar across
    };
    for (const JumpArc& arc : arcs) {
        for (const auto& s : segments) {
            for (int32_t mode = 0; mode < 4; ++mode) {
                const Hits h = Segment(arc, s[0], s[1], (mode & 1) != 0, (mode & 2) != 0);
                for (int32_t i = 0; i < h.count; ++i) {
                    EXPECT_TRUE(h.times[i] >= 0.0f && h.times[i] <= limit) << h.times[i];
                    EXPECT_TRUE(std::isfinite(h.points[i].x + h.points[i].y + h.points[i].z));
                }
            }
        }
        const Hits q = Quad(arc, Floor(40));
        for (int32_t i = 0; i < q.count; ++i) EXPECT_TRUE(q.times[i] >= 0.0f && q.times[i] <= limit) << q.times[i];
    }
}

TEST(JumpArcQuad, AnArcRisingAndFallingThroughAFloorPanelCrossesItTwice) {
    const JumpArc arc = Arc(Vector3(0, 0, 0), Vector3(1, 0, 30), kJumpGravity, 20);
    const Hits h = Quad(arc, Floor(50));
    ASSERT_EQ(h.count, 2);
    // The crossing of the root with +sqrt first: with gravity down that is
    // the way up.
    const float disc = std::sqrt(900.0f - 2.0f * kJumpGravity * -50.0f);
    EXPECT_NEAR(h.times[0], (disc - 30.0f) / kJumpGravity, 1e-3f);
    EXPECT_NEAR(h.times[1], (-30.0f - disc) / kJumpGravity, 1e-3f);
    for (int32_t i = 0; i < 2; ++i) ExpectNear(h.points[i], arc.PositionAt(h.times[i]), 1e-2f);
}

TEST(JumpArcQuad, AFlatArcCrossesAWallPanelAtOneTime) {
    const JumpQuadFrame wall{Vector3(500, -100, -100), Vector3(0, 0, 200), Vector3(0, 200, 0), Vector3(-1, 0, 0)};
    const JumpArc arc = Arc(Vector3(0, 0, 0), Vector3(100, 0, 0), kJumpStraightGravity, 10);
    const Hits h = Quad(arc, wall);
    ASSERT_EQ(h.count, 1);
    EXPECT_FLOAT_EQ(h.times[0], 5.0f);
    ExpectNear(h.points[0], Vector3(500, 0, 0), 0.05f);
}

TEST(JumpArcQuad, AnArcThatNeverReachesThePlaneGivesNearMissesOrEdges) {
    // Rising from 100 below a ceiling panel without reaching it, passing
    // under its first corner on the way up.
    const JumpArc arc = Arc(Vector3(-10, 10, 0), Vector3(20, 0, 10), kJumpGravity, 10);
    const JumpQuadFrame over{Vector3(0, 0, 100), Vector3(200, 0, 0), Vector3(0, 200, 0), Vector3(0, 0, 1)};
    Hits h = Quad(arc, over);
    ASSERT_GT(h.count, 0);
    for (int32_t i = 0; i < h.count; ++i) {
        EXPECT_TRUE(h.times[i] > 0.0f && h.times[i] <= 10.0f);
        EXPECT_FLOAT_EQ(h.points[i].z, 100.0f);
        EXPECT_TRUE(h.points[i].x >= 0.0f && h.points[i].x <= 200.0f && h.points[i].y >= 0.0f &&
                    h.points[i].y <= 200.0f);
    }
    // The same panel far off to the side: only its edges' closest points.
    const JumpQuadFrame aside{Vector3(-100, 1000, 100), Vector3(200, 0, 0), Vector3(0, 200, 0), Vector3(0, 0, 1)};
    h = Quad(arc, aside);
    ASSERT_GT(h.count, 0);
    for (int32_t i = 0; i < h.count; ++i) {
        const Vector3& p = h.points[i];
        const bool onEdge = std::fabs(p.x) == 100.0f || p.y == 1000.0f || p.y == 1200.0f;
        EXPECT_TRUE(onEdge) << p.x << " " << p.y;
        EXPECT_FLOAT_EQ(p.z, 100.0f);
    }
}

TEST(JumpArcQuad, MovingAlongThePlaneTakesTheStartAndTheEndOverThePanel) {
    const JumpArc arc = Arc(Vector3(-50, 0, 10), Vector3(10, 0, 0), 0.0f, 5);
    const Hits h = Quad(arc, Floor(0));
    ASSERT_GE(h.count, 2);
    EXPECT_EQ(h.times[0], 0.0f);
    ExpectNear(h.points[0], Vector3(-50, 0, 0), 1e-4f);
    EXPECT_FLOAT_EQ(h.times[1], 4.99f);
    ExpectNear(h.points[1], Vector3(-0.1f, 0, 0), 1e-3f);
}

TEST(JumpSegmentFraction, HeldBetweenTheStartAndJustShortOfTheEnd) {
    const Vector3 a(0, 0, 0), b(100, 0, 0);
    struct Case {
        Vector3 p, a, b;
        float fraction;
    };
    const Case cases[] = {
        {Vector3(50, 20, 0), a, b, 0.5f},    {Vector3(250, 0, 0), a, b, 0.995f}, {Vector3(99.9f, 0, 0), a, b, 0.995f},
        {Vector3(-40, 0, 0), a, b, 0.0f},    {Vector3(10, 0, 0), a, a, 0.0f},    {Vector3(kNaN, 0, 0), a, b, 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(JUMP_SegmentFraction(c.p, c.a, c.b), c.fraction) << c.p.x;
}

TEST(JumpArcSegment, AnArcLeavingASegmentBehindReportsItsStartAsTheClosest) {
    // The perpendicular distance has its one minimum before the start: the
    // start is the closest the arc comes, and it is reported.
    const JumpArc arc = Arc(Vector3(0, 0, 0), Vector3(118.271f, 24.8942f, 57.4465f), kJumpGravity, 20);
    const Vector3 a(324.607f, -541.041f, 20.5574f), b(251.675f, -547.204f, -18.4368f);
    const Hits h = Segment(arc, a, b, false, true);
    ASSERT_GT(h.count, 0);
    float nearest = 3.4e38f;
    for (int32_t i = 0; i < h.count; ++i)
        nearest = std::fmin(nearest, qel::Vector3Distance(arc.PositionAt(h.times[i]), h.points[i]));
    // No time along the arc comes nearer the segment than the hits.
    for (int32_t k = 0; k <= 200; ++k) {
        Vector3 q;
        const float t = 0.1f * static_cast<float>(k);
        const Vector3 p = arc.PositionAt(t);
        const Vector3 d = b - a;
        float u = qel::Vector3Dot(p - a, d) / qel::Vector3Dot(d, d);
        u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        q = a + d * u;
        EXPECT_GE(qel::Vector3Distance(p, q) + 0.01f, nearest) << t;
    }
}
