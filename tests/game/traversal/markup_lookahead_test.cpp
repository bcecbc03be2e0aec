// Looking ahead along markup: the path walk's ends, corners and joins, and
// the path lookahead's bits, distance, bend angle and next item, on a ledge
// with a bend, two items end to end and a closed item, in a world of a floor
// and an optional wall across x.
#include "game/traversal/markup_lookahead.h"

#include <cmath>

#include "../../instance/markup_test_support.h"
#include "game/traversal/markup_traversal.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_condition_services.h"
#include "instance/record/player_tuning.h"
#include "game/player/sc_test_data.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/markup/markup_manager.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "game/player/test_player_object.h"

using qel::Vector3;
using qel::Vector4;

namespace {

constexpr uint32_t kLookLedge = 0x40000000;        // turns at its corners
constexpr uint32_t kPathKind = 0x00100000;     // met by the path's crossing query
constexpr uint32_t kWalkable = 0x08000000;

// The ray stub is installed as a plain function pointer and cannot see the fixture, so the wall
// lives in globals. SetUp switches the wall off but leaves g_lookWallX at its last value, so a
// test that turns the wall on has to set its x as well.
bool g_lookWall = false;
float g_lookWallX = 0.0f;
// Answers a ray query with a plane at x = g_lookWallX and, on a hit, shortens the ray by moving
// r.end to the crossing. A ray from x = 150 to x = 650 with the wall at 400 is scaled by 250 / 500
// and ends at 400. Without a hit the record is left as it was.
bool LookWorld(uint32_t, CollisionRayRecord& r, Instance*) {
    if (!g_lookWall) return false;
    const float a = r.start.x, b = r.end.x;
    // A positive product means both ends lie on the same side of the wall. A product of zero, with
    // one end exactly on it, still counts as a hit. Rays parallel to the wall leave here too,
    // which keeps the division below from dividing by zero.
    if ((a - g_lookWallX) * (b - g_lookWallX) > 0.0f || a == b) return false;
    r.end = r.start + (r.end - r.start) * ((g_lookWallX - a) / (b - a));
    return true;
}

class Lookahead : public PlayerActivities {
protected:
    // The base fixture has to run first, since it provides the agent, player and instance used
    // here. The instance is put at x = 150, which matches position 0.5 on the 300-long first
    // segments that many of the tests attach to.
    void SetUp() override {
        PlayerActivities::SetUp();
        g_lookWall = false;
        SetCollisionRayQueryStub(&LookWorld);
        SetMarkupManager(markup.manager.get());
        agent->motion.lookahead = MarkupLookaheadState{};
        instance->position = Vector3(150, 0, 0);
    }
    // The stub and the manager are global and would otherwise outlast this fixture, whose markup
    // member owns the manager. The player's two item pointers are dropped before the base fixture
    // takes its own state down.
    void TearDown() override {
        SetCollisionRayQueryStub(nullptr);
        SetMarkupManager(nullptr);
        player->m_support = nullptr;
        player->pendingSupport = nullptr;
        PlayerActivities::TearDown();
    }
    // Writes the request into property 133, from which GetMarkupMoveDirCode derives the move code.
    // In the tests below 29 moves on along the item, 28 back toward its start, 49 up, 50 down, and
    // 0 stands still.
    void Move(int32_t request) { Value(133, 7, static_cast<uint32_t>(request)); }
    // The whole part of a position is the segment and the fraction is the place on it, so 0.5 on a
    // segment from x = 0 to x = 300 means x = 150. The instance itself is not moved.
    void Attach(MarkupItem* item, float position) {
        player->m_support = item;
        player->supportPosition = position;
    }
    // Runs one path walk and returns the filled request by value. The sign of the distance gives
    // the direction: a negative one walks toward the start of the item, and its events then carry
    // negative distances.
    MarkupPathRequest Walk(const MarkupItem* item, float position, float distance, uint32_t mask = 0) {
        MarkupPathRequest r;
        r.item = item;
        r.position = position;
        r.distance = distance;
        r.mask = mask;
        MarkupPathWalk(&r);
        return r;
    }
    // The path lookahead with one reach for every bend, span 500.
    uint32_t Path(float reach, float end, float bendLimit = 45.0f) {
        MarkupLookaheadLimits limits;
        limits.bendLimit = bendLimit;
        return MarkupLookahead_Path(agent, reach, reach, reach, reach, true, 500.0f, 500.0f, end, limits);
    }

