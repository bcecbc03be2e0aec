// The clearance check before a move onto markup: the ground under the target
// (and the player's own count of ground found above its feet), the ground
// sweep, the rays by move code, the pole classes at a whole-number position
// and the activities' set-up, in a world of a floor at a settable height and
// an optional wall across x.
#include "game/traversal/markup_clearance.h"

#include <cmath>

#include "../../instance/markup_test_support.h"
#include "game/gear/grapple_rope.h"
#include "game/player/markup_attach_state.h"
#include "game/traversal/markup_traversal.h"
#include "game/player/player_object_check.h"
#include "instance/markup/markup_manager.h"
#include "instance/record/player_tuning.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "support/test_players.h"

using qel::Vector3;
using qel::Vector4;

namespace {

// These globals are the whole world that ClearWorld answers from: a test changes them between
// calls, and the next ray sees the change. SetUp restores the floor and switches the wall off, but
// leaves g_clearWallX, g_lastFlags and g_rays as the last test left them, so a test that counts
// rays zeroes g_rays first.
float g_floorZ = 0.0f;
bool g_floor = true;
float g_floorEndX = 1.0e9f;   // the floor lies only where x is below this
bool g_clearWall = false;
float g_clearWallX = 0.0f;
uint32_t g_lastFlags = 0;
int32_t g_rays = 0;
// a and b are the ray's two ends on one axis, at the plane's place on it. Ends strictly on the
// same side miss, an end lying on the plane counts as a hit, and a == b is refused, which also
// keeps the division below from dividing by zero. From 20 to -20 with the plane at 0, the fraction
// is 0.5 and r.end moves to the ray's middle. A miss leaves the record alone.
bool ClearCross(float a, float b, float at, CollisionRayRecord& r) {
    if ((a - at) * (b - at) > 0.0f || a == b) return false;
    r.end = r.start + (r.end - r.start) * ((at - a) / (b - a));
    return true;
}
// The wall is asked first and its hit ends the query, even where the floor would be nearer, so a
// test of the wall's reach turns the floor off. The flags are kept for the tests to compare but do
// not change the answer.
bool ClearWorld(uint32_t flags, CollisionRayRecord& r, Instance*) {
    g_lastFlags = flags;
    ++g_rays;
    if (g_clearWall && ClearCross(r.start.x, r.end.x, g_clearWallX, r)) return true;
    // The crossing works in either direction, so the same plane serves as a ceiling when a ray
    // runs up into it. The floor's edge is judged by the ray's start alone; a slanted ray is not
    // cut at the edge.
    return g_floor && r.start.x < g_floorEndX && ClearCross(r.start.z, r.end.z, g_floorZ, r);
}

class Clearance : public PlayerActivities {
protected:
    // The base set-up runs first because the lines below already use the fixture's instance and
    // player. With the feet at height 0, floor heights in the tests read directly as heights above
    // or below the feet.
    void SetUp() override {
        PlayerActivities::SetUp();
        g_floorZ = 0.0f;
        g_floor = true;
        g_floorEndX = 1.0e9f;
        g_clearWall = false;
        SetCollisionRayQueryStub(&ClearWorld);
        instance->position = Vector3(0, 0, 0);
        player->attachState.groundAboveCount = 0;
        player->attachState.clearanceResult = 0;
    }
    // The items belong to this fixture's test, so the player's pointers to them are dropped here,
    // while the player can still be reached and before the base takes its part down.
    void TearDown() override {
        SetCollisionRayQueryStub(nullptr);
        player->m_support = nullptr;
        player->m_jumpTarget.item = nullptr;
        PlayerActivities::TearDown();
    }
    // The request is not the move code itself; the checks work the code out from it. In the tables
    // below, request 27 stands for code 2, 28 for code 3 and 50 for code 6.
    void Move(int32_t request) { Value(133, 7, static_cast<uint32_t>(request)); }
    // This writes the attached state straight into the player without running an attach activity.
    // The position along the item and the point in space are not derived from one another, so the
    // caller must give a matching pair: 0.5 on an item from x = -100 to 100 goes with x = 0.
    void Attach(MarkupItem* item, float position, const Vector3& point) {
        player->m_support = item;
        player->supportPosition = position;
        player->attachPoint = Vector4(point.x, point.y, point.z, 0.0f);
        player->attachDirection = Vector4(0, 0, 0, 0);
        player->attachVector = Vector4(0, 0, 0, 0);
    }

