#include "game/traversal/jump_choice.h"
#include "game/traversal/jump_validators.h"

#include <gtest/gtest.h>

#include <vector>

#include "../../instance/markup_test_support.h"
#include "game/statecontrol/sc_condition_services.h"
#include "instance/markup/markup_item.h"
#include "support/test_players.h"

using qel::Vector3;

namespace {

JumpArc Arc(const Vector3& start, const Vector3& velocity, float gravity, float limit) {
    JumpArc arc;
    arc.start = start;
    arc.velocity = velocity;
    arc.gravity = gravity;
    arc.timeLimit = limit;
    return arc;
}

// A column 10 high and 2 wide with no offsets: its centre is pointA.
JumpReachVolume Column() {
    JumpReachVolume v{};
    v.columnHeight = 10.0f;
    v.radius = 2.0f;
    return v;
}

TEST(JumpReachVolume, AColumnReachesSidewaysWithinItsHeightAndFromItsEndsBeyond) {
    const JumpArc arc = Arc(Vector3(0, 0, 0), Vector3(100, 0, 30), kJumpGravity, 20);
    const Vector3 facing(0, 1, 0);
    struct Case {
        float above, across;
        bool reaches;
    } cases[] = {
        {4.0f, 1.9f, true},    // inside the band: the horizontal distance alone
        {4.0f, 2.1f, false},
        {6.0f, 1.9f, false},   // above the band: measured to the top (5 up): 1 up, 1.9 across
        {6.0f, 1.5f, true},    //   sqrt(1 + 2.25) = 1.80
        {-6.0f, 1.5f, true},   // below: to the bottom
        {-7.0f, 1.5f, false},
    };
    for (const Case& c : cases) {
        // A point-like segment at the tested place.
        const Vector3 q(c.across, 50, c.above);
        EXPECT_EQ(JUMP_ReachVolumeTest(Column(), Vector3(0, 50, 0), 0.0f, q, q, 0.0f, 0.0f, facing, arc), c.reaches)
            << c.above << " up, " << c.across << " across";
    }
    // The extra radius widens the reach; a segment passing beside the column
    // is measured at its nearest point.
    const Vector3 far(3.0f, 50, 0);
    EXPECT_TRUE(JUMP_ReachVolumeTest(Column(), Vector3(0, 50, 0), 0.0f, far, far, 1.5f, 0.0f, facing, arc));
    EXPECT_TRUE(JUMP_ReachVolumeTest(Column(), Vector3(0, 50, 0), 0.0f, Vector3(1, 0, 0), Vector3(1, 100, 0), 0.0f,
                                     0.0f, facing, arc));
}

TEST(JumpReachVolume, OffsetsFollowTheLandingThePathAndTheYaw) {
    const JumpArc arc = Arc(Vector3(0, 0, 0), Vector3(100, 0, 30), kJumpGravity, 20);
    JumpReachVolume v = Column();
    v.landing[1] = 10.0f;   // 10 along the landing's facing (+y)
    const Vector3 at(0, 60, 0);
    EXPECT_TRUE(JUMP_ReachVolumeTest(v, Vector3(0, 50, 0), 0.0f, at, at, 0.0f, 0.0f, Vector3(0, 1, 0), arc));
    v = Column();
    v.path[1] = 10.0f;      // 10 along the path from the arc's start to the segment (+x)
    const Vector3 ahead(110, 0, 0);
    EXPECT_TRUE(JUMP_ReachVolumeTest(v, Vector3(100, 0, 0), 0.0f, ahead, ahead, 0.0f, 0.0f, Vector3(0, 1, 0), arc));
    v = Column();
    v.base[0] = 10.0f;      // 10 along x, turned a quarter to +y
    const Vector3 turned(0, 10, 0);
    EXPECT_TRUE(JUMP_ReachVolumeTest(v, Vector3(0, 0, 0), 1.5707964f, turned, turned, 0.0f, 0.0f, Vector3(0, 1, 0),
                                     arc));
    EXPECT_FALSE(JUMP_ReachVolumeTest(v, Vector3(0, 0, 0), 0.0f, turned, turned, 0.0f, 0.0f, Vector3(0, 1, 0), arc));
}

TEST(JumpEdgeClearance, TheHeightIsTakenWhereTheArcCrossesTheEdgeLine) {
    MarkupItem ledge;
    ledge.flags = kJumpMarkupFlagLedge;
    MarkupItem plain;
    // An edge along y at x = 300, the landing on it at height 50.
    const Vector3 a(300, -100, 50), b(300, 100, 50), landing(300, 0, 50), zero;
    const Vector3 instance(0, 0, 10);   // the instance's origin 10 above the arc's start
    const JumpArc fast = Arc(Vector3(0, 0, 0), Vector3(100, 0, 30), kJumpGravity, 20);
    // Crosses x = 300 at t = 3: z = 90 - 25.76 = 64.24.
    const float expected = fast.PositionAt(3.0f).z + 10.0f - 50.0f;
    EXPECT_NEAR(JUMP_EdgeClearanceHeight(&ledge, fast, a, b, landing, 3.5f, zero, instance), expected, 1e-3f);
    EXPECT_EQ(JUMP_EdgeClearanceHeight(&plain, fast, a, b, landing, 3.5f, zero, instance), 0.0f);
    // Horizontal speed 9.9 clears nothing; 10 does.
    const JumpArc slow = Arc(Vector3(0, 0, 0), Vector3(9.9f, 0, 30), kJumpGravity, 40);
    EXPECT_EQ(JUMP_EdgeClearanceHeight(&ledge, slow, a, b, landing, 30.0f, zero, instance), 0.0f);
    const JumpArc ten = Arc(Vector3(0, 0, 0), Vector3(10.0f, 0, 30), kJumpGravity, 40);
    EXPECT_NE(JUMP_EdgeClearanceHeight(&ledge, ten, a, b, landing, 30.0f, zero, instance), 0.0f);
    // A crossing flatter than 75° from the edge (along it) takes the arc at
    // the landing time instead.
    const JumpArc along = Arc(Vector3(300, -200, 50), Vector3(2, 100, 30), kJumpGravity, 20);
    const float atTime = along.PositionAt(2.0f).z + 10.0f - 50.0f - 50.0f;
    EXPECT_NEAR(JUMP_EdgeClearanceHeight(&ledge, along, a, b, landing, 2.0f, zero, instance), atTime, 1e-3f);
}

TEST(JumpEdgeClearance, AnArcAlongAPlaneNeverCrossesIt) {
    const JumpArc arc = Arc(Vector3(0, 0, 0), Vector3(0, 100, 30), kJumpGravity, 20);
    float t = -1.0f;
    Vector3 p(7, 7, 7);
    EXPECT_FALSE(JUMP_ArcCrossVerticalPlane(t, p, Vector3(300, 0, 0), Vector3(1, 0, 0), arc));
    EXPECT_EQ(t, -1.0f);
    const JumpArc barely = Arc(Vector3(0, 0, 0), Vector3(1e-7f, 100, 30), kJumpGravity, 20);
    EXPECT_FALSE(JUMP_ArcCrossVerticalPlane(t, p, Vector3(300, 0, 0), Vector3(1, 0, 0), barely));
    const JumpArc across = Arc(Vector3(0, 0, 0), Vector3(100, 0, 30), kJumpGravity, 20);
    ASSERT_TRUE(JUMP_ArcCrossVerticalPlane(t, p, Vector3(300, 0, 0), Vector3(1, 0, 0), across));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_NEAR(p.z, across.PositionAt(3.0f).z, 1e-4f);
}

TEST(JumpValidators, SpeedClearanceReachAndHeading) {
    JumpCandidate c;
    c.time = 2.0f;
    const JumpArc arc = Arc(Vector3(0, 0, 0), Vector3(100, 0, 10), -5.0f, 20);   // vz at 2: 0
    EXPECT_TRUE(JUMPVAL_ArrivalVerticalSpeedBelow(c, arc, 0.5f));
    EXPECT_FALSE(JUMPVAL_ArrivalVerticalSpeedBelow(c, arc, 0.0f));

    c.clearanceHeight = 3.0f;
    for (int32_t status : {0, 4, 7, 13}) {
        c.status = status;
        EXPECT_TRUE(JUMPVAL_ClearanceAbove(c, 5.0f)) << status;
    }
    for (int32_t status : {5, 6}) {
        c.status = status;
        EXPECT_FALSE(JUMPVAL_ClearanceAbove(c, 3.0f)) << status;
        EXPECT_TRUE(JUMPVAL_ClearanceAbove(c, 2.9f)) << status;
    }

    // B 10 away horizontally; 4 lower lets a limit of 7 reach it.
    const Vector3 a(0, 0, 4), b(10, 0, 0), still;
    EXPECT_FALSE(JUMPVAL_HorizontalReach(a, b, c, still, 5.0f));
    EXPECT_TRUE(JUMPVAL_HorizontalReach(a, b, c, still, 7.0f));
    EXPECT_FALSE(JUMPVAL_HorizontalReach(b, a, c, still, 7.0f));   // higher: no allowance
    EXPECT_TRUE(JUMPVAL_HorizontalReach(a, b, c, Vector3(3.2f, 0, 0), 0.0f));
    EXPECT_FALSE(JUMPVAL_HorizontalReach(a, b, c, Vector3(3.1f, 0, 0), 0.0f));
    c.markupVelocity = Vector3(0, 0, 3.2f);
    EXPECT_TRUE(JUMPVAL_HorizontalReach(a, b, c, still, 0.0f));

    // Heading of +x is a quarter turn from +y (Vector3FromHeading decides).
    Vector3 dir;
    qel::Vector3FromHeading(dir, 0.0f);
    const Vector3 ahead = dir * 10.0f;
    EXPECT_TRUE(JUMPVAL_HeadingWithin(Vector3(), ahead, 0.1f, 10.0f));
    EXPECT_FALSE(JUMPVAL_HeadingWithin(Vector3(), ahead, 0.5f, 10.0f));
    EXPECT_TRUE(JUMPVAL_HeadingWithin(ahead, ahead, 3.0f, 1.0f));   // no direction: no deviation
    EXPECT_TRUE(JUMPVAL_HeadingWithin(Vector3(), ahead, 6.2f, 10.0f));   // wrapped across 0
}

TEST(JumpLandingRules, TestTypesAndTheFirstMatchingCode) {
    JumpCandidate c;
    c.point = Vector3(300, 0, 50);
    c.time = 3.0f;
    c.clearanceHeight = 4.0f;
    JumpLandingContext ctx;
    ctx.baseArc = Arc(Vector3(0, 0, 0), Vector3(100, 0, 30), kJumpGravity, 20);
    ctx.facing = Vector3(1, 0, 0);
    ctx.probeHit = true;
    ctx.probeHitZ = 40.0f;   // d = -10
    struct Case {
        int32_t type;
        float low, high;
        bool matches;
    } cases[] = {
        {0, 3.0f, 5.0f, true},   {0, 4.5f, 5.0f, false}, {0, 2.0f, 4.0f, false},  // clearance in [low, high)
        {1, -20.0f, 0.0f, true}, {1, -5.0f, 0.0f, false},
        {2, -20.0f, 0.0f, true},    // the point 14 below the arc at t = 3, the facing along the launch
        {3, 0.0f, 0.0f, false},  {4, 0.0f, 0.0f, false}, {5, 0.0f, 0.0f, false},   // a fast run-up
        {6, 0.0f, 0.0f, true},   {99, 0.0f, 0.0f, true}, {-1, 0.0f, 0.0f, false},
    };
    for (const Case& k : cases) {
        const JumpLandingRule rule{1, k.low, k.high, k.type, 0};
        EXPECT_EQ(JUMP_LandingRuleMatches(rule, c, ctx), k.matches) << "type " << k.type;
    }
    // Type 2 fails a point more than 6.33 above the arc, or a facing against
    // the launch.
    c.point.z = ctx.baseArc.PositionAt(3.0f).z + 6.4f;
    ctx.probeHitZ = c.point.z - 10.0f;
    EXPECT_FALSE(JUMP_LandingRuleMatches({1, -20.0f, 0.0f, 2, 0}, c, ctx));
    c.point.z = ctx.baseArc.PositionAt(3.0f).z + 6.2f;
    ctx.probeHitZ = c.point.z - 10.0f;
    EXPECT_TRUE(JUMP_LandingRuleMatches({1, -20.0f, 0.0f, 2, 0}, c, ctx));
    ctx.facing = Vector3(-1, 0, 0);
    EXPECT_FALSE(JUMP_LandingRuleMatches({1, -20.0f, 0.0f, 2, 0}, c, ctx));
    // Slow run-ups: 4 needs a rise above 9.4815 and a long drop, 5 a rise below.
    ctx.baseArc.velocity = Vector3(5, 0, 20);
    ctx.probeHitZ = c.point.z - 700.0f;
    EXPECT_TRUE(JUMP_LandingRuleMatches({1, 0, 0, 3, 0}, c, ctx));
    EXPECT_TRUE(JUMP_LandingRuleMatches({1, 0, 0, 4, 0}, c, ctx));
    EXPECT_FALSE(JUMP_LandingRuleMatches({1, 0, 0, 5, 0}, c, ctx));
    ctx.probeHitZ = c.point.z - 600.0f;
    EXPECT_FALSE(JUMP_LandingRuleMatches({1, 0, 0, 3, 0}, c, ctx));
    ctx.baseArc.velocity = Vector3(5, 0, 9);
    EXPECT_TRUE(JUMP_LandingRuleMatches({1, 0, 0, 5, 0}, c, ctx));
    ctx.probeHit = false;
    EXPECT_FALSE(JUMP_LandingRuleMatches({1, -1000.0f, 1000.0f, 1, 0}, c, ctx));

    // A matching rule of code 13 falls through to the next; no match gives 0.
    const JumpLandingRule rules[] = {{13, 0, 0, 6, 0}, {7, 0, 0, 6, 0}, {8, 0, 0, 6, 0}};
    EXPECT_EQ(JUMP_FirstLandingStatus(rules, 3, c, ctx), 7);
    EXPECT_EQ(JUMP_FirstLandingStatus(rules, 1, c, ctx), 0);
    EXPECT_EQ(JUMP_FirstLandingStatus(nullptr, 3, c, ctx), 0);
}

JumpScore Scored(float z, float time) {
    JumpScore s;
    s.point = Vector3(0, 0, z);
    s.time = time;
    return s;
}

float CostIsTime(const JumpScore& record, void*) { return record.time; }
bool BlockedBelowZero(const JumpScore& record, void*) { return record.point.z < 0.0f; }

TEST(JumpChoice, TheLowestCostWinsAndTiesKeepTheEarlier) {
    qel::DynArray<JumpScore> list;
    JumpChoiceRules rules;
    rules.cost = CostIsTime;
    rules.blocked = BlockedBelowZero;
    JumpScore out = Scored(77, 77);
    EXPECT_FALSE(JUMP_ChooseBest(list, false, rules, out));
    EXPECT_FALSE(JUMP_ChooseBest(list, true, rules, out));
    EXPECT_EQ(out.time, 77.0f);

    list.Append(Scored(1, 5));
    list.Append(Scored(2, 3));
    list.Append(Scored(3, 3));    // a tie keeps the earlier
    list.Append(Scored(-1, 1));   // cheapest but blocked
    ASSERT_TRUE(JUMP_ChooseBest(list, false, rules, out));
    EXPECT_EQ(out.point.z, 2.0f);

    qel::DynArray<JumpScore> blocked;
    blocked.Append(Scored(-1, 1));
    EXPECT_FALSE(JUMP_ChooseBest(blocked, false, rules, out));
    EXPECT_EQ(out.point.z, 2.0f);
}

TEST(JumpChoice, TheHighestChoiceOrdersLevelLandingsByTime) {
    JumpChoiceRules rules;
    rules.blocked = BlockedBelowZero;
    struct Case {
        float firstZ, firstTime, secondZ, secondTime, chosenZ;
    } cases[] = {
        {10.0f, 5.0f, 10.5f, 3.0f, 10.5f},   // 0.5 apart: the quicker
        {10.5f, 3.0f, 10.0f, 5.0f, 10.5f},
        {10.0f, 3.0f, 12.0f, 5.0f, 12.0f},   // 2.0 apart: the higher
        {12.0f, 5.0f, 10.0f, 3.0f, 12.0f},
        {10.0f, 3.0f, 10.5f, 3.0f, 10.0f},   // level and equally quick: the earlier
    };
    for (const Case& c : cases) {
        qel::DynArray<JumpScore> list;
        list.Append(Scored(c.firstZ, c.firstTime));
        list.Append(Scored(-5.0f, 0.0f));
        list.Append(Scored(c.secondZ, c.secondTime));
        JumpScore out;
        ASSERT_TRUE(JUMP_ChooseBest(list, true, rules, out));
        EXPECT_EQ(out.point.z, c.chosenZ) << c.firstZ << " / " << c.secondZ;
    }
}

TEST(JumpScoreRecord, InitFillsTheDerivedFields) {
    JumpScore s;
    const JumpArc arc = Arc(Vector3(1, 2, 3), Vector3(100, 0, 30), kJumpGravity, 20);
    s.Init(nullptr, 4, 2.0f, 0.5f, Vector3(9, 9, 9), Vector3(1, 0, -1), arc, 3.0f, 1.25f, 4.5f, 0, 0x21);
    EXPECT_EQ(s.arrivalTime, 2.5f);
    EXPECT_EQ(s.status, kJumpCandidateNew);
    EXPECT_TRUE(qel::Vector3Equal(s.up, Vector3(0, 0, 1)));
    EXPECT_TRUE(qel::Vector3Equal(s.arcCopy.start, arc.start));
    EXPECT_TRUE(qel::Vector3IsZero(s.markupShift));   // an item of the level does not move
    EXPECT_EQ(s.destinationBits, 0x21);
    JumpScore copy;
    copy.Copy(s);
    EXPECT_EQ(copy.landingYaw, 1.25f);
    EXPECT_EQ(copy.along, 4.5f);
}


// Landing yaws on items of a markup manager of the test's own.
class JumpLandingYaw : public ::testing::Test {
protected:
    void SetUp() override {
        saved = GetMarkupManager();
        SetMarkupManager(&manager);
        tuning = PLAYER_GetMarkupTuning(nullptr, nullptr);
        savedTuning = *tuning;
    }
    void TearDown() override {
        *tuning = savedTuning;
        SetMarkupManager(saved);
    }
    MarkupItem* Add(int8_t type, std::initializer_list<Vector3> points, uint32_t flags = 0) {
        manager.AddMarkupRecords(records.One(type, points), 1, 0xFFFFFFFFu, nullptr);
        MarkupItem* item = manager.FirstUsed();
        item->flags |= flags;
        return item;
    }
    static float YawOf(const Vector3& v) { return qel::Vector3ToYaw(v); }
    MarkupRecords records;
    VQMarkupManager manager;
    VQMarkupManager* saved = nullptr;
    PlayerMarkupTuning* tuning = nullptr;
    PlayerMarkupTuning savedTuning{};
};

TEST_F(JumpLandingYaw, AStraightAboveLandingTakesTheMarkupsYawAndLevelOnesThePath) {
    // A ledge along +x, faced from +y (its facing is -y, the landing yaw
    // looks back against it).
    MarkupItem* ledge = Add(1, {Vector3(-100, 0, 300), Vector3(100, 0, 300)}, kJumpMarkupFlagLedge);
    JumpCandidate c;
    c.item = ledge;
    c.segment = 0;
    c.along = 0.5f;
    c.point = Vector3(0, 0, 300);
    const Vector3 up(0, 0, 50), ahead(100, 0, 30);
    EXPECT_NEAR(JUMP_LandingYaw(nullptr, c, Vector3(), ahead, 2.0f, false), YawOf(Vector3(0, 1, 0)), 1e-5f);
    c.point = Vector3(0, 600, 300);   // far enough away: along the path
    EXPECT_NEAR(JUMP_LandingYaw(nullptr, c, Vector3(), ahead, 2.0f, false), YawOf(Vector3(0, 1, 0)), 1e-5f);
    c.point = Vector3(600, 0, 300);
    EXPECT_NEAR(JUMP_LandingYaw(nullptr, c, Vector3(), ahead, 2.0f, false), YawOf(Vector3(1, 0, 0)), 1e-5f);
    // A steep launch or apex mode takes the markup's yaw even so.
    EXPECT_NEAR(JUMP_LandingYaw(nullptr, c, Vector3(), up, 2.0f, false), YawOf(Vector3(0, 1, 0)), 1e-5f);
    EXPECT_NEAR(JUMP_LandingYaw(nullptr, c, Vector3(), ahead, 2.0f, true), YawOf(Vector3(0, 1, 0)), 1e-5f);
    // An item of type 13 keeps the launch yaw.
    c.item = Add(13, {Vector3(-100, 0, 300), Vector3(100, 0, 300)});
    c.point = Vector3(0, 0, 300);
    EXPECT_EQ(JUMP_LandingYaw(nullptr, c, Vector3(), ahead, 2.0f, false), 2.0f);
}

TEST_F(JumpLandingYaw, LedgeCornersBlendWithinTheMarginsAndASegmentOfNoLengthDoesNot) {
    // Two segments: along +x (yaw against -y: +y), then along +y (against +x: -x).
    MarkupItem* ledge = Add(1, {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(100, 100, 0)}, kJumpMarkupFlagLedge);
    tuning->startReach = 10;
    tuning->endReach = 10;
    JumpCandidate c;
    c.item = ledge;
    c.segment = 0;
    c.point = Vector3(50, 0, 0);
    struct Case {
        int32_t segment;
        float along;
        Vector3 faces;
    } cases[] = {
        {0, 0.5f, Vector3(0, 1, 0)},
        {0, 0.95f, Vector3(-1, 1, 0)},   // past the end margin: between the two
        {0, 0.05f, Vector3(0, 1, 0)},    // an open polyline has nothing before
        {1, 1.05f, Vector3(-1, 1, 0)},   // within the start margin of the second
        {1, 1.5f, Vector3(-1, 0, 0)},
    };
    for (const Case& k : cases) {
        c.segment = k.segment;
        c.along = k.along;
        EXPECT_NEAR(JUMP_MarkupLandingYaw(nullptr, 0.0f, c), YawOf(k.faces), 1e-5f) << k.along;
    }
    // A segment of no length has no margins to divide (their infinite
    // fractions would blend in the segment before): it takes its own facing,
    // as it does with no margins at all.
    MarkupItem* kinked = Add(1, {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(100, 0, 0), Vector3(100, 100, 0)},
                             kJumpMarkupFlagLedge);
    c.item = kinked;
    c.segment = 1;
    c.along = 1.5f;
    const float yaw = JUMP_MarkupLandingYaw(nullptr, 0.0f, c);
    EXPECT_NE(yaw, YawOf(Vector3(0, 1, 0)));
    tuning->startReach = tuning->endReach = 0;
    EXPECT_EQ(yaw, JUMP_MarkupLandingYaw(nullptr, 0.0f, c));
}


TEST(JumpShareTargets, PairedPlayersTakeTheLeadersTargetsAndOthersCopyNothing) {
    MarkupItem ledge, bar;
    const auto reset = [&] {
        for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
            Player* p = PlayerManager::GetPlayer(i);
            p->m_jumpTarget.item = p->m_jumpTarget2.item = nullptr;
            p->m_jumpTargetId = p->m_jumpTarget2Id = 0;
            p->m_singlePlayerData.m_state = 0;
            p->m_singlePlayerData.m_leader = 1;
        }
    };
    test_players::SetPlayers(1);
    reset();
    Player* first = PlayerManager::GetPlayer(0);
    first->m_jumpTarget.item = &ledge;
    first->m_singlePlayerData.m_state = 1;
    JUMP_ShareJumpTargets(true);   // one player: nothing to copy to