    MarkupTestItems markup;
};

// Several requests share a code, and any number outside the table, a negative one included, has to
// give 0. The lookaheads take 3 as back, 4 as on, 5 as up and 6 as down.
TEST_F(Lookahead, MoveRequestsMapToMoveCodes) {
    struct Case {
        int32_t request, code;
    } cases[] = {{26, 1}, {30, 1}, {27, 2}, {31, 2}, {28, 3}, {32, 3}, {51, 3}, {29, 4},
                 {33, 4}, {52, 4}, {49, 5}, {50, 6}, {0, 0}, {34, 0}, {53, 0}, {-1, 0}};
    for (const Case& c : cases) {
        Move(c.request);
        EXPECT_EQ(GetMarkupMoveDirCode(agent), c.code) << c.request;
    }
    // A link whose value pointer is null must read as no move instead of being dereferenced.
    agent->links[133].propertyValue = nullptr;
    EXPECT_EQ(GetMarkupMoveDirCode(agent), 0) << "unset";
}

TEST_F(Lookahead, PathWalkStopsAtTheEndAtALedgesCornerAndNeverLoops) {
    // 300 along x, then 400 along y.
    const std::initializer_list<Vector3> bent = {Vector3(0, 0, 200), Vector3(300, 0, 200), Vector3(300, 400, 200)};
    // Both items have the same points and differ only in their flags, so a difference in the
    // events comes from the kind alone. Position 0.5 leaves 150 to the corner, and the ledge's
    // walk stops there although 1000 was asked for.
    MarkupItem* ledge = markup.Add(bent, kLookLedge);
    MarkupItem* plain = markup.Add(bent, kPathKind);
    MarkupPathRequest r = Walk(ledge, 0.5f, 1000.0f);
    ASSERT_EQ(r.eventCount, 1);
    EXPECT_EQ(r.events[0].type, 2) << "a left turn onto +y";
    EXPECT_NEAR(r.events[0].distance, 150.0f, 1e-3f);
    EXPECT_FLOAT_EQ(r.events[0].position, 1.0f);
    EXPECT_NEAR(r.events[0].nextDirection.y, 1.0f, 1e-5f);
    // Walking the other way round the corner turns the other way.
    r = Walk(ledge, 1.5f, -1000.0f);
    // Position 1.5 is halfway up the 400-long second segment, so the corner lies 200 back and is
    // reported as -200. Coming from +y the turn onto the first segment is a right one, type 3
    // where the other way gave 2.
    ASSERT_EQ(r.eventCount, 1);
    EXPECT_EQ(r.events[0].type, 3);
    EXPECT_NEAR(r.events[0].distance, -200.0f, 1e-3f);
    // An item of another kind walks round its corner to its open end.
    r = Walk(plain, 0.5f, 1000.0f);
    // The open end is 150 to the corner plus 400 beyond it, 550 in all. The corner leaves no event
    // because this kind does not turn there.
    ASSERT_EQ(r.eventCount, 1);
    EXPECT_EQ(r.events[0].type, kMarkupPathEnd);
    EXPECT_NEAR(r.events[0].distance, 550.0f, 1e-3f);
    r = Walk(plain, 0.5f, -1000.0f);
    ASSERT_EQ(r.eventCount, 1);
    EXPECT_NEAR(r.events[0].distance, -150.0f, 1e-3f);
    EXPECT_EQ(Walk(plain, 0.5f, 100.0f).eventCount, 0) << "ends inside the segment";
    EXPECT_EQ(Walk(plain, 0.5f, 0.0f).eventCount, 0);
    EXPECT_EQ(Walk(plain, 2.5f, 100.0f).eventCount, 0) << "past the segments";
    EXPECT_EQ(Walk(plain, std::nanf(""), 100.0f).eventCount, 0);
    // A closed square walked far: each segment once, then the walk ends.
    MarkupItem* square = markup.Add({Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(100, 100, 0),
                                     Vector3(0, 100, 0), Vector3(0, 0, 0)}, kPathKind | kMarkupFlagClosed);
    // The distance would go round the 400-long loop millions of times, so the walk has to be
    // bounded by the segments and not by the distance. A closed item has no end to report and this
    // kind has no corner events, which leaves the count at 0.
    r = Walk(square, 0.5f, 1.0e9f);
    EXPECT_EQ(r.eventCount, 0);
}

TEST_F(Lookahead, PathWalkKeepsTheTenNearestEventsAndDropsTheRest) {
    // Twelve segments of 100 along x; at every joint an item starts that
    // carries the path on (a join of each piece).
    MarkupItem* line = markup.Add({Vector3(0, 0, 200), Vector3(100, 0, 200), Vector3(200, 0, 200), Vector3(300, 0, 200),
                                   Vector3(400, 0, 200), Vector3(500, 0, 200), Vector3(600, 0, 200), Vector3(700, 0, 200),
                                   Vector3(800, 0, 200), Vector3(900, 0, 200), Vector3(1000, 0, 200),
                                   Vector3(1100, 0, 200), Vector3(1200, 0, 200)},
                                  kPathKind);
    // Each piece starts 2 past a joint and 5 to its side, so it has to be found by nearness and
    // not by a shared point.
    for (int32_t k = 1; k <= 12; ++k) {
        const float x = 100.0f * static_cast<float>(k);
        markup.Add({Vector3(x + 2.0f, 5, 200), Vector3(x + 60.0f, 5, 200)}, kWalkable | kPathKind);
    }
    // The mask is the bit of kPathKind, which lets the crossing query meet the pieces. The walk
    // passes all twelve joints, more than the event array holds, so the loop below checks that the
    // ones kept are 100, 200, 300 and so on, without a gap.
    const MarkupPathRequest r = Walk(line, 0.0f, 1250.0f, 1u << 20);
    ASSERT_EQ(r.eventCount, kMarkupPathEventsMax);
    for (int32_t i = 0; i < r.eventCount; ++i) {
        EXPECT_EQ(r.events[i].type, kMarkupPathStraight) << i;
        EXPECT_NEAR(r.events[i].distance, 100.0f * static_cast<float>(i + 1), 1e-2f) << "nearest first, " << i;
    }
}

TEST_F(Lookahead, ABendFiresFromExactlyItsReachAndMarksTheAngle) {
    MarkupItem* ledge = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200), Vector3(300, 400, 200)}, kLookLedge);
    Attach(ledge, 0.5f);
    Move(29);   // on along the item
    struct Case {
        float reach;
        uint32_t bits;
        float distance;
        int32_t valid;
    } cases[] = {
        {150.0f, 0x8, 0.0f, 1},      // the corner lies exactly at the reach
        {200.0f, 0x8, 50.0f, 1},
        {149.9f, 0x0, -7.0f, 0},     // out of reach: nothing, the distance kept
    };
    for (const Case& c : cases) {
        // The value -7 cannot come from these cases, so finding it afterwards proves that the
        // distance was not written. For a bend the distance is the reach less the way to the
        // corner: 200 - 150 = 50, and 150 - 150 = 0, which still fires.
        agent->motion.lookahead.distance = -7.0f;
        player->pendingSupport = nullptr;
        EXPECT_EQ(Path(c.reach, 0.0f), c.bits) << c.reach;
        EXPECT_NEAR(agent->motion.lookahead.distance, c.distance, 1e-3f) << c.reach;
        // The last case runs after two that set bendValid, so its 0 shows that each look clears an
        // old angle even when it finds no bend.
        EXPECT_EQ(agent->motion.lookahead.bendValid, c.valid) << c.reach;
        if (c.bits != 0) {
            EXPECT_NEAR(agent->motion.lookahead.bendAngle, 90.0f, 1e-3f);
            EXPECT_EQ(player->pendingSupport, ledge) << "the corner's place is next";
            EXPECT_FLOAT_EQ(player->pendingSupportPosition, 1.0f);
        }
    }
    // A limit of 0 leaves no bend steep enough: the angle is seen, no bit.
    EXPECT_EQ(Path(200.0f, 0.0f, 0.0f) & 0x18u, 0u);
    EXPECT_EQ(agent->motion.lookahead.bendValid, 0);
}

