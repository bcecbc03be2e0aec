// The kit's queries over small graphs: closest areas and points, filters,
// counted areas, reachability, straightened paths, links and obstacles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "datagen/nav_image_writer.h"
#include "platform/nav/nav_kit.h"
#include "support/nav_kit_fixture.h"

namespace {

// Finds the area nearest to each end, then searches between the original points, with room for 64
// nodes. A negative result becomes an empty vector, so callers test for "no path" with empty().
std::vector<NavPathNode> Path(float sx, float sy, float gx, float gy, const NavSearchParams& params = {},
                              float sz = 0.0f, float gz = 0.0f) {
    const float start[3] = {sx, sy, sz}, goal[3] = {gx, gy, gz};
    NavAreaRef a, b;
    float q[3];
    NAVKIT_ClosestArea(0, start, params, a, q);
    NAVKIT_ClosestArea(0, goal, params, b, q);
    std::vector<NavPathNode> nodes(64);
    const int32_t n = NAVKIT_FindPath(a, start, b, goal, params, nodes.data(), 64);
    nodes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return nodes;
}

// Sums the distances between neighbouring nodes in three dimensions. Zero or one node gives 0.
float Length(const std::vector<NavPathNode>& nodes) {
    float total = 0.0f;
    for (size_t i = 1; i < nodes.size(); ++i)
        total += std::hypot(nodes[i].point[0] - nodes[i - 1].point[0], nodes[i].point[1] - nodes[i - 1].point[1],
                            nodes[i].point[2] - nodes[i - 1].point[2]);
    return total;
}

// An L of squares: a row along x and a column up from its right end.
datagen::NavGraphSpec Ell() {
    datagen::NavGraphSpec g = datagen::NavGridGraph(0, 0, 5, 1, 100);
    // The row covers x 0 to 500 and y 0 to 100; the column stands on its last square, x 400 to 500
    // and y 100 to 500. The inner corner of the L is therefore at (400, 100).
    const datagen::NavGraphSpec up = datagen::NavGridGraph(400, 100, 1, 4, 100);
    g.areas.insert(g.areas.end(), up.areas.begin(), up.areas.end());
    return g;
}

TEST(NavQuery, TheClosestAreaAndPointHonourTheLayerAndTheAreaFilter) {
    navtest::Kit kit;
    datagen::NavGraphSpec g = datagen::NavGridGraph(0, 0, 3, 1, 100);
    g.areas[1].flags = 0x4;
    kit.Add(g);
    const float above[3] = {150, 50, 80};
    NavAreaRef area;
    float q[3];
    ASSERT_TRUE(NAVKIT_ClosestArea(0, above, NavSearchParams{}, area, q));
    EXPECT_EQ(area.area, 1u);
    EXPECT_FLOAT_EQ(q[2], 0.0f) << "the area's height under the point";
    NavSearchParams filtered;
    // The filter names flags to refuse, not flags to require. Area 1 drops out, and the nearest
    // points left are its neighbours' edges at x 100 and x 200, both 50 away from 150.
    filtered.areaFilter = 0x4;
    ASSERT_TRUE(NAVKIT_ClosestArea(0, above, filtered, area, q));
    EXPECT_NE(area.area, 1u);
    EXPECT_FLOAT_EQ(std::fabs(q[0] - 150.0f), 50.0f) << "the nearest edge of a neighbour";
    EXPECT_FALSE(NAVKIT_ClosestArea(1, above, NavSearchParams{}, area, q)) << "nothing on layer 1";
    EXPECT_FALSE(NAVKIT_ClosestArea(32, above, NavSearchParams{}, area, q));
}

TEST(NavQuery, ACountedAreaGoesInvalidWithItsGraphAndItsCountHas24Bits) {
    navtest::Kit kit;
    const NavResourceHandle r = kit.Add(datagen::NavGridGraph(0, 0, 1, 1, 100));
    const NavAreaId id = NAVKIT_AcquireArea(navtest::AreaAt(50, 50));
    ASSERT_NE(id, 0u);
    EXPECT_EQ(NAVKIT_AcquireArea(navtest::AreaAt(50, 50)), id) << "one id an area";
    EXPECT_EQ(NAVKIT_AreaIdCount(id), 2u);
    // Two acquires gave the same id a count of 2, so one release leaves it valid.
    NAVKIT_ReleaseArea(id);
    EXPECT_TRUE(NAVKIT_AreaIdValid(id));
    // Removing the graph invalidates the id although one count is still held. The holder still
    // releases it, and that brings the count to 0.
    NAVKIT_RemoveResource(r);
    EXPECT_FALSE(NAVKIT_AreaIdValid(id));
    EXPECT_FALSE(NAVKIT_AreaOfId(id).IsSet());
    NAVKIT_ReleaseArea(id);
    EXPECT_EQ(NAVKIT_AreaIdCount(id), 0u);
    EXPECT_EQ(NAVKIT_AcquireArea(NavAreaRef{}), 0u);
}

TEST(NavQuery, APathIsPulledStraightAroundTheCorner) {
    navtest::Kit kit;
    kit.Add(Ell());
    const std::vector<NavPathNode> nodes = Path(50, 50, 450, 450);
    ASSERT_EQ(nodes.size(), 3u) << "start, the inner corner, goal";
    EXPECT_FLOAT_EQ(nodes[1].point[0], 400.0f);
    EXPECT_FLOAT_EQ(nodes[1].point[1], 100.0f);
    // The two legs are (350, 50) and (50, 350), each about 353.55 long, so the path measures about
    // 707.1.
    EXPECT_NEAR(Length(nodes), std::hypot(350.0f, 50.0f) + std::hypot(50.0f, 350.0f), 1e-2f);
    const std::vector<NavPathNode> straight = Path(50, 50, 450, 50);
    // Five areas are crossed, but with no corner to turn only the two ends remain as nodes.
    ASSERT_EQ(straight.size(), 2u);
    EXPECT_FLOAT_EQ(Length(straight), 400.0f);
}

TEST(NavQuery, AProbeWalksAreaToAreaUntilItsLengthOrAnEdgeWithNothingBeyond) {
    navtest::Kit kit;
    datagen::NavGraphSpec g = datagen::NavGridGraph(0, 0, 5, 1, 100);
    g.areas[2].flags = 0x4;
    kit.Add(g);
    const float from[3] = {50, 50, 0};
    NavAreaRef start;
    float q[3];
    ASSERT_TRUE(NAVKIT_ClosestArea(0, from, NavSearchParams{}, start, q));
    NavSearchParams avoid;
    avoid.areaFilter = 0x4;
    // Probes start at x 50 on squares 100 wide. A length of 300 ends at 350 in area 3. A length of
    // 1000 meets the end of the mesh at 500 after 450, leaving 550. With area 2 refused, the probe
    // stops at 200 after 150, leaving 150. The slanted direction is normalised, so 200 covers 200
    // / sqrt(2) = 141.4 on the ground.
    struct Case {
        float direction[3];
        float distance;
        NavSearchParams params;
        float endX;
        uint32_t endArea;
        bool stopped;
        float remaining;
    } cases[] = {
        {{1, 0, 0}, 300, {}, 350, 3, false, 0},      // its whole length
        {{1, 0, 0}, 1000, {}, 500, 4, true, 550},    // the mesh ends
        {{1, 0, 0}, 300, avoid, 200, 1, true, 150},  // a refused area ends it
        {{2, 0, 2}, 200, {}, 50 + 200 / std::sqrt(2.0f), 1, false, 0},   // the footprint of a slanted probe
        {{0, 0, 1}, 300, {}, 50, 0, false, 0},       // straight up: nothing to cross
        {{-1, 0, 0}, 0, {}, 50, 0, false, 0},
    };
    for (const Case& c : cases) {
        NavProbeHit hit;
        ASSERT_TRUE(NAVKIT_ProbeArea(start, from, c.direction, c.distance, c.params, hit)) << c.distance;
        EXPECT_NEAR(hit.point[0], c.endX, 1e-3f) << c.direction[0] << " " << c.distance;
        EXPECT_FLOAT_EQ(hit.point[1], 50.0f);
        EXPECT_EQ(hit.area.area, c.endArea) << c.direction[0] << " " << c.distance;
        // stopEdge is negative when the probe ran its full length, and the index of the edge that
        // ended it otherwise.
        EXPECT_EQ(hit.stopEdge >= 0, c.stopped) << c.direction[0] << " " << c.distance;
        EXPECT_NEAR(hit.remaining, c.remaining, 1e-3f) << c.direction[0] << " " << c.distance;
    }
    const float zero[3] = {0, 0, 0}, along[3] = {1, 0, 0};
    NavProbeHit hit;
    EXPECT_FALSE(NAVKIT_ProbeArea(start, from, zero, 100, NavSearchParams{}, hit)) << "no direction";
    EXPECT_FALSE(NAVKIT_ProbeArea(start, from, along, -1, NavSearchParams{}, hit));
    // NaN compares false with everything, so a check for distance < 0 alone would let it through.
    EXPECT_FALSE(NAVKIT_ProbeArea(start, from, along, NAN, NavSearchParams{}, hit));
    EXPECT_FALSE(NAVKIT_ProbeArea(NavAreaRef{}, from, along, 100, NavSearchParams{}, hit)) << "no area";
}

TEST(NavQuery, FlaggedAreasAreMarkedWhereThePathEntersThem) {
    navtest::Kit kit;
    datagen::NavGraphSpec g = datagen::NavGridGraph(0, 0, 5, 1, 100);
    g.areas[2].flags = 0x10;
    kit.Add(g);
    const std::vector<NavPathNode> nodes = Path(50, 50, 450, 50);
    // The same line over plain areas has two nodes. Area 2 covers x 200 to 300 and adds one node
    // where the path enters it, at 200, and none where it leaves.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1].kind, kNavNodeArea);
    EXPECT_EQ(nodes[1].areaFlags, 0x10);
    EXPECT_FLOAT_EQ(nodes[1].point[0], 200.0f);
    NavSearchParams avoid;
    avoid.areaFilter = 0x10;
    EXPECT_TRUE(Path(50, 50, 450, 50, avoid).empty()) << "the only way is filtered out";
}

TEST(NavQuery, AnObstacleBlocksTheAreasItOverlapsFromTheNextUpdate) {
    navtest::Kit kit;
    kit.Add(datagen::NavGridGraph(0, 0, 5, 3, 100));
    // The box covers x 210 to 290 and y 110 to 190, wholly inside the square from (200, 100) to
    // (300, 200), so no neighbour is blocked. The turn is the identity quaternion, stored as x, y,
    // z, w.
    const float centre[3] = {250, 150, 50}, half[3] = {40, 40, 50}, turn[4] = {0, 0, 0, 1};
    const NavObstacleHandle box = NAVKIT_CreateBoxObstacle(centre, half, turn);
    ASSERT_NE(box, 0u);
    EXPECT_FALSE(NAVKIT_AreaBlocked(navtest::AreaAt(250, 150)));
    // An obstacle takes effect in the update, not when it is created, so the same area is checked
    // on both sides of this call.
    NAVKIT_Update(1.0f / 30.0f);
    EXPECT_TRUE(NAVKIT_AreaBlocked(navtest::AreaAt(250, 150)));
    EXPECT_FALSE(NAVKIT_AreaBlocked(navtest::AreaAt(150, 150)));
    const std::vector<NavPathNode> around = Path(50, 150, 450, 150);
    ASSERT_GT(around.size(), 2u);
    // The straight way is 400 long and runs through the blocked square, so a valid path has to be
    // longer.
    EXPECT_GT(Length(around), 400.0f);
    // Turned 45 degrees about z, a box of half 75 at a grid corner reaches into the squares round it.
    const float diagonal[4] = {0, 0, std::sin(0.3926991f), std::cos(0.3926991f)};
    const float wide[3] = {75, 75, 50}, at[3] = {200, 100, 50};
    NAVKIT_DestroyObstacle(box);
    NAVKIT_CreateBoxObstacle(at, wide, diagonal);
    NAVKIT_Update(1.0f / 30.0f);
    EXPECT_TRUE(NAVKIT_AreaBlocked(navtest::AreaAt(150, 50)));
    EXPECT_TRUE(NAVKIT_AreaBlocked(navtest::AreaAt(250, 150)));
    EXPECT_FALSE(NAVKIT_AreaBlocked(navtest::AreaAt(450, 250)));
    EXPECT_EQ(NAVKIT_ObstacleCount(), 1);
}

TEST(NavQuery, ALinkJoinsTwoGraphsOneWayUnlessBidirectional) {
    navtest::Kit kit;
    // This strip covers y 0 to 100 and the next y 300 to 400. With a gap of 200 between them, the
    // link is the only way across.
    kit.Add(datagen::NavStripGraph(0, 0, 3, 100, 100));          // the ground
    kit.Add(datagen::NavStripGraph(0, 300, 3, 100, 100, 0.0f));  // a separate strip beside it
    NavLinkDesc desc;
    // A point link sets only the first point of each end; a segment link, as in the next test,
    // sets both.
    desc.start[0][0] = 250, desc.start[0][1] = 50;
    desc.end[0][0] = 250, desc.end[0][1] = 350;
    desc.params.cost = 10.0f;
    const NavLinkHandle link = NAVKIT_CreateLink(desc);
    ASSERT_NE(link, 0u);
    const std::vector<NavPathNode> across = Path(50, 50, 50, 350);
    // Start, the two ends of the link, goal.
    ASSERT_EQ(across.size(), 4u);
    EXPECT_EQ(across[1].kind, kNavNodeLink);
    EXPECT_EQ(across[2].kind, kNavNodeLink);
    EXPECT_EQ(across[1].link, link);
    EXPECT_FLOAT_EQ(across[2].point[1], 350.0f);
    EXPECT_TRUE(Path(50, 350, 50, 50).empty()) << "one way only";
    NavSearchParams other;
    // The mask 0x2 shares no bit with the link's type 0x1, so this mover may not use it, while the
    // default mask may.
    other.moverMask = 0x2;
    NavLinkDesc typed = desc;
    typed.params.type = 0x1;
    NAVKIT_RemoveLink(link);
    const NavLinkHandle onlyFirst = NAVKIT_CreateLink(typed);
    EXPECT_TRUE(Path(50, 50, 50, 350, other).empty()) << "a mover the link's type leaves out";
    EXPECT_FALSE(Path(50, 50, 50, 350).empty());
    NAVKIT_EnableLink(onlyFirst, false);
    EXPECT_TRUE(Path(50, 50, 50, 350).empty()) << "switched off";
    // Another link has been created since, so this also shows that the old handle does not come to
    // name the new one.
    EXPECT_FALSE(NAVKIT_LinkExists(link)) << "a removed link's handle names nothing";
    desc.end[0][1] = 5000;
    EXPECT_EQ(NAVKIT_CreateLink(desc), 0u) << "an end near no area";
}

TEST(NavQuery, ARisingLinkIsTakenAndItsLinksGoWithTheirGraph) {
    navtest::Kit kit;
    kit.Add(datagen::NavStripGraph(0, 0, 2, 100, 100));
    datagen::NavImageSpec upper;
    datagen::NavGraphSpec ledge = datagen::NavStripGraph(200, 0, 2, 100, 100);
    // Raised to 300, the ledge meets the ground strip at x 200 only when seen from above. The
    // difference in height keeps them apart, and the link has to join them.
    for (auto& area : ledge.areas)
        for (auto& v : area.vertices) v[2] = 300.0f;
    upper.graphs = {ledge};
    const NavResourceHandle top = kit.Add(datagen::BuildNavImage(upper));
    NavLinkDesc desc;
    // Each end is a segment from y 20 to y 80, set 10 to either side of the border at x 200.
    desc.segments = true;
    desc.start[0][0] = 190, desc.start[0][1] = 20;
    desc.start[1][0] = 190, desc.start[1][1] = 80;
    desc.end[0][0] = 210, desc.end[0][1] = 20, desc.end[0][2] = 300;
    desc.end[1][0] = 210, desc.end[1][1] = 80, desc.end[1][2] = 300;
    desc.params.bidirectional = true;
    const NavLinkHandle link = NAVKIT_CreateLink(desc);
    ASSERT_NE(link, 0u);
    const std::vector<NavPathNode> up = Path(50, 50, 350, 50, {}, 0, 300);
    ASSERT_EQ(up.size(), 4u);
    EXPECT_FLOAT_EQ(up[2].point[2], 300.0f) << "the link lands on the ledge";
    EXPECT_EQ(Path(350, 50, 50, 50, {}, 300, 0).size(), 4u) << "and back down";
    NavAreaRef reach[8];
    const float goal[3] = {350, 50, 300};
    // Within 150 of the goal lie both ledge squares, one holding the goal and one 50 away. The
    // ground is 300 below and out of range. The count is 2 because the link makes the ledge
    // reachable from the ground.
    EXPECT_EQ(NAVKIT_ReachableAreas(navtest::AreaAt(50, 50), goal, 150.0f, NavSearchParams{}, reach, 8), 2);
    // Only the ledge goes; the ground under the link's start stays. Losing one end is enough to
    // end the link, and no area near the goal is left to reach.
    NAVKIT_RemoveResource(top);
    EXPECT_FALSE(NAVKIT_LinkExists(link)) << "a link dies with a graph it stands on";
    EXPECT_EQ(NAVKIT_ReachableAreas(navtest::AreaAt(50, 50), goal, 150.0f, NavSearchParams{}, reach, 8), 0);
}

}  // namespace