    test_players::SetPlayers(2);
    reset();
    first = PlayerManager::GetPlayer(0);
    Player* second = PlayerManager::GetPlayer(1);
    first->m_jumpTarget.item = &ledge;
    first->m_jumpTarget2.item = &bar;
    first->m_jumpTargetId = 3;
    first->m_jumpTarget2Id = 4;
    struct Case {
        const char* what;
        bool found;
        int32_t state;
        uint8_t leader;
        bool copied;
    } cases[] = {
        {"not paired", true, 0, 1, false},
        {"paired on state 3", true, 3, 1, false},
        {"nothing found", false, 1, 1, false},
        {"paired, player 0 leads", true, 1, 1, true},
        {"paired on state 2", true, 2, 1, true},
    };
    for (const Case& c : cases) {
        second->m_jumpTarget.item = second->m_jumpTarget2.item = nullptr;
        second->m_jumpTargetId = second->m_jumpTarget2Id = 0;
        first->m_singlePlayerData.m_state = c.state;
        first->m_singlePlayerData.m_leader = c.leader;
        JUMP_ShareJumpTargets(c.found);
        EXPECT_EQ(second->m_jumpTarget.item, c.copied ? &ledge : nullptr) << c.what;
        EXPECT_EQ(second->m_jumpTarget2.item, c.copied ? &bar : nullptr) << c.what;
        EXPECT_EQ(second->m_jumpTarget2Id, c.copied ? 4 : 0) << c.what;
    }
    // Player 1 leads: its records go to player 0.
    second->m_jumpTarget.item = &bar;
    second->m_jumpTargetId = 9;
    first->m_singlePlayerData.m_state = 1;
    first->m_singlePlayerData.m_leader = 0;
    JUMP_ShareJumpTargets(true);
    EXPECT_EQ(first->m_jumpTarget.item, &bar);
    EXPECT_EQ(first->m_jumpTargetId, 9);
    reset();
    test_players::SetPlayers(0);
}

}  // namespace