TEST_F(Lookahead, TheEndWithinTheEndDistanceSetsBitFourAndStandingStillSeesNothing) {
    MarkupItem* beam = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200)}, kPathKind);
    Attach(beam, 0.5f);
    Move(29);
    // With both reaches and bends out of play, only the end is left to find. It lies exactly 150
    // away, and the bound includes equality, while 149 is too short.
    EXPECT_EQ(Path(0.0f, 150.0f), 0x4u);
    EXPECT_NEAR(agent->motion.lookahead.distance, 0.0f, 1e-3f);
    EXPECT_EQ(Path(0.0f, 149.0f), 0x0u);
    Move(28);   // back toward the start, 150 away
    EXPECT_EQ(Path(0.0f, 160.0f), 0x4u);
    // For an end the distance is the way left less the end distance, 150 - 160 = -10. That is the
    // opposite sense to a bend, where a longer reach makes the value grow.
    EXPECT_NEAR(agent->motion.lookahead.distance, -10.0f, 1e-3f);
    Move(0);
    // Sets an old angle by hand to show that standing still returns no bits but still clears
    // bendValid.
    agent->motion.lookahead.bendValid = 1;
    EXPECT_EQ(Path(1000.0f, 1000.0f), 0x0u);
    EXPECT_EQ(agent->motion.lookahead.bendValid, 0);
}

