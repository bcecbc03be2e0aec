// Refined routes: surface corners become entry and exit points, slope
// transitions are replaced by the kit's paths through a bridge area (or
// dropped when there is none), and points are kept off the walls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/route_corners.h"
#include "ai/state/enemy_nav_probe.h"
#include "ai/state/enemy_route_requests.h"
#include "ai/state/enemy_state_records.h"
#include "datagen/nav_image_writer.h"
#include "support/nav_kit_fixture.h"

namespace {

using qel::Vector3;

// A route along y = 50 through the x values, on the areas under them, with
// the given normals (up unless given).
RoutePointBuffer Along(const std::vector<float>& xs, const std::vector<Vector3>& normals = {}) {
    // The points sit in the buffer's fixed arrays, so xs may hold at most
    // RoutePointBuffer::kCapacity values. Kinds and segment lengths keep the buffer's defaults, so
    // a test that reads them sees what the routing code wrote. Normals may be fewer than the
    // points; the rest point up.
    RoutePointBuffer r;
    r.count = static_cast<int32_t>(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) {
        r.points[i] = Vector3(xs[i], 50.0f, 0.0f);
        r.areas[i] = AreaHandle(navtest::AreaAt(xs[i], 50.0f));
        r.normals[i] = i < normals.size() ? normals[i] : qel::kWorldUp;
    }
    return r;
}

// Rounding to whole numbers lets the tests compare the list with == although the points come out
// of float arithmetic. Checks that need more precision read the points directly.
std::vector<float> Xs(const RoutePointBuffer& r) {
    std::vector<float> xs;
    for (int32_t i = 0; i < r.count; ++i) xs.push_back(std::round(r.points[i].x));
    return xs;
}

// The four distances are equal, so the expected points do not depend on which of them the code
// picks for a corner.
RouteCornerDistances Distances(float d) { return RouteCornerDistances{d, d, d, d}; }

// A horizontal normal, at right angles to the floor's, so floor next to wall bends far enough to
// count as a corner.
const Vector3 kWall(1.0f, 0.0f, 0.0f, 0.0f);

// Six areas of 100 by 100 in one row: x runs from 0 to 600 and y from 0 to 100. The areas meet at
// x = 100, 200 and so on, while y = 0 and y = 100 are outer edges. The routes run along the
// middle, y = 50.
class RouteRefine : public ::testing::Test {
protected:
    // A negative handle means the graph was not loaded. A fatal failure in SetUp keeps the test
    // body from running, so no test goes on to look up areas in an empty kit.
    void SetUp() override { ASSERT_GE(kit.Add(datagen::NavGridGraph(0.0f, 0.0f, 6, 1, 100.0f)), 0); }
    navtest::Kit kit;
};

TEST_F(RouteRefine, AFlatRouteHasNoCorner) {
    const RoutePointBuffer in = Along({50.0f, 150.0f, 250.0f, 350.0f});
    RoutePointBuffer out;
    EXPECT_FALSE(EnemyRouting::InsertSpecialPoints(out, in, RoutePointBuffer::kCapacity, Distances(30.0f)));
    // With no corner the call returns false and writes nothing, so after a false return the route
    // to go on with is the input and not out.
    EXPECT_EQ(out.count, 0) << "untouched";
}

TEST_F(RouteRefine, ACornerBecomesAnEntryAndAnExitPoint) {
    // Floor, then wall from the third point on: one corner at point 2.
    const RoutePointBuffer in = Along({50.0f, 150.0f, 250.0f, 350.0f}, {qel::kWorldUp, qel::kWorldUp, kWall, kWall});
    RoutePointBuffer out;
    ASSERT_TRUE(EnemyRouting::InsertSpecialPoints(out, in, RoutePointBuffer::kCapacity, Distances(30.0f)));
    // The corner at 250 is replaced by two points 30 to either side of it, 220 and 280. The corner
    // point itself is gone, so four points become five.
    EXPECT_EQ(Xs(out), (std::vector<float>{50.0f, 150.0f, 220.0f, 280.0f, 350.0f}));
    // Whether the entry is walked or jumped follows from the planes of the two areas. The
    // expectation is computed with the same CornerPlaneTest, so this checks that the kind agrees
    // with that test, not which of the two it is.
    const uint8_t kind = CornerPlaneTest(in.areas[1], in.areas[2]) ? kRoutePointCornerWalk : kRoutePointCornerJump;
    EXPECT_EQ(out.kinds[2], kind) << "the entry";
    EXPECT_EQ(out.kinds[3], kRoutePointPlain) << "the exit";
    // Segment 2 runs from the entry at 220 to the exit at 280.
    EXPECT_FLOAT_EQ(out.segLen3D[2], 60.0f) << "the segments are computed";
}

TEST_F(RouteRefine, TwoCornersAtConsecutivePointsShareNoExit) {
    // Floor, wall at point 2, floor again from point 3: corners at 2 and 3.
    const RoutePointBuffer in = Along({50.0f, 150.0f, 250.0f, 350.0f, 450.0f},
                                      {qel::kWorldUp, qel::kWorldUp, kWall, qel::kWorldUp, qel::kWorldUp});
    RouteCorner corners[4];
    // A corner is counted where the normal changes: up to wall at point 2, and wall to up at point
    // 3.
    ASSERT_EQ(EnemyRouting::FindCorners(corners, 4, in), 2);
    EnemyRouting::PlaceCornerPoints(corners, 2, in, Distances(80.0f));
    // Toward each other the distance is cut to half the segment between them.
    EXPECT_NEAR(corners[0].exitPoint.x, 300.0f, 1e-3f);
    // The corners at 250 and 350 are 100 apart, so the 80 asked for is cut to 50 on the side where
    // they face each other, and both points land on 300.
    EXPECT_NEAR(corners[1].entryPoint.x, 300.0f, 1e-3f);
    // On the outer sides there is no neighbouring corner to share with, so the full 80 applies:
    // 250 - 80 = 170 here and 350 + 80 = 430 below.
    EXPECT_NEAR(corners[0].entryPoint.x, 170.0f, 1e-3f);
    EXPECT_NEAR(corners[1].exitPoint.x, 430.0f, 1e-3f);
    RoutePointBuffer out;
    ASSERT_TRUE(EnemyRouting::RebuildWithCorners(out, in, corners, 2));
    // Two corner points go and three come in, 170, 300 and 430, which makes six out of five.
    // Written twice, the shared 300 would leave a segment of length zero.
    EXPECT_EQ(Xs(out), (std::vector<float>{50.0f, 150.0f, 170.0f, 300.0f, 430.0f, 450.0f}))
        << "the first corner's exit is the second's entry, once";
    // The point at 300 is the exit of one corner and the entry of the next. The entry's link kind
    // must win over the exit's plain kind, or the second corner would be passed as ordinary
    // ground.
    EXPECT_TRUE(RoutePointIsLink(out.kinds[2]) && RoutePointIsLink(out.kinds[3]));
    EXPECT_FALSE(RoutePointIsLink(out.kinds[4]));
}

// Each case steps along a segment 100 long. The limit is 100, or 50 when halved, and reached
// reports that the limit cut the step: 150 stops at 100 and a halved 80 stops at 50, while 30 and
// a halved 40 are taken whole.
TEST(RouteClampStep, MovesAtMostTheDistanceOrTheHalvedLength) {
    const struct {
        float distance;
        bool halve;
        float x;
        bool reached;
    } cases[] = {{30.0f, false, 30.0f, false}, {150.0f, false, 100.0f, true}, {80.0f, true, 50.0f, true},
                 {40.0f, true, 40.0f, false}};
    for (const auto& c : cases) {
        bool reached = false;
        const Vector3 p = ClampStep(Vector3(), Vector3(100.0f, 0.0f, 0.0f), c.distance, c.halve, &reached);
        EXPECT_NEAR(p.x, c.x, 1e-4f) << c.distance << " " << c.halve;
        EXPECT_EQ(reached, c.reached) << c.distance << " " << c.halve;
    }
}

TEST_F(RouteRefine, APointIsPushedOffTheMeshEdgeButNotAcrossAnInnerEdge) {
    // The strip is 100 wide: a point 10 from its south edge is pushed to 40
    // off it; a point by the inner edge between two areas stays.
    const AreaHandle area(navtest::AreaAt(150.0f, 50.0f));
    // The result is 40 from the edge, not 40 further on: from y = 10 the point moves by 30.
    const Vector3 nearWall = PushPointFromWalls(area, Vector3(150.0f, 10.0f, 0.0f), 40.0f);
    EXPECT_NEAR(nearWall.y, 40.0f, 1e-3f);
    EXPECT_NEAR(nearWall.x, 150.0f, 1e-3f);
    // The point is 5 from the edge at x = 100, which it shares with the next area, and 50 from
    // both outer edges, more than the 40 asked for. If inner edges pushed as well, x would become
    // 140.
    const Vector3 byNeighbour = PushPointFromWalls(area, Vector3(105.0f, 50.0f, 0.0f), 40.0f);
    EXPECT_NEAR(byNeighbour.x, 105.0f, 1e-3f);
    EXPECT_NEAR(byNeighbour.y, 50.0f, 1e-3f);
    const Vector3 none = PushPointFromWalls(AreaHandle(), Vector3(150.0f, 10.0f, 0.0f), 40.0f);
    EXPECT_NEAR(none.y, 10.0f, 1e-6f) << "no area, no push";
}

TEST_F(RouteRefine, APolylineSkipsZeroEdgesTakesItsEndOnlyWhenAskedAndStopsWhenFull) {
    // Nodes at x 50, 50 (a zero edge), 150 and the end at 250.
    NavPathNode nodes[4];
    // The first two nodes coincide on purpose: the edge between them has length zero and must not
    // yield a second point at 50.
    const float xs[4] = {50.0f, 50.0f, 150.0f, 250.0f};
    for (int32_t i = 0; i < 4; ++i) {
        nodes[i].point[0] = xs[i];
        nodes[i].point[1] = 50.0f;
        nodes[i].area = navtest::AreaAt(xs[i], 50.0f);
    }
    struct Case {
        int32_t filled;   // points in the buffer before the merge
        bool withEnd;
        int32_t appended;
    };
    // The first case appends 50 and 150, the second also the end at 250. The third has room for
    // one point, so the merge stops after it instead of writing past the arrays, and it returns
    // the number appended, not the number wanted.
    const Case cases[] = {{0, false, 2}, {0, true, 3}, {RoutePointBuffer::kCapacity - 1, true, 1}};
    for (const Case& c : cases) {
        RoutePointBuffer out;
        // The filler points start at x = 1000, away from the nodes, so none of them coincides with
        // a point of the polyline.
        for (int32_t i = 0; i < c.filled; ++i)
            ASSERT_TRUE(out.Append(Vector3(1000.0f + static_cast<float>(i), 50.0f, 0.0f), qel::kWorldUp,
                                   AreaHandle(navtest::AreaAt(450.0f, 50.0f)), kRoutePointPlain, 0));
        EXPECT_EQ(out.MergePolyline(nodes, 4, 0, 3, c.withEnd), c.appended) << c.filled << " " << c.withEnd;
        EXPECT_EQ(out.count, c.filled + c.appended);
        EXPECT_LE(out.count, RoutePointBuffer::kCapacity);
        // In the nearly full case the first points are filler, so the positions are checked just
        // for the merges into an empty buffer.
        if (c.filled == 0) {
            EXPECT_FLOAT_EQ(out.points[0].x, 50.0f);
            EXPECT_FLOAT_EQ(out.points[1].x, 150.0f);
            EXPECT_FLOAT_EQ(out.segLen3D[0], 100.0f) << "the segments are computed";
        }
    }
}

TEST_F(RouteRefine, AProbeGoesOnOverALinkOnlyWhileItsSurfaceBendsLessThanTheAngle) {
    // The link leads from the first area straight to the fifth, so a probe that follows it passes
    // over the areas between.
    NavLinkDesc desc;
    desc.start[0][0] = 50.0f;
    desc.start[0][1] = 50.0f;
    desc.end[0][0] = 450.0f;
    desc.end[0][1] = 50.0f;
    const NavLinkHandle link = NAVKIT_CreateLink(desc);
    // Handle 0 means that no link was made, and it would look like the probe without a link below.
    ASSERT_NE(link, 0u);
    const AreaHandle start(navtest::AreaAt(50.0f, 50.0f));
    const Vector3 from(50.0f, 50.0f, 0.0f);
    NavProbeResult none;
    EXPECT_FALSE(NavProbeThroughLinks(none, start, from, qel::kWorldUp, 0.5f)) << "no link, nothing to walk";
    NavProbeResult flat;
    flat.link = link;
    EXPECT_TRUE(NavProbeThroughLinks(flat, start, from, qel::kWorldUp, 0.5f)) << "one floor beyond it";
    // The area is preset to the one at the link's far end, so the last check shows that the failed
    // probe put the start area back.
    NavProbeResult tight;
    tight.link = link;
    tight.area = AreaHandle(navtest::AreaAt(450.0f, 50.0f));
    // The comparison is strict. Both ends lie on the same flat floor, so the bend is 0, and 0 is
    // not less than a limit of 0.
    EXPECT_FALSE(NavProbeThroughLinks(tight, start, from, qel::kWorldUp, 0.0f)) << "no bend is below 0";
    EXPECT_TRUE(tight.area.Area() == start.Area()) << "it ends where it started";
    // The link was made directly through the nav kit and not through the fixture's kit, so the
    // test removes it itself.
    NAVKIT_RemoveLink(link);
}

// ---- slope transitions ----

datagen::EnemyDataSpec WalkerData() {
    // One component set with default values is what the slope and freshness tests build their
    // enemy from.
    datagen::EnemyDataSpec data;
    data.sets = {datagen::EnemyComponentSetSpec{}};
    return data;
}

// A floor, a 45-degree bridge and a steep wall on the layer, with a route
// of three points on the floor and five up the wall.
struct FloorAndWall {
    // A constructor cannot use the fatal assertions, so the result of loading is kept in added,
    // and the test must check it before it uses the route.
    explicit FloorAndWall(int32_t layer) : layer(layer) {
        datagen::NavGraphSpec graph;
        graph.layer = layer;
        // Neighbouring areas repeat the same corner coordinates along x = 300 and along x = 400, z
        // = 100. The bridge rises 100 over 100, which is 45 degrees, and the wall rises 400 over
        // 10, about 88.6 degrees.
        graph.areas = {
            datagen::NavAreaSpec{{{0, 0, 0}, {300, 0, 0}, {300, 100, 0}, {0, 100, 0}}},
            datagen::NavAreaSpec{{{300, 0, 0}, {400, 0, 100}, {400, 100, 100}, {300, 100, 0}}},
            datagen::NavAreaSpec{{{400, 0, 100}, {410, 0, 500}, {410, 100, 500}, {400, 100, 100}}},
        };
        datagen::NavImageSpec image;
        image.graphs = {graph};
        added = kit.Add(datagen::BuildNavImage(image)) >= 0;
        const float floorX[3] = {50.0f, 150.0f, 250.0f};
        const float wallZ[5] = {150.0f, 200.0f, 250.0f, 300.0f, 350.0f};
        route.count = 8;
        for (int32_t i = 0; i < 3; ++i) route.points[i] = Vector3(floorX[i], 50.0f, 0.0f);
        // The wall leans, so these points lie near its surface rather than on it: at z = 150 the
        // surface is at x = 401.25 and the point at 400.5. The closest-area search below still
        // assigns them to the wall.
        for (int32_t i = 0; i < 5; ++i)
            route.points[3 + i] = Vector3(400.5f + 2.0f * static_cast<float>(i), 50.0f, wallZ[i]);
        // The normals are read from the areas, not written by hand, so they match the surfaces
        // whose slopes are compared.
        for (int32_t i = 0; i < route.count; ++i) {
            route.areas[i] = AreaAt(route.points[i]);
            route.areas[i].GetNormal(route.normals[i]);
        }
    }
    // The search must use this world's own layer; an area on another layer would not belong to the
    // route.
    AreaHandle AreaAt(const Vector3& at) const {
        const float p[3] = {at.x, at.y, at.z};
        NavAreaRef area;
        float closest[3];
        NAVKIT_ClosestArea(layer, p, NavSearchParams{}, area, closest);
        return AreaHandle(area);
    }
    int32_t layer;
    // The route's area handles refer to the graph this kit loaded, so the kit must live as long as
    // the route is used.
    navtest::Kit kit;
    bool added = false;
    RoutePointBuffer route;
};

TEST(RouteSlopes, TheTransitionGoesThroughTheBridgeArea) {
    INSTANCE_InitPool();
    // Layer 0 is where the enemy asks for its paths, so here a way over the bridge can be found.
    // The next test uses layer 3 for the opposite result.
    FloorAndWall world(0);
    ASSERT_TRUE(world.added);
    EnemyTestObject object{WalkerData()};
    const float transitionDistance = 20.0f;
    // The transition distance is written as raw bytes at offset 88 of the object's record, before
    // the enemy is created. If the record's layout changes, this offset must change with it, or
    // the expected points below no longer hold.
    std::memcpy(reinterpret_cast<uint8_t*>(object.Record()) + 88, &transitionDistance, sizeof transitionDistance);
    EnemyTestInstance enemy(object);
    RoutePointBuffer scratch;
    const RoutePointBuffer& out = enemy.block->routing.RefineSlopes(scratch, world.route, EnemyRouting::kRefinePoints);
    // RefineSlopes returns a reference to the buffer that holds the result: scratch when it
    // changed the route, the input itself when it did not. Callers must go on with the returned
    // reference.
    ASSERT_EQ(&out, &scratch);
    ASSERT_GE(out.count, 4);
    // The floor point before the window, the transition point (the bridge's
    // point nearest the wall, moved 20 toward its centre), then up the wall.
    ASSERT_EQ(out.count, 6);
    // The slope changes at point 3 and the window covers points 1 to 5. Points 2 to 4 give way to
    // one transition point, so eight become six: 50, 150, the transition, then z = 250, 300 and
    // 350.
    EXPECT_NEAR(out.points[1].x, 150.0f, 1e-3f);
    // The bridge's edge point nearest the wall is (400, 50, 100) and its centre (350, 50, 50). The
    // way between them is diagonal, so 20 along it is 14.14 on each axis: x = 385.86 and z =
    // 85.86.
    EXPECT_NEAR(out.points[2].x, 400.0f - 20.0f * std::sqrt(0.5f), 1e-2f);
    EXPECT_NEAR(out.points[2].z, 100.0f - 20.0f * std::sqrt(0.5f), 1e-2f);
    EXPECT_NEAR(out.points[3].z, 250.0f, 1e-3f) << "the window's end";
    EXPECT_FLOAT_EQ(out.points[0].x, 50.0f) << "before the window";
    EXPECT_FLOAT_EQ(out.points[out.count - 1].z, 350.0f) << "the route's end";

    // Started as a refined route, it builds and its corner points appear.
    EnemyPathRecord& path = enemy.block->routing.path;
    // The record may already hold a path, so it is released before it is filled by hand.
    path.Release();
    path.count = world.route.count;
    for (int32_t i = 0; i < path.count; ++i) {
        path.points[i].point = world.route.points[i];
        path.areas[i] = world.route.areas[i];
    }
    path.refine = 1;
    enemy.block->routing.StartRoute(&path, 20.0f);
    EXPECT_TRUE(enemy.block->routing.HasRoute());
    // Corner points may be added on top of the transition, so only a lower bound is checked here.
    // The last point must still be the route's goal.
    EXPECT_GE(enemy.block->routing.route.count, 4);
    EXPECT_FLOAT_EQ(enemy.block->routing.route.points[enemy.block->routing.route.count - 1].z, 350.0f);
}

TEST(RouteSlopes, NoTransitionKeepsTheRouteAndAMissingPathDropsTheWindow) {
    INSTANCE_InitPool();
    navtest::Kit kit;
    // A floor, a 45-degree bridge and a steep wall, on layer 3 (the enemy
    // asks layer 0 for its paths and finds none there).
    datagen::NavGraphSpec graph;
    graph.layer = 3;
    graph.areas = {
        datagen::NavAreaSpec{{{0, 0, 0}, {300, 0, 0}, {300, 100, 0}, {0, 100, 0}}},
        datagen::NavAreaSpec{{{300, 0, 0}, {400, 0, 100}, {400, 100, 100}, {300, 100, 0}}},
        datagen::NavAreaSpec{{{400, 0, 100}, {410, 0, 500}, {410, 100, 500}, {400, 100, 100}}},
    };
    datagen::NavImageSpec image;
    image.graphs = {graph};
    ASSERT_GE(kit.Add(datagen::BuildNavImage(image)), 0);
    // Takes x and z because the routes here run along y = 50, and searches layer 3, where this
    // test's graph lies.
    auto areaAt = [](float x, float z) {
        const float p[3] = {x, 50.0f, z};
        NavAreaRef area;
        float closest[3];
        NAVKIT_ClosestArea(3, p, NavSearchParams{}, area, closest);
        return AreaHandle(area);
    };
    EnemyTestObject object{WalkerData()};
    EnemyTestInstance enemy(object);
    EnemyRouting& routing = enemy.block->routing;

    RoutePointBuffer flat;
    flat.count = 3;
    for (int32_t i = 0; i < 3; ++i) {
        flat.points[i] = Vector3(50.0f + 100.0f * static_cast<float>(i), 50.0f, 0.0f);
        flat.areas[i] = areaAt(flat.points[i].x, 0.0f);
        flat.normals[i] = qel::kWorldUp;
    }
    RoutePointBuffer scratch;
    // The addresses are compared: for a route without a transition the input comes back itself,
    // not a copy in scratch.
    EXPECT_EQ(&routing.RefineSlopes(scratch, flat, EnemyRouting::kRefinePoints), &flat) << "one floor: unchanged";

    // Points 0-2 on the floor, 3-7 up the wall: a transition at point 3,
    // its window points 1 to 5. Without paths the window goes.
    RoutePointBuffer in;
    const float floorX[3] = {50.0f, 150.0f, 250.0f};
    const float wallZ[5] = {150.0f, 200.0f, 250.0f, 300.0f, 350.0f};
    in.count = 8;
    for (int32_t i = 0; i < 3; ++i) {
        in.points[i] = Vector3(floorX[i], 50.0f, 0.0f);
        in.areas[i] = areaAt(floorX[i], 0.0f);
    }
    for (int32_t i = 0; i < 5; ++i) {
        // The points climb at about the wall's lean, 2 in x for each 50 in z, so they stay close
        // to it and the lookup finds the wall area.
        in.points[3 + i] = Vector3(401.0f + 2.0f * static_cast<float>(i), 50.0f, wallZ[i]);
        in.areas[3 + i] = areaAt(in.points[3 + i].x, wallZ[i]);
    }
    for (int32_t i = 0; i < in.count; ++i) {
        // A failed lookup stops the test here, since an invalid area has no normal to refine with.
        ASSERT_TRUE(in.areas[i].IsValid()) << i;
        in.areas[i].GetNormal(in.normals[i]);
    }
    const RoutePointBuffer& out = routing.RefineSlopes(scratch, in, EnemyRouting::kRefinePoints);
    ASSERT_EQ(&out, &scratch);
    // The window's five points, 1 to 5, are dropped with nothing in their place, which leaves
    // points 0, 6 and 7.
    ASSERT_EQ(out.count, 3);
    EXPECT_FLOAT_EQ(out.points[0].x, 50.0f);
    EXPECT_FLOAT_EQ(out.points[1].z, 300.0f) << "straight on after the window";
    EXPECT_FLOAT_EQ(out.points[2].z, 350.0f);
}

}  // namespace