    MarkupTestItems markup;
};

// The counter lets ground above the feet pass while it goes 1, 2, 3; the fourth finding fails and
// clears it, which is why the fifth call passes again.
TEST_F(Clearance, GroundAboveTheFeetPassesThreeTimesAndFailsTheFourth) {
    MarkupItem* ledge = markup.Add({Vector3(-100, 0, 200), Vector3(100, 0, 200)}, 0x40000000);
    Attach(ledge, 0.5f, Vector3(0, 0, 200));
    g_floorZ = 50.0f;   // ground under the target, above the feet at 0
    for (int32_t frame = 1; frame <= 3; ++frame) EXPECT_TRUE(MarkupClearance_GroundBelowTarget(instance)) << frame;
    EXPECT_FALSE(MarkupClearance_GroundBelowTarget(instance)) << "the fourth";
    EXPECT_TRUE(MarkupClearance_GroundBelowTarget(instance)) << "the count starts again";
    EXPECT_EQ(g_lastFlags, kMarkupClearanceGroundFlags);
    // Ground below the feet (or none) resets the count.
    for (int32_t frame = 1; frame <= 3; ++frame) MarkupClearance_GroundBelowTarget(instance);
    // Three findings are already counted here. If ground below the feet did not clear them, the
    // next call with the floor back at 50 would be the fourth and would fail.
    g_floorZ = -10.0f;
    EXPECT_TRUE(MarkupClearance_GroundBelowTarget(instance));
    g_floorZ = 50.0f;
    EXPECT_TRUE(MarkupClearance_GroundBelowTarget(instance)) << "a fresh run";
    // Nothing attached: nothing to test.
    player->m_support = nullptr;
    EXPECT_TRUE(MarkupClearance_GroundBelowTarget(instance));
    // Through the height test: result 12.
    Attach(ledge, 0.5f, Vector3(0, 0, 200));
    // With the floor still at 50 and three findings already counted, the single ground test inside
    // the height check is the fourth and fails at once.
    player->attachState.groundAboveCount = 3;
    MarkupClearance_Height(agent, ledge, 0.5f, false);
    EXPECT_EQ(player->attachState.clearanceResult, 12);
}

// The calls alternate between the players, so a shared counter would reach its fourth finding in
// the second frame, at the other player's call, and fail there. With a counter each, both stand at
// 3 after the loop and both fail on their next call.
TEST_F(Clearance, EachPlayerCountsItsOwnFindingsOfGroundAbove) {
    test_players::SetPlayers(2);
    Player* other = PlayerManager::GetPlayer(1);
    ASSERT_NE(other, nullptr);
    Instance* otherInstance = other->m_instance;
    otherInstance->position = Vector3(0, 0, 0);
    MarkupItem* ledge = markup.Add({Vector3(-100, 0, 200), Vector3(100, 0, 200)}, 0x40000000);
    Attach(ledge, 0.5f, Vector3(0, 0, 200));
    // Attach only serves the fixture's own player, so the second one's fields are filled in by
    // hand, and its support is cleared by hand at the end because TearDown does not reach it.
    other->m_support = ledge;
    other->attachPoint = Vector4(0, 0, 200, 0);
    other->attachState.groundAboveCount = 0;
    g_floorZ = 50.0f;
    // Both players find ground above their feet on the same three frames:
    // neither fails, though six findings were made between them.
    for (int32_t frame = 1; frame <= 3; ++frame) {
        EXPECT_TRUE(MarkupClearance_GroundBelowTarget(instance)) << frame;
        EXPECT_TRUE(MarkupClearance_GroundBelowTarget(otherInstance)) << frame;
    }
    EXPECT_FALSE(MarkupClearance_GroundBelowTarget(otherInstance));
    EXPECT_FALSE(MarkupClearance_GroundBelowTarget(instance));
    other->m_support = nullptr;
    test_players::SetPlayers(1);
}

// Float 184 is the sweep's reach and 185 its depth; both must be above 0. The sweep passes only
// when each sample's vertical ray meets ground, so its ray count on success equals the number of
// samples.
TEST_F(Clearance, GroundSweepNeedsGroundUnderEverySampleAndPositiveReachAndDepth) {
    const Vector3 along(1, 0, 0);
    EXPECT_FALSE(MarkupClearance_GroundSweep(agent, along)) << "no reach or depth";
    Float(184, 50.0f);
    EXPECT_FALSE(MarkupClearance_GroundSweep(agent, along)) << "no depth";
    Float(185, 20.0f);
    g_rays = 0;
    EXPECT_TRUE(MarkupClearance_GroundSweep(agent, along));
    EXPECT_EQ(g_rays, 5) << "five samples by default";
    EXPECT_EQ(g_lastFlags, kMarkupClearanceRayFlags);
    // No ground at all.
    g_floor = false;
    EXPECT_FALSE(MarkupClearance_GroundSweep(agent, along));
    g_floor = true;
    // This value replaces the default of five samples with two, as the ray count below shows.
    Value(126, 7, 2);
    Float(95, 10.0f);
    g_rays = 0;
    EXPECT_TRUE(MarkupClearance_GroundSweep(agent, along));
    EXPECT_EQ(g_rays, 2);
    g_floorZ = 30.0f;   // beyond the rays, which run 20 above and below the feet
    EXPECT_FALSE(MarkupClearance_GroundSweep(agent, along)) << "out of the ray's reach";
    // The floor goes back to 0, within reach again, so that the refusal can come only from the
    // negative depth.
    Float(185, -1.0f);
    g_floorZ = 0.0f;
    EXPECT_FALSE(MarkupClearance_GroundSweep(agent, along)) << "a negative depth";
}

TEST_F(Clearance, RaysByMoveCode) {
    // An item along y at x = 0: its segment normal lies along x.
    MarkupItem* edge = markup.Add({Vector3(0, -300, 100), Vector3(0, 300, 100)}, 0);
    Attach(edge, 0.5f, Vector3(0, 0, 100));
    instance->position = Vector3(0, 0, 50);
    // Without a floor the vertical ray has nothing to meet, so the results below depend on the
    // wall alone.
    g_floor = false;
    struct Case {
        int32_t request;
        int32_t result;
        const char* what;
    } cases[] = {
        {0, 0, "no move"},
        {26, 7, "facing ray free"},
        {29, 6, "side and vertical rays free"},
        {28, 6, "the other way"},
        {27, 0, "code 2 does nothing"},
        {50, 0, "code 6 does nothing"},
    };
    for (const Case& c : cases) {
        Move(c.request);
        player->attachState.clearanceResult = 0;
        EXPECT_EQ(MarkupClearance_Rays(agent), c.result) << c.what;
    }
    // Walls on either side at a distance: the facing ray is 600 long, the
    // side ray 800; each runs to one side only.
    g_clearWall = true;
    // Each row counts how many of the two wall sides block the ray. A wall at 500 stops the 600
    // long facing ray on one side and one at 700 on neither, while 700 still stops the 800 long
    // side ray. Trying both sides keeps the test independent of which way a ray runs.
    struct Reach {
        int32_t request;
        float distance;
        int32_t blockedSides;
    } reaches[] = {{26, 500, 1}, {26, 700, 0}, {29, 700, 1}, {29, 900, 0}};
    for (const Reach& r : reaches) {
        Move(r.request);
        int32_t blocked = 0;
        for (float side : {1.0f, -1.0f}) {
            g_clearWallX = side * r.distance;
            player->attachState.clearanceResult = 0;
            // A blocked ray shows as result 0, which is also what an unhandled move code gives;
            // only requests 26 and 29, seen to give 7 and 6 when free, are used here.
            blocked += MarkupClearance_Rays(agent) == 0 ? 1 : 0;
        }
        EXPECT_EQ(blocked, r.blockedSides) << r.request << " " << r.distance;
    }
    // Through the evaluation: a bit-22 item with code 2 stays at 0.
    g_clearWall = false;
    edge->flags = 1u << 22;
    Move(27);
    // Starting from 9 shows that the evaluation itself writes the 0 and does not just leave an
    // older result in place.
    player->attachState.clearanceResult = 9;
    MarkupClearance_Evaluate(agent, edge, Vector3(0, 0, 100), 0.5f);
    EXPECT_EQ(player->attachState.clearanceResult, 0);
}

TEST_F(Clearance, AWholeNumberPositionAsksThePoleClassifier) {
    // A pole item: the classifier passes every place on it.
    MarkupItem* pole = markup.Add({Vector3(0, 0, 0), Vector3(0, 0, 300), Vector3(0, 0, 600)}, 1u << 30);
    Attach(pole, 2.97f, Vector3(0, 0, 300));
    g_floor = false;
    // Positions 0.03 and 0.04 away from 1 still count as whole and reach the classifier, giving 8.
    // Those 0.06 away do not, and end with 1. The tolerance therefore lies between 0.04 and 0.06.
    struct Case {
        float position;
        int32_t result;
    } cases[] = {{1.0f, 8}, {0.97f, 8}, {1.04f, 8}, {0.94f, 1}, {1.06f, 1}};
    for (const Case& c : cases) {
        player->attachState.clearanceResult = 0;
        // The player's own position and the one passed in are kept equal, replacing the 2.97 given
        // to Attach, so the outcome does not depend on which of them is read.
        player->supportPosition = c.position;
        MarkupClearance_Evaluate(agent, pole, Vector3(0, 0, 300), c.position);
        EXPECT_EQ(player->attachState.clearanceResult, c.result) << c.position;
    }
    // A disabled item leaves the result as it was.
    pole->flags |= kMarkupFlagDisabled;
    // The evaluation leaves a disabled item before it writes anything. On an enabled item the old
    // 5 would have been overwritten.
    player->attachState.clearanceResult = 5;
    MarkupClearance_Evaluate(agent, pole, Vector3(0, 0, 300), 1.0f);
    EXPECT_EQ(player->attachState.clearanceResult, 5);
}

// The limit is the attach height less the hang depth plus a small margin: 200 - 100 + 15.8025 =
// 115.8025. Height 116 is above it and 115 is not. The last check repeats 116 with bit 22 in place
// of bit 30, so only the item's kind can change the answer.
TEST_F(Clearance, AboveTheAttachPointOnlyOnBit30Items) {
    MarkupItem* ledge = markup.Add({Vector3(-100, 0, 200), Vector3(100, 0, 200)}, 1u << 30);
    Attach(ledge, 0.5f, Vector3(0, 0, 200));
    const_cast<PlayerAttachTuning*>(PLAYER_GetAttachTuning(agent->objectData))->hangDepth = 100;
    instance->position = Vector3(0, 0, 116.0f);   // above 200 - 100 + 15.8025
    EXPECT_TRUE(MarkupClearance_AboveAttach(agent));
    instance->position = Vector3(0, 0, 115.0f);
    EXPECT_FALSE(MarkupClearance_AboveAttach(agent));
    ledge->flags = 1u << 22;
    instance->position = Vector3(0, 0, 116.0f);
    EXPECT_FALSE(MarkupClearance_AboveAttach(agent));
}

// Link 45 checks the jump target and link 44 the attached item. Both point at the same wall at
// first, so the two are told apart only once the jump target is cleared: link 45 then leaves the
// 3, although an item is still attached, and link 44 gives 7.
TEST_F(Clearance, TheActivitiesCheckTheJumpTargetOrTheAttachedItem) {
    MarkupItem* wall = markup.Add({Vector3(-300, 100, 100), Vector3(300, 100, 100)}, 1u << 22);
    g_floor = false;
    Move(26);
    player->m_jumpTarget.item = wall;
    player->m_jumpTarget.position = 0.5f;
    player->m_jumpTarget.point = Vector4(0, 100, 100, 0);
    Attach(wall, 0.5f, Vector3(0, 100, 100));
    player->attachState.clearanceResult = 3;
    agent->links[45].activities[kSCAfterEnter](agent);
    EXPECT_EQ(player->attachState.clearanceResult, 7);
    // Row 3 of the frame holds its translation, so element 1 is the y of the jump target's point,
    // 100.
    EXPECT_NEAR(agent->motion.clearance.frame.m[3][1], 100.0f, 1e-3f) << "the frame at the target";
    player->attachState.clearanceResult = 3;
    agent->links[45].activities[kSCPerFrame](agent);
    EXPECT_EQ(player->attachState.clearanceResult, 7);
    player->m_jumpTarget.item = nullptr;
    player->attachState.clearanceResult = 3;
    agent->links[45].activities[kSCPerFrame](agent);
    EXPECT_EQ(player->attachState.clearanceResult, 3) << "no target: the result stays";
    agent->links[44].activities[kSCAfterEnter](agent);
    EXPECT_EQ(player->attachState.clearanceResult, 7);
}

}  // namespace