TEST_F(Lookahead, AJoinEndsTheScanAndBecomesTheNextItemItsBit30SetsTheContinuation) {
    MarkupItem* first = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200)}, kPathKind);
    MarkupItem* plainJoin = markup.Add({Vector3(305, 0, 200), Vector3(700, 0, 200)}, kWalkable | kPathKind);
    Attach(first, 0.5f);
    Move(29);
    player->pendingSupport = nullptr;
    // The end lies within 1000 too, but the join comes first and ends the scan.
    EXPECT_EQ(Path(0.0f, 1000.0f), 0x0u);
    EXPECT_EQ(player->pendingSupport, plainJoin);
    // Disabling the first join leaves the new one as the only candidate at the same place. Its bit
    // 30 is what turns the result from 0 into 0x40.
    plainJoin->flags |= kMarkupFlagDisabled;
    MarkupItem* ledgeJoin = markup.Add({Vector3(305, 0, 200), Vector3(700, 0, 200)}, kLookLedge | kPathKind);
    EXPECT_EQ(Path(0.0f, 1000.0f), 0x40u);
    EXPECT_EQ(player->pendingSupport, ledgeJoin);
}

TEST_F(Lookahead, ProbeRaysAlongTheWayAheadReportAWall) {
    MarkupItem* beam = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200), Vector3(300, 400, 200)}, kPathKind);
    Attach(beam, 0.5f);
    Move(29);
    // Zero reach and zero end distance keep bends and ends out of the way, and the mask keeps only
    // the wall bit. The attached place is x = 150, so the wall at 250 is met going on and the one
    // at 100 going back.
    EXPECT_EQ(Path(0.0f, 0.0f) & 0x1u, 0u);
    g_lookWall = true;
    g_lookWallX = 250.0f;
    EXPECT_EQ(Path(0.0f, 0.0f) & 0x1u, 0x1u) << "on this segment";
    g_lookWallX = 100.0f;
    Move(28);
    EXPECT_EQ(Path(0.0f, 0.0f) & 0x1u, 0x1u) << "behind, going back";
    // A segment of no length gives no ray and no NaN.
    MarkupItem* point = markup.Add({Vector3(5, 5, 5), Vector3(5, 5, 5)}, kPathKind);
    Attach(point, 0.0f);
    Path(100.0f, 100.0f);
    EXPECT_TRUE(std::isfinite(agent->motion.lookahead.distance));
}

TEST(LookaheadHelpers, BendAngleParameterAndCornerClass) {
    // The result is how many times the first vector fits between the two points, taken from a
    // component that is large enough: (5 - 1) / 2 = 2 along y. The x of 0.05 is passed over, as 9
    // / 0.05 would give 180. With all components at 0.1 the answer is 0.
    EXPECT_FLOAT_EQ(ParamAlongVector(Vector3(0.05f, 2, 0), Vector3(0, 1, 0), Vector3(9, 5, 0)), 2.0f);
    EXPECT_FLOAT_EQ(ParamAlongVector(Vector3(0, 0, -0.5f), Vector3(0, 0, 1), Vector3(0, 0, 0)), 2.0f);
    EXPECT_FLOAT_EQ(ParamAlongVector(Vector3(0.1f, 0.1f, 0.1f), Vector3(), Vector3(1, 1, 1)), 0.0f);
    const Vector3 x(1, 0, 0), y(0, 1, 0);
    const Vector3 shallow(std::cos(0.5f), std::sin(0.5f), 0);   // sine 0.479
    // The class follows the side of the turn, so swapping the directions changes 2 into 3, the
    // same numbers the path walk gives its corner events. A turn with a sine of 0.479 is too
    // shallow to count.
    EXPECT_EQ(Markup_CornerClass(kLookLedge, x, y), 2);
    EXPECT_EQ(Markup_CornerClass(kLookLedge, y, x), 3);
    EXPECT_EQ(Markup_CornerClass(kLookLedge, x, shallow), 0);
    EXPECT_EQ(Markup_CornerClass(kPathKind, x, y), 0) << "not a turning kind";
    EXPECT_EQ(Markup_CornerClass(0x00010000, x, y), 2);
}