namespace {

// A stored path the kit lets go of (its unit's graphs were removed) is
// routed again.
TEST(RouteFreshness, APathWhoseAreasTheKitLetGoIsRoutedAgain) {
    INSTANCE_InitPool();
    navtest::Kit kit;
    const NavResourceHandle graphs = kit.Add(datagen::NavGridGraph(0.0f, 0.0f, 6, 1, 100.0f));
    ASSERT_GE(graphs, 0);
    EnemyTestObject object{WalkerData()};
    EnemyTestInstance enemy(object);
    // The enemy stands on the first point of the path it is given.
    enemy.instance->position = Vector3(50.0f, 50.0f, 0.0f);
    EnemyRouting& routing = enemy.block->routing;
    EnemyPathRecord& path = routing.path;
    path.Release();
    path.count = 3;
    for (int32_t i = 0; i < 3; ++i) {
        path.points[i].point = Vector3(50.0f + 200.0f * static_cast<float>(i), 50.0f, 0.0f);
        path.areas[i] = AreaHandle(navtest::AreaAt(path.points[i].point.x, 50.0f));
    }
    routing.StartRoute(&path, 20.0f);
    ASSERT_TRUE(routing.HasRoute());
    EnemyMoveData data{};
    EnemyMoveData::SetFromSwitchData(data, enemy.instance, EnemyMoveSwitchData{});
    EnemyStateMachine& machine = enemy.block->stateMachine;
    EXPECT_FALSE(ENEMY_EnsureRoute(enemy.instance, data, 0)) << "a held path keeps its route";
    // A priority of -1 means that no state change is waiting in the slot. EnsureRoute returns
    // false here and also after the removal below, so the pending slot is what tells the two
    // outcomes apart.
    EXPECT_EQ(machine.pendingPriority[0], -1);

    // Removing the graph makes the path's area handles stale although its points are unchanged,
    // which is what the next line sees.
    ASSERT_TRUE(NAVKIT_RemoveResource(graphs));
    EXPECT_FALSE(NavHandleIsValid(path));
    // Asked again (here without ground under the goal: the move halts).
    EXPECT_FALSE(ENEMY_EnsureRoute(enemy.instance, data, 0));
    ASSERT_NE(machine.pendingPriority[0], -1);
    // The assertion before this one is fatal because the pending state is dereferenced here, and
    // it is set only while a request waits.
    EXPECT_STREQ(machine.pending[0]->name, "MoveHalt");
    // Clears the request by hand, so no state change is still waiting when the enemy is taken
    // down.
    machine.pending[0] = nullptr;
    machine.pendingPriority[0] = -1;
}

}  // namespace