// The player's clearance tuning gives the height test its distances, and its
// free-space probe behind the target must answer inside its open band.
TEST_F(Clearance, TheClearanceTuningSetsTheHeightsAndTheFreeSpaceBand) {
    MarkupItem* ledge = markup.Add({Vector3(-100, 0, 200), Vector3(100, 0, 200)}, 0x10000);
    // The height test is called directly here, so the frame that the activities would place at the
    // target is set by hand.
    qel::Matrix4SetIdentity(agent->motion.clearance.frame);
    qel::Matrix4SetTranslation(agent->motion.clearance.frame, Vector3(0, 0, 200));
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    ASSERT_NE(data, nullptr);
    // Without the record every distance is 0: no stand height, result 1.
    MarkupClearance_Height(agent, ledge, 0.5f, false);
    EXPECT_EQ(player->attachState.clearanceResult, 1);
    EXPECT_TRUE(Markup_FreeSpaceTest(agent, Vector3(0, 0, 200))) << "no band to test";

    // The record comes from the default allocator and the test owns it: it has to be unhooked from
    // the object data and freed at the end.
    auto* tuning = static_cast<PlayerClearanceTuning*>(
        qel::GetDefaultAllocator()->Alloc(sizeof(PlayerClearanceTuning), qel::kMemTagMisc));
    *tuning = PlayerClearanceTuning{40.0f, 150.0f, 90.0f, 0.0f, 0.0f, 50.0f, 0.0f, 10.0f, 0.0f};
    data->clearanceTuning = tuning;
    // The probe up from behind the target meets nothing: it answers its length, 50.
    struct Case {
        float above;
        int32_t result;
        const char* what;
    } cases[] = {
        {100.0f, 2, "50 inside the band: room to stand"},
        {50.0f, 1, "50 at the band's open top: no room"},
        {40.0f, 1, "50 above the band: no room"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tuning->freeAbove = c.above;
        player->attachState.clearanceResult = 0;
        MarkupClearance_Height(agent, ledge, 0.5f, false);
        EXPECT_EQ(player->attachState.clearanceResult, c.result);
    }
    EXPECT_FLOAT_EQ(MarkupClearance_GetValues(agent).depth, 40.0f);
    EXPECT_FLOAT_EQ(agent->motion.clearance.height, 150.0f) << "the free height is measured up to the stand height";
    // The reference is cleared before the record is freed, so the object data does not keep
    // pointing at freed memory during tear-down.
    data->clearanceTuning = nullptr;
    qel::GetDefaultAllocator()->Free(tuning);
}

// A clearance tuning reference that runs outside the object is refused at load.
TEST(ClearanceTuning, AReferenceOutsideTheObjectIsRefused) {
    datagen::PlayerDataSpec spec;
    spec.clearanceTuning = {PlayerClearanceTuning{}};
    SCTestData good(spec);
    std::string why;
    // The untouched object has to pass first; otherwise the refusal below could have another cause
    // than the changed reference.
    ASSERT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
    ASSERT_FALSE(good.Data()->clearanceTuning.IsNull());
    // The record now starts 8 bytes before the end of the block. Its start is still inside, but
    // its nine floats run past the end, so a check of the start address alone would let it
    // through.
    good.Data()->clearanceTuning = reinterpret_cast<PlayerClearanceTuning*>(good.Block() + good.Size() - 8);
    EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why));
    EXPECT_EQ(why, "markup clearance tuning outside the object");
}