TEST_F(Lookahead, BendAngleIsFoldedBackwardAndForAFullTurn) {
    // The second argument is a cosine: 0.5 gives 60 degrees, backward gives 180 - 60 = 120, and
    // the full turn gives 360 - 60 = 300. A cosine of 3 is clamped to 1, since an arc cosine
    // outside its range would be NaN.
    SetLookaheadBendAngle(agent, 0.5f, false, false);
    EXPECT_NEAR(agent->motion.lookahead.bendAngle, 60.0f, 1e-3f);
    EXPECT_EQ(agent->motion.lookahead.bendValid, 1);
    SetLookaheadBendAngle(agent, 0.5f, true, false);
    EXPECT_NEAR(agent->motion.lookahead.bendAngle, 120.0f, 1e-3f);
    SetLookaheadBendAngle(agent, 0.5f, false, true);
    EXPECT_NEAR(agent->motion.lookahead.bendAngle, 300.0f, 1e-3f);
    SetLookaheadBendAngle(agent, 3.0f, false, false);
    EXPECT_NEAR(agent->motion.lookahead.bendAngle, 0.0f, 1e-3f) << "clamped";
}

// The dispatcher and the climb lookaheads read the player's object data.
class LookaheadData : public Lookahead {
protected:
    // The object has to be attached to the instance before the object data is looked up through
    // it. The markup tuning and the vertical tolerance are then saved, because tests change both
    // in place.
    void SetUp() override {
        Lookahead::SetUp();
        PlaceTestPlayerObject(objectData, object, "lookahead_player");
        instance->object = &object;
        agent->objectData = PLAYER_GetObjectData(instance);
        m_markupTuning = *PLAYER_GetMarkupTuning(instance, nullptr);
        std::memcpy(&m_vertical, GetPlayerTuning() + kTuningVerticalTolerance, 4);
    }
    // Restores the tuning while the instance still has its object, so the lookup is the same one
    // that SetUp saved from. The object pointer is cleared afterwards because it points at a
    // member of this fixture.
    void TearDown() override {
        *PLAYER_GetMarkupTuning(instance, nullptr) = m_markupTuning;
        std::memcpy(GetPlayerTuning() + kTuningVerticalTolerance, &m_vertical, 4);
        instance->object = nullptr;
        Lookahead::TearDown();
    }
    // Returns the tuning that the code under test reads through agent->objectData, so a write here
    // takes effect at the next call. It needs the objectData that SetUp stores.
    PlayerLookaheadTuning& Tune() {
        return *const_cast<PlayerLookaheadTuning*>(PLAYER_GetLookaheadTuning(agent->objectData));
    }
    void Vertical(float degrees) { std::memcpy(GetPlayerTuning() + kTuningVerticalTolerance, &degrees, 4); }

    SCTestData objectData;
    ObjectTrackerEntry object{};

private:
    PlayerMarkupTuning m_markupTuning{};
    float m_vertical = 0.0f;
};

TEST_F(LookaheadData, StandingStillStillReportsAShortenedStopProbe) {
    MarkupItem* beam = markup.Add({Vector3(0, 0, 100), Vector3(300, 0, 100)}, kLookLedge);
    Attach(beam, 0.5f);
    Move(0);
    // The markup frame looks along +x (its second row points back) from x = 0.
    qel::Matrix4& frame = agent->motion.clearance.frame;
    qel::Matrix4SetIdentity(frame);
    frame.m[1][0] = -1.0f;
    frame.m[1][1] = 0.0f;
    frame.m[0][0] = 0.0f;
    frame.m[0][1] = 1.0f;
    frame.m[3][2] = 100.0f;
    // Offset and length add up to a probe end at x = 110. It starts from the frame and not from
    // the instance at x = 150, so a wall at 50 is ahead of it.
    Tune().stopProbeOffset = 10.0f;
    Tune().stopProbeLength = 100.0f;
    agent->motion.lookahead.result = 0x40 | 0x1;
    PSCAF_P_Markup_Lookahead(agent);
    EXPECT_EQ(agent->motion.lookahead.result, 0x40u) << "free: the six bits cleared, the continuation kept";
    g_lookWall = true;
    g_lookWallX = 50.0f;
    PSCAF_P_Markup_Lookahead(agent);
    EXPECT_EQ(agent->motion.lookahead.result, 0x42u);
    g_lookWallX = 150.0f;   // past the probe's end at 110
    PSCAF_P_Markup_Lookahead(agent);
    EXPECT_EQ(agent->motion.lookahead.result, 0x40u);
    // Entry clears and runs; exit clears the six bits only.
    g_lookWallX = 50.0f;
    // Starts with all six bits set. Ending at 0x2 shows that entry dropped the old ones and then
    // ran the look, which found the wall at 50 again.
    agent->motion.lookahead.result = 0x3f;
    agent->links[46].activities[kSCAfterEnter](agent);
    EXPECT_EQ(agent->motion.lookahead.result, 0x2u);
    agent->motion.lookahead.result = 0x7f;
    agent->links[46].activities[kSCExit](agent);
    EXPECT_EQ(agent->motion.lookahead.result, 0x40u);
    // Without an attached item the bits stay as they are.
    player->m_support = nullptr;
    agent->motion.lookahead.result = 0x5;
    PSCAF_P_Markup_Lookahead(agent);
    EXPECT_EQ(agent->motion.lookahead.result, 0x5u);
}

