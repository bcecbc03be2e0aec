/*
 * Runs PathPlayer over small hand-made curves and compares the results with values worked out by
 * hand. The curve tests check position and tangent at given times, the cursor tests check seeking
 * and advancing, and the projection tests check the search for the time closest to a point. The
 * player keeps its cursor in the spline data itself, so tests read times and keys from there, and
 * each case builds fresh data or seeks first. The last test covers the check that accepts or
 * refuses spline data for a given span.
 */
#include "instance/model/path_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "instance/path_fixture.h"
#include "instance/birth/spline_player.h"

namespace {

using path_test::CurveSpec;
using path_test::PathData;
using path_test::PathKeySpec;
using path_test::Positions;
using qel::Vector3;

// Compares with a tolerance of 1e-4; the label names the table row that failed.
void ExpectNear(const Vector3& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

// One segment over times 0..10 from (0, 0, 0) to (10, 0, 0).
CurveSpec Segment(uint8_t mode, std::array<float, 3> a, std::array<float, 3> b) {
    CurveSpec c;
    c.mode = mode;
    // The last key needs no a or b, because a segment takes its shape from the key it starts at.
    c.keys = {PathKeySpec{{0, 0, 0}, 0.0f, a, b}, PathKeySpec{{10, 0, 0}, 10.0f, {}, {}}};
    return c;
}

// A straight path along x over times 0..length, one unit a time unit.
CurveSpec Straight(float length, uint8_t mode = kSplineModeOnce) {
    CurveSpec c;
    c.mode = mode;
    // Both tangents equal the whole step, which makes the Hermite curve run at constant speed.
    // Position x is therefore equal to the time, and tests can compare the two directly.
    c.keys = {PathKeySpec{{0, 0, 0}, 0.0f, {length, 0, 0}, {length, 0, 0}},
              PathKeySpec{{length, 0, 0}, length, {}, {}}};
    return c;
}

}  // namespace

TEST(PathPlayerCurves, HermiteAndBezierSegmentsAtTheirStartMiddleAndEnd) {
    struct Case {
        const char* name;
        uint8_t mode;
        std::array<float, 3> a, b;
        float t;
        Vector3 position, tangent;
    };
    // Tangents are per time unit, so the slope over the segment is divided by its length of 10.
    // Hermite at 0.5: y = 0.125 * 10 + 0.125 * 10 = 2.5, slope in x 15 / 10 = 1.5. Bezier at 0:
    // slope 3 * 10 / 10 = 3. Bezier at 0.5: y = 0.375 * 10 + 0.375 * 10 = 7.5.
    const Case cases[] = {
        // Hermite: tangents (0, 10, 0) out of the first key and (0, -10, 0) into the second.
        {"hermite 0", kSplineModeOnce, {0, 10, 0}, {0, -10, 0}, 0.0f, {0, 0, 0}, {0, 1, 0}},
        {"hermite 0.5", kSplineModeOnce, {0, 10, 0}, {0, -10, 0}, 0.5f, {5, 2.5f, 0}, {1.5f, 0, 0}},
        {"hermite 1", kSplineModeOnce, {0, 10, 0}, {0, -10, 0}, 1.0f, {10, 0, 0}, {0, -1, 0}},
        // Bezier: inner control points (0, 10, 0) and (10, 10, 0).
        {"bezier 0", kSplineModeOnce | kSplineModeBezier, {0, 10, 0}, {10, 10, 0}, 0.0f, {0, 0, 0}, {0, 3, 0}},
        {"bezier 0.5", kSplineModeOnce | kSplineModeBezier, {0, 10, 0}, {10, 10, 0}, 0.5f, {5, 7.5f, 0}, {1.5f, 0, 0}},
        {"bezier 1", kSplineModeOnce | kSplineModeBezier, {0, 10, 0}, {10, 10, 0}, 1.0f, {10, 0, 0}, {0, -3, 0}},
    };
    for (const Case& c : cases) {
        PathData path(Positions(Segment(c.mode, c.a, c.b)));
        PathPlayer player{path.data};
        // The table's t is a fraction of the segment, which lasts 10 time units.
        player.SetTime(c.t * 10.0f);
        ExpectNear(player.Position(), c.position.x, c.position.y, c.position.z, c.name);
        ExpectNear(player.Tangent(), c.tangent.x, c.tangent.y, c.tangent.z, c.name);
    }
}

TEST(PathPlayerCurves, CurvesThatCannotBeEvaluatedGiveTheirStartPointAndNoTangent) {
    struct Case {
        const char* name;
        CurveSpec curve;
        Vector3 position;
    };
    CurveSpec empty;
    CurveSpec infinite = Straight(10.0f);
    // Replaces the inverse length of the first key, the one that evaluation inside the segment
    // depends on.
    infinite.inverseOverride = {std::numeric_limits<float>::infinity()};
    CurveSpec nan = Straight(10.0f);
    nan.inverseOverride = {std::numeric_limits<float>::quiet_NaN()};
    CurveSpec zeroSpan = Straight(10.0f);
    // The keys of this curve are good and just its length is not a number, so it is kept out of
    // the table and checked at the end.
    zeroSpan.length = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"no keys", empty, {0, 0, 0}},
        {"infinite inverse length", infinite, {0, 0, 0}},
        {"NaN inverse length", nan, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        PathData path(Positions(c.curve));
        PathPlayer player{path.data};
        // Covers the start, the inside and the end of the curve, so the fallback is seen not to
        // depend on the time.
        for (float t : {0.0f, 0.5f, 5.0f, 10.0f}) {
            player.SetTime(t);
            ExpectNear(player.Position(), c.position.x, c.position.y, c.position.z, c.name);
            ExpectNear(player.Tangent(), 0, 0, 0, c.name);
        }
    }
    // A length that is not positive or not finite falls back to the key count.
    PathData span(Positions(zeroSpan));
    // The curve has two keys, so its length becomes 2.
    EXPECT_EQ(PathCurve::Length(span.data->curves[0].Get()), 2.0f);
}