namespace {

// The query handlers are plain functions without a context of their own, so what they answer is
// kept in globals.
Instance* g_clearHeldBy = nullptr;
GrappleRope* g_clearHeldRope = nullptr;
// The rope is found in two steps: the player's instance answers query 382 with the object it
// holds, and that object answers 383 with its rope. Each handler gives 0 for other queries, so a
// null at either step means there is no rope.
uintptr_t AnswerClearHeldObject(Instance*, int32_t query) {
    return query == 382 ? reinterpret_cast<uintptr_t>(g_clearHeldBy) : 0;
}
uintptr_t AnswerClearHeldRope(Instance*, int32_t query) {
    return query == 383 ? reinterpret_cast<uintptr_t>(g_clearHeldRope) : 0;
}

// The clearance record of the fixture's player: the secondary hang ray's
// reach below and above the target, everything else 0.
class ClearanceTuned : public Clearance {
protected:
    void SetUp() override {
        Clearance::SetUp();
        data = const_cast<PlayerObjectData*>(agent->objectData);
        tuning = static_cast<PlayerClearanceTuning*>(
            qel::GetDefaultAllocator()->Alloc(sizeof(PlayerClearanceTuning), qel::kMemTagMisc));
        *tuning = PlayerClearanceTuning{};
        data->clearanceTuning = tuning;
    }
    // The record is unhooked before it is freed, and the base comes last because the lines above
    // it still use the instance.
    void TearDown() override {
        data->clearanceTuning = nullptr;
        qel::GetDefaultAllocator()->Free(tuning);
        instance->queryHandler = nullptr;
        g_clearHeldBy = nullptr;
        g_clearHeldRope = nullptr;
        Clearance::TearDown();
    }
    PlayerObjectData* data = nullptr;
    // Owned by the fixture from SetUp to TearDown. TearDown frees it through this pointer and not
    // through the object data, so a test may unhook the record for a while without losing it.
    PlayerClearanceTuning* tuning = nullptr;
};

TEST_F(ClearanceTuned, AHorizontalTargetPassesBySecondaryHangRayOrKeepsItsResult) {
    // A level item of the walkable kind: horizontal enough at any tolerance.
    MarkupItem* ledge = markup.Add({Vector3(-100, 0, 200), Vector3(100, 0, 200)}, 1u << 25);
    const Vector3 target(0, 0, 200);
    ASSERT_TRUE(MARKUP_IsHorizontalEnough(ledge));
    // The ray spans from hangBelow under the target to hangAbove over it. With the target at 200,
    // 250 below starts at -50 and crosses the floor at 0; 150 below starts at 50 and stays over
    // it. The result is set to 7 before each case, so the expected 0 is written by the evaluation.
    struct Case {
        float below, above;
        int32_t result;
        const char* what;
    } cases[] = {
        {250.0f, 10.0f, 10, "the ray down to 250 below meets the floor"},
        {150.0f, 10.0f, 0, "150 below stops short of it"},
        {0.0f, 0.0f, 0, "no ray at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tuning->hangBelow = c.below;
        tuning->hangAbove = c.above;
        player->attachState.clearanceResult = 7;
        MarkupClearance_Evaluate(agent, ledge, target, 0.5f);
        EXPECT_EQ(player->attachState.clearanceResult, c.result);
    }
    tuning->hangBelow = 250.0f;
    EXPECT_TRUE(Markup_SecondaryHangTest(ledge, target, agent));
    EXPECT_EQ(g_lastFlags, kMarkupSecondaryHangRayFlags);
    // The ray runs up from below: a ceiling just over the point is found too.
    g_floorZ = 205.0f;
    // hangAbove is still 0 from the last case, so the ray has no length. Raising it to 10 gives a
    // ray from 200 to 210, which crosses the plane at 205.
    tuning->hangBelow = 0.0f;
    EXPECT_FALSE(Markup_SecondaryHangTest(ledge, target, agent));
    tuning->hangAbove = 10.0f;
    EXPECT_TRUE(Markup_SecondaryHangTest(ledge, target, agent));
    // No validator rules: nothing is accepted, so code 9 never comes.
    EXPECT_FALSE(Markup_Validate(Markup_GetValidatorData(agent), ledge, target, agent));
    player->attachState.clearanceResult = 3;
    g_floor = false;
    // Unlike the evaluation, this function does not clear the result first: when neither the rules
    // nor the ray accept, the 3 is still there.
    EXPECT_FALSE(MarkupClearance_Horizontal(nullptr, ledge, target, agent));
    EXPECT_EQ(player->attachState.clearanceResult, 3) << "neither accepts: the result stays";
    // Without the record there is no ray.
    data->clearanceTuning = nullptr;
    g_floor = true;
    EXPECT_FALSE(Markup_SecondaryHangTest(ledge, target, agent));
    data->clearanceTuning = tuning;
}

TEST_F(ClearanceTuned, TheValidatorsRulesAcceptATargetAsHorizontalCodeNine) {
    MarkupItem* ledge = markup.Add({Vector3(-100, 0, 200), Vector3(100, 0, 200)}, 1u << 25);
    const Vector3 target(0, 0, 200);
    // One rule: the landing point lies within x of the instance's height.
    auto* rulePlace = static_cast<JumpRule*>(qel::GetDefaultAllocator()->Alloc(sizeof(JumpRule), qel::kMemTagMisc));
    auto* setPlace = static_cast<JumpRuleSet*>(qel::GetDefaultAllocator()->Alloc(sizeof(JumpRuleSet), qel::kMemTagMisc));
    JumpRule& rule = *rulePlace;
    rule = JumpRule{};
    rule.type = 3;
    rule.pointA = 4;
    rule.pointB = 0;
    rule.flags = kJumpRuleActive | kJumpRuleUseX;
    JumpRuleSet& set = *setPlace;
    set = JumpRuleSet{};
    set.flags = kJumpRuleSetActive;
    set.ruleCount = 1;
    set.rules = rulePlace;
    data->markupValidator = setPlace;
    ASSERT_EQ(Markup_GetValidatorData(agent), &set);
    // The landing height is 200 and the instance stands at 0, so the difference of 200 fits within
    // 250 but not within 150.
    struct Case {
        float x;
        bool accepted;
    } cases[] = {{250.0f, true}, {150.0f, false}};
    // With no floor the hang ray cannot accept the target, so acceptance can come only from the
    // rules, as code 9.
    g_floor = false;
    for (const Case& c : cases) {
        rule.x = c.x;
        EXPECT_EQ(Markup_Validate(&set, ledge, target, agent), c.accepted) << c.x;
        player->attachState.clearanceResult = 3;
        EXPECT_EQ(MarkupClearance_Horizontal(&set, ledge, target, agent), c.accepted) << c.x;
        EXPECT_EQ(player->attachState.clearanceResult, c.accepted ? 9 : 3) << c.x;
    }
    // An inactive set accepts nothing; nor does a missing item.
    rule.x = 250.0f;
    // The rule itself would accept at x = 250, so clearing the set's flag is what turns the answer
    // to false.
    set.flags = 0;
    EXPECT_FALSE(Markup_Validate(&set, ledge, target, agent));
    set.flags = kJumpRuleSetActive;
    EXPECT_FALSE(Markup_Validate(&set, nullptr, target, agent));
    data->markupValidator = nullptr;
    qel::GetDefaultAllocator()->Free(setPlace);
    qel::GetDefaultAllocator()->Free(rulePlace);
}

TEST_F(ClearanceTuned, TheLedgePullUpCheckKeepsWhetherTheSpaceOverTheAttachPointIsFree) {
    MarkupItem* ledge = markup.Add({Vector3(-100, 0, 200), Vector3(100, 0, 200)}, 1u << 25);
    Attach(ledge, 0.5f, Vector3(0, 0, 200));
    tuning->freeProbeLength = 100.0f;
    tuning->freeProbeStart = 0.0f;
    tuning->freeBelow = 10.0f;
    tuning->freeAbove = 60.0f;
    // The probe runs from 200 up to 300. A ceiling at 250 is met after 50, inside the band from 10
    // to 60, and counts as free. One at 900 is not met, so the answer is the full length of 100,
    // past the band's top, and the space counts as not free.
    struct Case {
        float ceiling;
        uint8_t free;
    } cases[] = {{250.0f, 1}, {900.0f, 0}};
    for (const Case& c : cases) {
        g_floorZ = c.ceiling;
        // The flag is set to 7 beforehand because the check writes only 0 or 1; a 7 left over
        // would show that it wrote nothing.
        agent->motion.clearance.pullUpFree = 7;
        Markup_LedgePullUpCheck(agent);
        EXPECT_EQ(agent->motion.clearance.pullUpFree, c.free) << c.ceiling;
        EXPECT_EQ(agent->motion.clearance.pullUpFree, Markup_FreeSpaceTest(agent, Vector3(0, 0, 200)) ? 1 : 0);
    }
}

TEST(MarkupValidatorData, TheValidatorsRulesMustLieInsideTheObject) {
    datagen::PlayerDataSpec spec;
    JumpRule rule{};
    rule.type = 24;
    rule.flags = kJumpRuleActive;
    spec.markupValidatorRules = {rule};
    SCTestData good(spec);
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
    ASSERT_FALSE(good.Data()->markupValidator.IsNull());
    EXPECT_EQ(good.Data()->markupValidator.Get()->ruleCount, 1u);
    EXPECT_EQ(good.Data()->markupValidator.Get()->rules.Get()[0].type, 24);
    // The rules still start inside the object; only the count makes them run past its end. The
    // check must therefore measure the whole array and not just where it begins.
    const_cast<JumpRuleSet*>(good.Data()->markupValidator.Get())->ruleCount = 1000000;
    EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why));
    EXPECT_EQ(why, "markup validator rules outside the object");
}