TEST_F(LookaheadData, TheTopMarginEndsAClimbAndALadderWidensItsMargins) {
    Vertical(10.0f);
    PLAYER_GetMarkupTuning(instance, nullptr)->bottomMargin = 40.0f;
    PLAYER_GetMarkupTuning(instance, nullptr)->topMargin = 50.0f;
    MarkupItem* pipe = markup.Add({Vector3(0, 0, 0), Vector3(0, 0, 300)}, 0);
    Attach(pipe, 0.5f);
    ASSERT_TRUE(MARKUP_IsVerticalEnough(pipe));
    struct Case {
        int32_t request;
        float z;
        uint32_t bits;
    } cases[] = {{49, 250.0f, 0x4}, {49, 249.9f, 0x0}, {50, 40.0f, 0x4}, {50, 40.1f, 0x0}, {29, 300.0f, 0x0}};
    // The limits are 300 - 50 = 250 for going up and 0 + 40 = 40 for going down, and both include
    // equality. Only the instance moves while the attached position stays at 0.5, so the height of
    // the feet decides. A side move sets nothing even at the very top.
    for (const Case& c : cases) {
        Move(c.request);
        instance->position = Vector3(0, 0, c.z);
        agent->motion.lookahead.result = 0;
        PSCAF_P_Markup_Lookahead(agent);
        EXPECT_EQ(agent->motion.lookahead.result, c.bits) << c.request << " at " << c.z;
    }
    // Nothing above: the climb probe runs its whole length, no bit.
    Tune().climbUpProbe = 100.0f;
    instance->position = Vector3(0, 0, 100.0f);
    EXPECT_EQ(MarkupLookahead_Vertical(agent, 5), 0x0u);
    // A ladder reads the attach point, with margins 0.3164 wider.
    pipe->flags = 1u << 15;
    Move(49);
    struct Rung {
        float z;
        uint32_t bits;
    } rungs[] = {{249.8f, 0x4}, {249.6f, 0x0}};
    // The wider margin puts the limit at 300 - 50.3164 = 249.6836, between the two heights. The
    // instance is left at 0, so a look that read the feet would miss the first case.
    for (const Rung& r : rungs) {
        player->attachPoint = Vector4(0, 0, r.z, 0);
        instance->position = Vector3(0, 0, 0);
        EXPECT_EQ(MarkupLookahead_Ladder(agent, 5), r.bits) << r.z;
    }
    EXPECT_EQ(MarkupLookahead_Ladder(agent, 4), 0x0u) << "not a climb code";
}

TEST_F(LookaheadData, TheEndPointOfAClimbUpIsTheTopOfTheFirstSegment) {
    // Drawn from the top down, so the expected height of 400 is the first point. Picking the
    // segment's last point as its top would give 0.
    MarkupItem* ladder = markup.Add({Vector3(5, 0, 400), Vector3(5, 0, 0)}, 1u << 15);
    Attach(ladder, 0.5f);
    MarkupLookahead_EndPoint(agent, 5);
    EXPECT_FLOAT_EQ(player->attachState.lookaheadEndPoint.z, 400.0f);
    EXPECT_FLOAT_EQ(player->attachState.lookaheadEndPoint.x, 5.0f);
    // Down: a ray back from the feet (raised) finds the wall behind.
    Tune().endPointHeight = 10.0f;
    Tune().endPointLength = 100.0f;
    instance->position = Vector3(0, 0, 0);
    instance->rotation.z = 1.5708f;   // facing +x, so back is -x
    g_lookWall = true;
    g_lookWallX = -60.0f;
    MarkupLookahead_EndPoint(agent, 6);
    EXPECT_NEAR(player->attachState.lookaheadEndPoint.x, -60.0f, 1e-3f);
    EXPECT_NEAR(player->attachState.lookaheadEndPoint.z, 10.0f, 1e-3f);
    g_lookWallX = -200.0f;   // beyond 100 + 31.605
    // Relies on the call before it: the -60 still found here is that call's hit, which a miss must
    // not overwrite.
    MarkupLookahead_EndPoint(agent, 6);
    EXPECT_NEAR(player->attachState.lookaheadEndPoint.x, -60.0f, 1e-3f) << "no hit: unchanged";
}

}  // namespace