TEST(PathPlayerCursor, SetTimeClampsAndFindsTheKeyWhoseSuccessorStartsLater) {
    CurveSpec c = Straight(10.0f);
    // Splits the path at 4. The tangents are the step of their own segment, 6 here and 4 for the
    // first key below, so x still equals the time on both sides.
    c.keys.insert(c.keys.begin() + 1, PathKeySpec{{4, 0, 0}, 4.0f, {6, 0, 0}, {6, 0, 0}});
    c.keys[0].a = c.keys[0].b = {4, 0, 0};
    PathData path(Positions(c));
    PathPlayer player{path.data};
    // A time exactly on a key belongs to that key: 3.9 is in segment 0, 4.0 in segment 1. At 10
    // there is no later key, so the last one is chosen, and times outside 0 to 10 are clamped
    // first.
    const struct {
        float x, time;
        uint32_t key;
    } cases[] = {{-3.0f, 0.0f, 0}, {0.0f, 0.0f, 0}, {3.9f, 3.9f, 0}, {4.0f, 4.0f, 1}, {9.0f, 9.0f, 1},
                 {10.0f, 10.0f, 2}, {25.0f, 10.0f, 2}};
    for (const auto& k : cases) {
        player.SetTime(k.x);
        EXPECT_EQ(path.data->times[0].time, k.time) << k.x;
        EXPECT_EQ(path.data->times[0].key, k.key) << k.x;
        EXPECT_NEAR(player.Position().x, k.time, 1e-4f) << k.x;
    }
}

TEST(PathPlayerCursor, ClampingTracksStopAtTheirEndsAndWrappingTracksGoRound) {
    struct Case {
        uint8_t mode;
        float from, dt;
        float time;
        bool ended, atStart, atEnd;
    };
    // Wrapping takes the length off or adds it: 8 + 5 = 13 becomes 3, and 1 - 3 = -2 becomes 8.
    // Going round also reports an end, but the track then stands at neither end.
    const Case cases[] = {
        {kSplineModeOnce, 8.0f, 1.0f, 9.0f, false, false, false},
        {kSplineModeOnce, 8.0f, 5.0f, 10.0f, true, false, true},
        {kSplineModeOnce, 3.0f, -5.0f, 0.0f, true, true, false},
        {0, 8.0f, 5.0f, 10.0f, true, false, true},             // end mode 0 clamps too
        {kSplineModeLoop, 8.0f, 5.0f, 3.0f, true, false, false},
        {kSplineModeLoop, 1.0f, -3.0f, 8.0f, true, false, false},
        {kSplineModeRepeat, 8.0f, 5.0f, 3.0f, true, false, false},
    };
    for (const Case& c : cases) {
        PathData path(Positions(Straight(10.0f, c.mode)));
        PathPlayer player{path.data};
        player.SetTime(c.from);
        // Advance returns true when the step ran past an end, whether the track then stopped or
        // wrapped.
        EXPECT_EQ(player.Advance(c.dt), c.ended) << int(c.mode) << " " << c.from << " " << c.dt;
        EXPECT_FLOAT_EQ(player.Time(), c.time) << int(c.mode) << " " << c.from << " " << c.dt;
        EXPECT_EQ(player.AtStart(), c.atStart);
        EXPECT_EQ(player.AtEnd(), c.atEnd);
        EXPECT_NEAR(player.Position().x, c.time, 1e-4f);
    }
}