TEST_F(ClearanceTuned, ALooseHeldRopeAboveAPolesHangSweepsTheGroundSideways) {
    MarkupItem* pole = markup.Add({Vector3(-100, 0, 200), Vector3(100, 0, 200)}, 1u << 30);
    Attach(pole, 0.5f, Vector3(0, 0, 200));
    const_cast<PlayerAttachTuning*>(PLAYER_GetAttachTuning(agent->objectData))->hangDepth = 100;
    instance->position = Vector3(0, 0, 116.0f);   // above the hang
    Float(184, 50.0f);
    // The sweep's rays must reach from the feet at 116 down to the floor at 0, so the depth has to
    // be more than 116.
    Float(185, 300.0f);
    g_floorEndX = 0.0f;   // ground only on the -x side; the player faces 0, so its first axis is +x
    Instance held, anchor;
    GrappleRope rope;
    held.queryHandler = &AnswerClearHeldRope;
    instance->queryHandler = &AnswerClearHeldObject;
    struct Case {
        int32_t request;
        bool holds, anchored;
        float z;
        int32_t sweep;
        const char* what;
    } cases[] = {
        {29, true, false, 116.0f, 0, "along the first axis: no ground there"},
        {28, true, false, 116.0f, 1, "move code 3 sweeps the other way"},
        {28, true, true, 116.0f, 7, "an anchored rope: no sweep"},
        {28, true, false, 115.0f, 7, "at the hang: no sweep"},
        {28, false, false, 116.0f, 7, "nothing held: no sweep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Move(c.request);
        g_clearHeldBy = c.holds ? &held : nullptr;
        g_clearHeldRope = &rope;
        anchor.serial = 9;
        // Without the reset in the other branch, the anchor of the third case would carry over,
        // and the later cases would skip the sweep because of it and not because of the height or
        // the empty hand.
        if (c.anchored)
            rope.anchor.Set(&anchor);
        else
            rope.anchor = qel::InstanceHandle{};
        instance->position = Vector3(0, 0, c.z);
        // The sweep itself stores 0 or 1, so a 7 that survives means that no sweep was made.
        agent->motion.clearance.sweepResult = 7;   // untouched unless swept
        MarkupClearance_Evaluate(agent, pole, Vector3(0, 0, 200), 0.5f);
        EXPECT_EQ(agent->motion.clearance.sweepResult, c.sweep);
    }
    held.queryHandler = nullptr;
}

}  // namespace