namespace {

// A bar along x at height 200 (bit 30), the player hanging from its middle
// with the feet at 0; the wall of the world stands across x.
class LookaheadAlong : public LookaheadData {
protected:
    void SetUp() override {
        LookaheadData::SetUp();
        Tune().span[0] = 500.0f;
        Tune().endDistance = 100.0f;
        Tune().probeHeight = 20.0f;
    }
    // Nothing ties the position to the point, so the caller has to pass a pair that agrees. The
    // feet are put at height 0 under the attach point.
    void HangAt(MarkupItem* item, float position, const Vector3& at) {
        Attach(item, position);
        player->attachPoint = Vector4(at.x, at.y, at.z, 0.0f);
        instance->position = Vector3(at.x, at.y, 0.0f);
    }
};

TEST_F(LookaheadAlong, APoleSeesItsEndWithinTheEndDistanceAndAWallWithinTheSpan) {
    MarkupItem* bar = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200), Vector3(600, 0, 200)}, 1u << 30);
    struct Case {
        int32_t request;
        float x;
        bool wall;
        uint32_t bits;
        float distance;
        const char* what;
    } cases[] = {
        {29, 150.0f, false, 0x0, 450.0f, "on: 450 left over two segments"},
        {28, 150.0f, false, 0x0, 150.0f, "back: 150 left"},
        {28, 90.0f, false, 0x4, 90.0f, "back: the end within 100"},
        {29, 500.0f, false, 0x4, 100.0f, "on: the end exactly at the end distance"},
        {29, 150.0f, true, 0x1, 250.0f, "on: the wall at 400 stops the ray 250 out"},
        {28, 150.0f, true, 0x0, 150.0f, "back: the wall is behind"},
        {26, 150.0f, true, 0x0, -1.0f, "code 1 looks nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Turns x into a position on two segments of 300: 150 becomes 0.5 and 500 becomes 1 + 200
        // / 300.
        HangAt(bar, c.x < 300.0f ? c.x / 300.0f : 1.0f + (c.x - 300.0f) / 300.0f, Vector3(c.x, 0, 200));
        g_lookWall = c.wall;
        g_lookWallX = 400.0f;
        Move(c.request);
        // A distance still at -1 shows that the look wrote nothing, as code 1 must. Unlike the
        // path lookahead, the pole reports the plain way left, so an end exactly at the limit
        // gives 100 and not 0.
        agent->motion.lookahead.distance = -1.0f;
        EXPECT_EQ(MarkupLookahead_Pole(agent), c.bits);
        EXPECT_NEAR(agent->motion.lookahead.distance, c.distance, 1e-2f);
    }
    // The dispatcher takes the pole's look when property 131 asks for it on
    // a place the pole can be reached, else the beam's path walk.
    HangAt(bar, 0.3f, Vector3(90, 0, 200));
    g_lookWall = false;
    Move(28);
    Value(131, 7, 99);
    agent->motion.lookahead.result = 0;
    PSCAF_P_Markup_Lookahead(agent);
    EXPECT_EQ(agent->motion.lookahead.result, 0x4u);
    EXPECT_NEAR(agent->motion.lookahead.distance, 90.0f, 1e-2f);
}

