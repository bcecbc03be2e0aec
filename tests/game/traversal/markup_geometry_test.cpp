// The markup geometry the player's markup code asks of an item and the
// gathering of the two nearest candidates.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "game/traversal/markup_gathering.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_geometry.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/player/player_motion_fixture.h"
#include "instance/markup/markup_segment_helpers.h"

using qel::Vector3;

namespace {

constexpr uint32_t kLedge = 0x10000;
constexpr uint32_t kPanel = 0x20000000;
constexpr uint32_t kLadder = 0x400000;
constexpr uint32_t kEnemyKind = 0x8000000;

using Items = MarkupTestItems;

void ExpectNear(const Vector3& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-3f) << what;
    EXPECT_NEAR(v.y, y, 1e-3f) << what;
    EXPECT_NEAR(v.z, z, 1e-3f) << what;
}

TEST(MarkupNextSegment, GoesTowardTheNearerEndAndStopsAtOpenEnds) {
    Items items;
    MarkupItem* open = items.Add({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, kLedge);
    MarkupItem* closed = items.Add({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, kLedge | kMarkupFlagClosed);
    closed->segmentCount = 3;
    MarkupItem* loop = items.Add({{0, 0, 0}, {10, 0, 0}}, kLedge | kMarkupFlagClosed);
    const struct {
        const MarkupItem* item;
        int32_t segment;
        float position;
        int32_t expected;
    } cases[] = {
        {open, 1, 1.5f, 2}, {open, 1, 1.4f, 0}, {open, 2, 2.7f, -1}, {open, 0, 0.2f, -1},
        {closed, 2, 2.7f, 0}, {closed, 0, 0.2f, 2}, {open, 1, NAN, 0},
        {loop, 0, 0.7f, -1},   // a closed item of one segment has nowhere to go
    };
    for (const auto& c : cases)
        EXPECT_EQ(MARKUP_NextSegment(c.segment, c.position, c.item), c.expected) << c.segment << " " << c.position;
    EXPECT_EQ(MARKUP_StepSegment(open, 2, 1), -1);
    EXPECT_EQ(MARKUP_StepSegment(closed, 2, 1), 0);
    EXPECT_EQ(MARKUP_StepSegment(closed, 0, -1), 2);
    EXPECT_EQ(MARKUP_StepSegment(open, 1, 0), 1);
}

TEST(MarkupPositionAlong, TrueOnlyNearATurningEndWithinTheCornerDistance) {
    Items items;
    MarkupItem* straight = items.Add({{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, kLedge);
    MarkupItem* corner = items.Add({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}}, kLedge);
    PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(nullptr, nullptr);
    const int16_t saved = tuning->outerBendReach;
    tuning->outerBendReach = 10;
    const struct {
        const MarkupItem* item;
        float x;
        bool expected;
    } cases[] = {
        {straight, 0.95f, false}, {straight, 1.05f, false},
        {corner, 0.95f, true}, {corner, 0.5f, false}, {corner, 0.85f, false},
        {corner, 1.05f, true}, {corner, 1.5f, false}, {corner, 0.05f, false},   // the open start
        {corner, 1.95f, false},                                                 // the open end
    };
    for (const auto& c : cases) {
        int32_t next = -7;
        EXPECT_EQ(MARKUP_GetPositionAlong(nullptr, &next, c.item, c.x), c.expected) << c.x;
        if (c.expected) EXPECT_EQ(next, c.x < 1.0f ? 1 : 0) << c.x;
    }
    // The bound near the end is a double below 1 less c / length.
    EXPECT_TRUE(MARKUP_GetPositionAlong(nullptr, nullptr, corner, 0.9f + 1e-6f));
    EXPECT_FALSE(MARKUP_GetPositionAlong(nullptr, nullptr, corner, 0.8999f));
    tuning->outerBendReach = saved;
}

TEST(MarkupQuadFrame, FloorAndWallPanelsAndAMarginPastHalfAnEdge) {
    Items items;
    // A floor panel: its normal is up, its across axis segment 0 (along x).
    MarkupItem* floor = items.Add({{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0}}, kPanel);
    MarkupQuadFrame f;
    MARKUP_GetQuadFrame(floor, f, 0.0f);
    ExpectNear(Vector3(f.normal), 0, 0, 1, "floor normal");
    ExpectNear(Vector3(f.origin), 0, 0, 0, "floor origin");
    ExpectNear(Vector3(f.edgeW), 100, 0, 0, "floor W along segment 0");
    ExpectNear(Vector3(f.edgeU), 0, 50, 0, "floor U");
    // A margin of 30 passes half the 50 edge: that edge turns round.
    MARKUP_GetQuadFrame(floor, f, 30.0f);
    ExpectNear(Vector3(f.origin), 30, 30, 0, "shrunk origin");
    ExpectNear(Vector3(f.edgeW), 40, 0, 0, "shrunk W");
    ExpectNear(Vector3(f.edgeU), 0, -10, 0, "reversed U");
    // A wall panel facing -y: U runs up the wall, W along it.
    MarkupItem* wall = items.Add({{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}}, kPanel);
    MARKUP_GetQuadFrame(wall, f, 0.0f);
    EXPECT_NEAR(std::fabs(f.normal.y), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(f.edgeU.z), 100.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(f.edgeW.x), 100.0f, 1e-3f);
    Vector3 across, normal, up;
    MARKUP_GetPlaneAxes(nullptr, across, normal, up, wall);
    EXPECT_NEAR(std::fabs(up.z), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(across.x), 1.0f, 1e-5f);
}

using MarkupPlayer = PlayerMotionTest;

TEST_F(MarkupPlayer, FacingDirectionsByKindAndTheZeroOfASlantedEnemyItem) {
    Items items;
    // 45 degrees up: neither horizontal nor vertical enough, no hang.
    MarkupItem* slanted = items.Add({{0, 0, 0}, {100, 0, 100}}, kEnemyKind);
    Vector3 out(1, 1, 1);
    MARKUP_GetFacingDirection(out, player, slanted, 0, Vector3(50, 10, 50));
    ExpectNear(out, 0, 0, 0, "slanted");
    MarkupItem* ledge = items.Add({{0, 0, 0}, {100, 0, 0}}, kLedge);
    MARKUP_GetFacingDirection(out, player, ledge, 0, Vector3(50, 0, 0));
    ExpectNear(out, 0, -1, 0, "a ledge faces its segment crossed with up");
    MARKUP_GetFacingDirection(out, player, nullptr, 0, Vector3());
    ExpectNear(out, 0, 1, 0, "no item: the forward axis");
    MARKUP_GetSideVector(out, ledge);
    ExpectNear(out, 0, -100, 0, "side vector, not normalised");
    // A segment of no length gives the zero direction.
    MarkupItem* dot = items.Add({{5, 5, 0}, {5, 5, 0}}, kLedge);
    MARKUP_GetFacingDirection(out, player, dot, 0, Vector3(5, 5, 0));
    ExpectNear(out, 0, 0, 0, "no length");
    MARKUP_GetAlongDirection(out, player, ledge, 0.5f);
    ExpectNear(out, 1, 0, 0, "along");
}

TEST_F(MarkupPlayer, LadderSnapKeepsOffTheReservedRungsAndRoundsAtSixTenths) {
    datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
    UseData(spec);
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    data->rungSpacing = 10.0f;
    data->reservedRungs = 2;
    Items items;
    // Ten rungs on a 90-long axis.
    MarkupItem* ladder = items.Add({{0, 0, 0}, {0, 0, 90}, {50, 0, 90}}, kLadder);
    EXPECT_EQ(Ladder_CountRungs(player, ladder), 10);
    const struct {
        float z, expected;
    } cases[] = {{95.0f, 80.0f}, {85.0f, 80.0f}, {33.5f, 30.0f}, {34.5f, 40.0f}, {-5.0f, 0.0f}};
    for (const auto& c : cases) {
        Vector3 out;
        Ladder_SnapToRung(out, player, ladder, Vector3(0, 0, c.z));
        EXPECT_NEAR(c.z + out.z, c.expected, 1e-3f) << c.z;
    }
    // No spacing: one rung at the first point, never a division by zero.
    for (float spacing : {0.0f, -5.0f}) {
        data->rungSpacing = spacing;
        EXPECT_EQ(Ladder_CountRungs(player, ladder), 1);
        Vector3 out;
        Ladder_SnapToRung(out, player, ladder, Vector3(0, 0, 42));
        EXPECT_NEAR(out.z, -42.0f, 1e-3f) << spacing;
        Vector3 hand, body;
        Ladder_GetHangPoint(player, hand, body, Vector3(0, 0, 42), ladder);
        EXPECT_TRUE(std::isfinite(hand.x) && std::isfinite(body.z));
        EXPECT_EQ(Markup_HangFraction(player, ladder), 0.0f) << "no hang height: no fraction, never a division by it";
    }
}

TEST(MarkupFindClosestPoints, OpenClosedAndDegenerateItems) {
    Items items;
    const Vector3 centre(50, 50, 0);
    // A closed square from its centre: the nearest side, a param inside the loop.
    MarkupItem* square = items.Add({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, kLedge | kMarkupFlagClosed);
    Vector3 best, second;
    float t1 = -1, t2 = -1, yaw = -1, yaw2 = -1;
    const Vector3 nearLeft(10, 50, 0);
    ASSERT_NE(MARKUP_FindClosestPoints(&best, square, &nearLeft, &t1, &yaw, &t2, &yaw2, &second), nullptr);
    ExpectNear(best, 0, 50, 0, "the closing side");
    EXPECT_GE(t1, 0.0f);
    EXPECT_LE(t1, 3.999f);
    EXPECT_GE(yaw, 0.0f);
    EXPECT_LT(yaw, 6.2831855f);
    MARKUP_FindClosestPoints(&best, square, &centre, &t1, nullptr, &t2, nullptr, &second);
    EXPECT_LE(t1, 3.999f);
    // An open three-point line clamps to 0.999.
    MarkupItem* line = items.Add({{0, 0, 0}, {50, 0, 0}, {100, 0, 0}}, kLedge);
    const Vector3 past(200, 0, 0);
    MARKUP_FindClosestPoints(&best, line, &past, &t1, nullptr, &t2, nullptr, &second);
    EXPECT_FLOAT_EQ(t1, 0.999f);
    // One segment: the bound would be negative and stays 0.
    MarkupItem* one = items.Add({{0, 0, 0}, {100, 0, 0}}, kLedge);
    MARKUP_FindClosestPoints(&best, one, &past, &t1, nullptr, &t2, nullptr, &second);
    EXPECT_EQ(t1, 0.0f);
    // Only segments of no length: no candidate, outputs untouched.
    MarkupItem* dot = items.Add({{5, 5, 0}, {5, 5, 0}}, kLedge);
    best = Vector3(7, 7, 7);
    EXPECT_EQ(MARKUP_FindClosestPoints(&best, dot, &past, &t1, nullptr, &t2, nullptr, &second), nullptr);
    EXPECT_EQ(best.x, 7.0f);
    Vector3 onLine;
    EXPECT_FLOAT_EQ(ClosestPointOnLineParam(onLine, Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(20, 3, 0)), 2.0f);
    EXPECT_FLOAT_EQ(onLine.x, 20.0f);
}

// The player at the origin facing -y (its model's second axis +y), markup
// gathered 50 to 300 above the feet within 400, from the feet.
class MarkupGathering : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
        spec.edgeProbe.markupReferenceOffset = 0.0f;
        spec.markupGather = PlayerMarkupGatherData{50, 300, 400};
        spec.body.queryBox[0] = 1000;   // the inner box takes in every item here
        spec.body.queryBox[1] = 1000;
        UseData(spec);
        SetMarkupManager(items.manager.get());
    }
    void TearDown() override {
        SetMarkupManager(nullptr);
        PlayerMotionTest::TearDown();
    }
    int32_t Gather(float heightOffset = 0.0f) {
        player->UpdateMarkupQueryBoxes();
        player->UpdateMarkupQueryBoxes();
        return player->GatherNearbyMarkup(&records[0], &records[1], heightOffset);
    }
    Items items;
    GatheredMarkup records[2];
};

TEST_F(MarkupGathering, ASharedShapeIsMeasuredOnce) {
    MarkupItem* a = items.Add({{-50, -100, 100}, {50, -100, 100}}, kLedge);
    items.AddSame(a);
    EXPECT_EQ(Gather(), 1);
    EXPECT_NEAR(records[0].point.y, -100.0f, 1e-3f);
    EXPECT_EQ(records[0].kindBits, kLedge);
}

TEST_F(MarkupGathering, TheMaximaAreExclusiveAndTheMinimumHeightInclusive) {
    const struct {
        float y, z;
        int32_t expected;
    } cases[] = {
        {-400.0f, 100.0f, 0},   // exactly the maximum distance
        {-399.0f, 100.0f, 1},
        {-100.0f, 300.0f, 0},   // exactly the maximum height
        {-100.0f, 50.0f, 1},    // exactly the minimum height
        {-100.0f, 49.0f, 0},
    };
    for (const auto& c : cases) {
        Items fresh;
        SetMarkupManager(fresh.manager.get());
        player->m_queryBoxes[0] = player->m_queryBoxes[1] = nullptr;
        fresh.Add({{-50, c.y, c.z}, {50, c.y, c.z}}, kLedge);
        player->UpdateMarkupQueryBoxes();
        player->UpdateMarkupQueryBoxes();
        GatheredMarkup r[2];
        EXPECT_EQ(player->GatherNearbyMarkup(&r[0], &r[1], 0.0f) > 0 ? 1 : 0, c.expected) << c.y << " " << c.z;
        player->m_queryBoxes[0] = player->m_queryBoxes[1] = nullptr;
        player->queryBoxOwner = nullptr;
    }
    SetMarkupManager(items.manager.get());
}

TEST_F(MarkupGathering, ThreeItemsCanCountPastTwoWhileTwoRecordsHoldCandidates) {
    // Each nearer than the last, so each one is written.
    items.Add({{-50, -300, 100}, {50, -300, 100}}, kLedge);
    items.Add({{-50, -200, 100}, {50, -200, 100}}, kLedge);
    items.Add({{-50, -100, 100}, {50, -100, 100}}, kLedge);
    const int32_t n = Gather();
    EXPECT_GE(n, 3);
    ASSERT_NE(records[0].item, nullptr);
    ASSERT_NE(records[1].item, nullptr);
    EXPECT_NE(records[0].item, records[1].item);
}

TEST_F(MarkupGathering, TheFacingCloserToTheModelAxisGoesFirstEvenWhenFarther) {
    // A ledge across the view (facing along the axis) farther than a ledge
    // running along the axis (facing across it).
    items.Add({{-50, -200, 100}, {50, -200, 100}}, kLedge);
    items.Add({{30, -60, 100}, {30, 60, 100}}, kLedge);
    ASSERT_EQ(Gather(), 2);
    EXPECT_NEAR(records[0].point.y, -200.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(records[0].facing.y), 1.0f, 1e-4f);
    EXPECT_NEAR(records[1].point.x, 30.0f, 1e-3f);
}

}  // namespace