TEST(PathPlayerCursor, TheRotationTrackAdvancesOnlyWhileThePositionTrackRunsOn) {
    CurveSpec rotation;
    rotation.present = true;
    rotation.form = kSplineFormLinear;
    // Twice as long as the position track, so the rotation would not end on its own; w is 1 in
    // both keys, which is the identity rotation.
    rotation.keys = {PathKeySpec{{0, 0, 0}, 0.0f, {1, 0, 0}, {}}, PathKeySpec{{0, 0, 0}, 20.0f, {1, 0, 0}, {}}};
    CurveSpec position = Straight(10.0f);
    position.present = true;
    PathData path({position, rotation, CurveSpec{}});
    PathPlayer player{path.data};
    // Moves the rotation track as well, which is why it reads 9 after the first step of 1.
    player.SetTime(8.0f);
    EXPECT_FALSE(player.Advance(1.0f));
    EXPECT_FLOAT_EQ(path.data->times[1].time, 9.0f);
    // 9 + 5 = 14 is past the position track's end at 10. The rotation track has room for 14 but is
    // not advanced in that step.
    EXPECT_TRUE(player.Advance(5.0f)) << "the position track ended";
    EXPECT_FLOAT_EQ(path.data->times[0].time, 10.0f);
    EXPECT_FLOAT_EQ(path.data->times[1].time, 9.0f) << "the rotation track stays";
    // Evaluate brings the other tracks to the position track's time.
    Vector3 out;
    // The position track stands at 10, so the rotation track is pulled from 9 to 10.
    player.Evaluate(out, nullptr);
    EXPECT_FLOAT_EQ(path.data->times[1].time, 10.0f);
    ExpectNear(out, 10, 0, 0, "evaluate");
}

TEST(PathPlayerProject, APointBesideAStraightPathProjectsOntoIt) {
    PathData path(Positions(Straight(100.0f)));
    PathPlayer player{path.data};
    // The search starts at the current time, so the cases begin before, behind and far from the
    // answer. Points beyond the ends, at x = -40 and x = 140, land on the ends at 0 and 100.
    const struct {
        Vector3 point;
        float from, time;
    } cases[] = {{{37, 20, 0}, 0.0f, 37.0f}, {{63, -5, 8}, 90.0f, 63.0f}, {{-40, 3, 0}, 50.0f, 0.0f},
                 {{140, 0, 0}, 50.0f, 100.0f}};
    for (const auto& c : cases) {
        // Project begins from the player's time and leaves the player at the time it found.
        player.SetTime(c.from);
        const Vector3 p = player.Project(c.point);
        EXPECT_NEAR(player.Time(), c.time, 0.05f) << c.point.x;
        EXPECT_NEAR(p.x, c.time, 0.05f) << c.point.x;
        EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    }
}

TEST(PathPlayerProject, SearchesThatDoNotSettleFallBackToTheClosestSample) {
    // Sixteen steps of at most 10 reach only time 160 of a path 1000 long.
    PathData line(Positions(Straight(1000.0f)));
    PathPlayer player{line.data};
    player.SetTime(0.0f);
    player.Project(Vector3(500.0f, 1.0f, 0.0f));
    // A wider tolerance than in the test above, as the answer is the nearest sample and not a
    // settled search.
    EXPECT_NEAR(player.Time(), 500.0f, 1.0f);

    // Zero tangents at the keys: at the start |p'|^2 + (p - q) . p'' is 0 for a
    // point straight above it, so the Newton search ends there; the closest
    // sample lies on the second segment.
    CurveSpec bend;
    bend.keys = {PathKeySpec{{0, 0, 0}, 0.0f, {}, {}}, PathKeySpec{{10, 0, 0}, 10.0f, {}, {}},
                 PathKeySpec{{10, 20, 0}, 20.0f, {}, {}}};
    PathData corner(Positions(bend));
    PathPlayer other{corner.data};
    other.SetTime(0.0f);
    const Vector3 p = other.Project(Vector3(0.0f, 30.0f, 0.0f));
    // From (0, 30, 0) the keys are 30, about 31.6 and about 14.1 away, so the end of the second
    // segment at time 20 is the closest.
    EXPECT_NEAR(other.Time(), 20.0f, 1e-3f);
    ExpectNear(p, 10, 20, 0, "corner");
}

TEST(PathPlayerCurves, PathKeysOutsideTheUnitOrOnTheRotationSetAreRefused) {
    PathData path(Positions(Straight(10.0f)));
    // Exactly the bytes in use: the spline data, one curve header and two path keys. A span four
    // bytes shorter cuts into the last key.
    const uint32_t whole = sizeof(LevelSplineData) + sizeof(LevelSplineCurve) + 2 * sizeof(LevelPathKey);
    EXPECT_TRUE(INSTANCE_CheckSplineData(path.data, SectionSpan(path.data, whole)));
    // Path keys are 48 bytes: the span of two intro keys does not hold them.
    EXPECT_FALSE(INSTANCE_CheckSplineData(path.data, SectionSpan(path.data, whole - 4)));
    // A rotation set holds quaternion keys only.
    path.data->curves[kSplineRotation] = path.data->curves[kSplineTranslation];
    EXPECT_FALSE(INSTANCE_CheckSplineData(path.data, SectionSpan(path.data, whole)));
}