TEST_F(LookaheadAlong, UpAndDownAPoleFollowItsSegmentWhicheverWayItWasDrawn) {
    // Drawn from the top down: up is toward decreasing position.
    MarkupItem* pole = markup.Add({Vector3(0, 0, 600), Vector3(0, 0, 0)}, 1u << 30);
    // Position 0.1 on a 600-long segment drawn downward is 60 below the top, at height 540. Up
    // therefore finds the end within 100, while down has 540 left, which is reported whole
    // although span[0] is 500.
    HangAt(pole, 0.1f, Vector3(0, 0, 540));
    Move(49);
    EXPECT_EQ(MarkupLookahead_Pole(agent), 0x4u) << "60 below the top";
    EXPECT_NEAR(agent->motion.lookahead.distance, 60.0f, 1e-2f);
    Move(50);
    EXPECT_EQ(MarkupLookahead_Pole(agent), 0x0u);
    EXPECT_NEAR(agent->motion.lookahead.distance, 540.0f, 1e-2f) << "nothing in the way: the distance left";
    // A level item has no up or down.
    MarkupItem* bar = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200)}, 1u << 30);
    // The request for down is still set from the pole above, so this asks a level item for a
    // vertical move. Neither bits nor distance may change.
    HangAt(bar, 0.5f, Vector3(150, 0, 200));
    agent->motion.lookahead.distance = -1.0f;
    EXPECT_EQ(MarkupLookahead_Pole(agent), 0x0u);
    EXPECT_FLOAT_EQ(agent->motion.lookahead.distance, -1.0f);
    // A segment of no length gives nothing and no NaN.
    MarkupItem* dot = markup.Add({Vector3(5, 0, 200), Vector3(5, 0, 200)}, 1u << 30);
    HangAt(dot, 0.5f, Vector3(5, 0, 200));
    Move(29);
    EXPECT_EQ(MarkupLookahead_Pole(agent), 0x0u);
    EXPECT_FLOAT_EQ(agent->motion.lookahead.distance, -1.0f);
}

TEST_F(LookaheadAlong, ABit22ItemLooksAlongForSideMovesAndClimbsForUpAndDown) {
    MarkupItem* wall = markup.Add({Vector3(0, 0, 200), Vector3(600, 0, 200)}, 1u << 22);
    HangAt(wall, 0.1f, Vector3(60, 0, 200));
    Move(28);
    agent->motion.lookahead.result = 0;
    PSCAF_P_Markup_Lookahead(agent);
    EXPECT_EQ(agent->motion.lookahead.result, 0x4u) << "the dispatcher reaches it: 60 from the end";
    g_lookWall = true;
    g_lookWallX = 300.0f;
    // From x = 60 the wall at 300 is 240 away, well before the end of the item at 600. Codes 1 and
    // 2 find nothing even with that wall standing.
    EXPECT_EQ(MarkupLookahead_Bit22(agent, 4), 0x1u);
    EXPECT_NEAR(agent->motion.lookahead.distance, 240.0f, 1e-2f);
    EXPECT_EQ(MarkupLookahead_Bit22(agent, 1), 0x0u);
    EXPECT_EQ(MarkupLookahead_Bit22(agent, 2), 0x0u);
    // Up: the top of the item less the kind's end margin ends the climb.
    PLAYER_GetMarkupTuning(instance, nullptr)->topMargin = 50.0f;
    // The limit is the item's height less the margin, 200 - 50 = 150, compared with the feet and
    // including equality.
    instance->position = Vector3(60, 0, 150.0f);
    EXPECT_EQ(MarkupLookahead_Bit22(agent, 5), 0x4u);
    instance->position = Vector3(60, 0, 149.0f);
    EXPECT_EQ(MarkupLookahead_Bit22(agent, 5), 0x0u);
}

TEST_F(LookaheadAlong, ABit14ItemMeasuresBothWaysAtAnyCodeAndBlocksOnlyAMove) {
    // The item carries bit 22 as well, yet the dispatcher is expected to measure both ways, as the
    // bit 14 look does.
    MarkupItem* rail = markup.Add({Vector3(0, 0, 200), Vector3(1000, 0, 200)}, (1u << 14) | (1u << 22));
    HangAt(rail, 0.5f, Vector3(500, 0, 200));
    g_lookWall = true;
    g_lookWallX = 700.0f;
    Move(0);
    agent->motion.lookahead.result = 0;
    PSCAF_P_Markup_Lookahead(agent);
    EXPECT_EQ(agent->motion.lookahead.result, 0x0u) << "standing still: measured, not blocked";
    EXPECT_NEAR(agent->motion.lookahead.distance, 200.0f, 1e-2f) << "on: the wall";
    EXPECT_NEAR(agent->motion.lookahead.sideDistance, 500.0f, 1e-2f) << "back: the span";
    // The distance belongs to the way of the move and sideDistance to the other, so turning round
    // swaps 200 and 500. The wall at 700 blocks only the move toward it; with no move the values
    // are laid out as for going on.
    Move(29);
    EXPECT_EQ(MarkupLookahead_Bit14(agent), 0x1u);
    Move(28);
    EXPECT_EQ(MarkupLookahead_Bit14(agent), 0x0u);
    EXPECT_NEAR(agent->motion.lookahead.distance, 500.0f, 1e-2f);
    EXPECT_NEAR(agent->motion.lookahead.sideDistance, 200.0f, 1e-2f);
}

}  // namespace