// The demo player's own clearance values: room to stand under a ceiling out
// of reach, to crouch under one 100 up, and none when the space behind the
// target is not free for 90.
TEST_F(Clearance, TheDemoPlayerStandsCrouchesOrFindsNoRoomByTheCeilingOverTheTarget) {
    SCTestData demo(datagen::DemoPlayerData());
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(demo.Data(), demo.Block(), demo.Size(), &why)) << why;
    ASSERT_FALSE(demo.Data()->clearanceTuning.IsNull());
    const PlayerLookaheadTuning* look = PLAYER_GetLookaheadTuning(demo.Data());
    ASSERT_NE(look, nullptr);
    EXPECT_GT(look->span[0], 0.0f) << "the lookahead's values are in the record";
    EXPECT_GT(look->stopProbeLength, 0.0f);
    // The demo data is local to this test and is gone before TearDown runs, so the fixture's own
    // object data is kept here and put back at the end.
    const PlayerObjectData* own = agent->objectData;
    agent->objectData = demo.Data();
    MarkupItem* ledge = markup.Add({Vector3(-100, 0, 200), Vector3(100, 0, 200)}, 0x10000);
    qel::Matrix4SetIdentity(agent->motion.clearance.frame);
    qel::Matrix4SetTranslation(agent->motion.clearance.frame, Vector3(0, 0, 200));
    // The target is at 200, so the ceilings leave 800, 100, 95 and 50 above it. 95 clears the 90
    // needed behind the target but not the crouch height; 50 fails already behind the target. Both
    // end with 1, so the result alone does not tell the two reasons apart.
    struct Case {
        float ceiling;
        int32_t result;
        const char* what;
    } cases[] = {
        {1000.0f, 2, "room to stand"},
        {300.0f, 5, "room to crouch"},
        {295.0f, 1, "free behind the target but too low to crouch"},
        {250.0f, 1, "not free behind the target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_floorZ = c.ceiling;
        player->attachState.clearanceResult = 0;
        MarkupClearance_Height(agent, ledge, 0.5f, false);
        EXPECT_EQ(player->attachState.clearanceResult, c.result);
    }
    agent->objectData = own;
}
