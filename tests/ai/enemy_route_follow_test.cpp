// Following a route: the locomotion records' defaults and flags, the
// locomotion exit, the wait chain of message 212, the route cursor's carrot
// and target, the link wait, the link-use registry, the step sectors and the
// turn blend.
#include "ai/enemy_route_follow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_registry.h"
#include "ai/enemy_routing.h"
#include "ai/enemy_nav_position.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/managed_links.h"
#include "ai/route_points.h"
#include "ai/state/enemy_corner.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_state_move_to_position.h"
#include "ai/state/enemy_state_registry.h"
#include "core/memory/allocator.h"
#include "datagen/nav_image_writer.h"
#include "platform/nav/nav_kit.h"
#include "support/nav_kit_fixture.h"

namespace {

using qel::Vector3;

constexpr float kPi = 3.14159265358979f;

// The data holds one default-constructed component set, so the enemies built from it carry no
// tuning of their own; the tests write whatever they depend on.
datagen::EnemyDataSpec WalkerData() {
    datagen::EnemyDataSpec data;
    data.sets = {datagen::EnemyComponentSetSpec{}};
    return data;
}

// A movement definition in the arena, zeroed but for what a test sets.
struct MoveDefBytes {
    // Zeroing comes first and the two link triggers are written afterwards, because a zeroed
    // trigger would leave no distance at which a link could start. With 50, a link point 10 ahead
    // of the enemy is in reach and one 1200 above it is not.
    MoveDefBytes() {
        bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(sizeof(EnemyMoveDef), qel::kMemTagMisc));
        std::memset(bytes, 0, sizeof(EnemyMoveDef));
        def()->linkTriggerHorizontal = 50.0f;
        def()->linkTriggerVertical = 50.0f;
    }
    // The payloads and FollowRoute calls are given the raw pointer, so the definition has to stay
    // in scope until the last call that uses it.
    ~MoveDefBytes() { qel::GetDefaultAllocator()->Free(bytes); }
    // A typed view of the same memory that bytes points to: a field set through def() is what a
    // callee sees when it is handed bytes.
    EnemyMoveDef* def() { return reinterpret_cast<EnemyMoveDef*>(bytes); }
    uint8_t* bytes;
};

// Shared base for the follower tests: one object with known steering values, and as many enemies
// on it as a test asks for. The global link table is initialised before and after each test so
// that registrations do not carry over.
class RouteFollow : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool is set up before any instance is made: enemies only come into being through
        // Enemy(), which the test bodies call after SetUp.
        INSTANCE_InitPool();
        ManagedLinkTable_Init(NAV_GetManagedLinks());
        EnemyObjectDataRecord* record = object.Record();
        // These values sit on the object's record, which is shared by all enemies of a test. With
        // both gains at zero the carrot depends on the look-ahead of 200 alone, which keeps the
        // expected numbers simple.
        record->lookAhead = 200.0f;
        record->lateralGain = 0.0f;
        record->carrotPull = 0.0f;
    }
    void TearDown() override {
        // Enemies go here rather than with the fixture's members, so that none is left when the
        // link table is initialised again.
        enemies.clear();
        ManagedLinkTable_Init(NAV_GetManagedLinks());
    }
    EnemyTestInstance& Enemy(const Vector3& at) {
        // Each enemy lives in its own heap block, so a reference returned earlier stays valid when
        // the vector grows. The wait chain tests hold up to four of them at once.
        enemies.push_back(std::make_unique<EnemyTestInstance>(object));
        EnemyTestInstance& e = *enemies.back();
        e.instance->position = at;
        return e;
    }
    // A route through the points, plain unless a kind is given.
    static RoutePointBuffer Route(const std::vector<Vector3>& points, const std::vector<uint8_t>& kinds = {}) {
        // Only points, normals and kinds are filled. Segment lengths are left out, so a test that
        // gives the buffer straight to a RouteCursor must call ComputeSegments first.
        RoutePointBuffer r;
        r.count = static_cast<int32_t>(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            r.points[i] = points[i];
            r.normals[i] = qel::kWorldUp;
            // A kinds list shorter than the points is allowed; the remaining points become plain.
            r.kinds[i] = i < kinds.size() ? kinds[i] : kRoutePointPlain;
        }
        return r;
    }

    EnemyTestObject object{WalkerData()};
    // Declared after object so that it is destroyed first: the enemies were built from that
    // object.
    std::vector<std::unique_ptr<EnemyTestInstance>> enemies;
};

// ---- records ----

TEST_F(RouteFollow, MovePayload_ShortRequestKeepsTheDefaults) {
    EnemyStateSwitchBuffer buffer;
    const Vector3 goal(1.0f, 2.0f, 3.0f);
    // A requester that only fills the start and goal.
    struct {
        Vector3 start;
        Vector3 goal;
    } shortPayload{Vector3(), goal};
    // The size covers just the two vectors, so only that much can be read from the payload. Every
    // later field has to come from the defaults of EnemyMoveSwitchData, which is what the checks
    // below look at.
    const EnemyStateSwitchRequest request{&shortPayload, EnemyMoveSwitchData::kTypeName, sizeof shortPayload};
    EnemyState_MoveToPosition::s_state.ConstructSwitchData(buffer, request);
    const auto* payload = static_cast<const EnemyMoveSwitchData*>(buffer.Data());
    EXPECT_FLOAT_EQ(payload->goalPoint.z, 3.0f);
    // The value -1 stands for "not given" in both distances and in the time limit, while the two
    // animation switches default to on. Zero would not do for the distances, since it could be a
    // real request.
    EXPECT_FLOAT_EQ(payload->stepDistance, -1.0f);
    EXPECT_FLOAT_EQ(payload->arrivalDistance, -1.0f);
    EXPECT_EQ(payload->timeLimit, -1);
    EXPECT_EQ(payload->playStopAnim, 1);
    EXPECT_EQ(payload->allowStandAnim, 1);
    EXPECT_STREQ(buffer.tag, "EnemyMoveSwitchData");
}

// The rows show which payload values raise which bits. A step distance of -1 gives 0x10 while -2
// gives nothing, 300 with both options set gives four bits, and any goal motion adds 0x100 to what
// the first row gives.
TEST_F(RouteFollow, MoveData_FlagsFollowThePayload) {
    EnemyTestInstance& enemy = Enemy(Vector3());
    MoveDefBytes def;
    // The definition is the same for every row, so a difference in the resulting flags can only
    // come from the payload.
    def.def()->flags = 1;
    struct Case {
        float stepDistance;
        uint8_t optionA, engage;
        Vector3 goalMotion;
        uint32_t flags;
    };
    const Case cases[] = {
        {-1.0f, 0, 0, Vector3(), 0x10},
        {-2.0f, 0, 0, Vector3(), 0x0},
        {300.0f, 1, 1, Vector3(), 0x4 | 0x8 | 0x10 | 0x20},
        {-1.0f, 0, 0, Vector3(1.0f, 0.0f, 0.0f), 0x10 | 0x100},
    };
    for (const Case& c : cases) {
        EnemyMoveData data{};
        // Leftovers from an earlier move: 0x40 appears in no expected value and the sector must
        // read 0 afterwards, so SetFromSwitchData has to overwrite the old flags rather than add
        // to them.
        data.flags = 0x40;
        data.stepSector = 5;
        EnemyMoveSwitchData payload;
        payload.moveDef = def.bytes;
        payload.stepDistance = c.stepDistance;
        payload.optionA = c.optionA;
        payload.engageWhileMoving = c.engage;
        payload.goalMotion = c.goalMotion;
        EnemyMoveData::SetFromSwitchData(data, enemy.instance, payload);
        EXPECT_EQ(data.flags, c.flags) << c.stepDistance;
        EXPECT_EQ(data.stepSector, 0);
    }
}

TEST_F(RouteFollow, LocomotionExit_KeepsTheSpeedModeWithinTheFamilyOnly) {
    EnemyTestInstance& enemy = Enemy(Vector3());
    EnemyLocomotionRequest& loco = enemy.block->locomotion;
    const EnemyState* turn = EnemyStateRegistry::FindState("MoveTurn");
    const EnemyState* attack = EnemyStateRegistry::FindState("Attack");
    ASSERT_NE(turn, nullptr);
    ASSERT_NE(attack, nullptr);

    loco.speedMode = 2;
    // The next state decides the outcome. The same Exit call with Attack as the next state clears
    // the mode to 0, so the mode is set to 2 again before the locked case.
    EnemyState_MoveToPosition::s_state.Exit(enemy.instance, 0, turn, nullptr);
    EXPECT_EQ(loco.speedMode, 2) << "MoveTurn is a locomotion state";
    EnemyState_MoveToPosition::s_state.Exit(enemy.instance, 0, attack, nullptr);
    EXPECT_EQ(loco.speedMode, 0);
    loco.speedMode = 2;
    loco.locked = 1;
    EnemyState_MoveToPosition::s_state.Exit(enemy.instance, 0, attack, nullptr);
    EXPECT_EQ(loco.speedMode, 2) << "a locked mode stays";
}

TEST(RouteFollowResultRecord, InitMarksNoPoint) {
    RouteFollowResult r;
    r.kind = 3;
    r.pointIndex = 4;
    RouteFollowResult::Init(r);
    EXPECT_EQ(r.kind, 0);
    // Zero cannot mean "no point", because it is the index of a route's first point; -666 lies
    // outside every route. The kind and index are filled beforehand to prove that Init resets
    // them.
    EXPECT_EQ(r.pointIndex, -666);
    EXPECT_EQ(r.markupItem, nullptr);
}

// ---- wait chain ----

TEST_F(RouteFollow, WaitChain_AskerWaitedForGetsItsOwnId) {
    EnemyTestInstance& a = Enemy(Vector3());
    EnemyTestInstance& b = Enemy(Vector3(500.0f, 0.0f, 0.0f));
    for (EnemyTestInstance* e : {&a, &b}) e->block->stateMachine.current[0] = &EnemyState_MoveToPosition::s_state;
    // The two wait for each other. The question starts at b, whose blocker is a, so the chain
    // comes back to the asker after one step and the answer is the asker's own id.
    a.block->routing.blocker.Set(b.instance);
    b.block->routing.blocker.Set(a.instance);
    EnemyWaitChainQuery query;
    query.askerId = ENEMY_WaitChainId(a.instance);
    ENEMY_AnswerWaitChain(query, b.instance);
    EXPECT_EQ(query.answer, ENEMY_WaitChainId(a.instance));
}

TEST_F(RouteFollow, WaitChain_LoopThatMissesTheAskerEnds) {
    EnemyTestInstance& asker = Enemy(Vector3());
    EnemyTestInstance& b = Enemy(Vector3(500.0f, 0.0f, 0.0f));
    EnemyTestInstance& c = Enemy(Vector3(1000.0f, 0.0f, 0.0f));
    EnemyTestInstance& d = Enemy(Vector3(1500.0f, 0.0f, 0.0f));
    for (EnemyTestInstance* e : {&asker, &b, &c, &d}) {
        e->block->stateMachine.current[0] = &EnemyState_MoveToPosition::s_state;
    }
    // The ring is b to c to d and back to b, with the asker outside it. Following blockers until
    // the asker turns up would never finish, so the walk has to stop by itself and leave the query
    // unanswered.
    b.block->routing.blocker.Set(c.instance);
    c.block->routing.blocker.Set(d.instance);
    d.block->routing.blocker.Set(b.instance);
    EnemyWaitChainQuery query;
    query.askerId = ENEMY_WaitChainId(asker.instance);
    ENEMY_AnswerWaitChain(query, b.instance);
    EXPECT_EQ(query.answer, kWaitChainNoAnswer);
}

// ---- the follower ----

TEST_F(RouteFollow, Steer_StandingOnAOnePointRouteGivesTheOwnForward) {
    EnemyTestInstance& enemy = Enemy(Vector3(100.0f, 100.0f, 0.0f));
    // A quarter turn makes the enemy's own forward differ from the world's, so a fallback that
    // ignored the rotation would fail the comparison.
    enemy.instance->rotation = Vector3(0.0f, 0.0f, kPi / 2.0f);
    EnemyRouting& routing = enemy.block->routing;
    // The only point is where the enemy stands, so the offset to it is zero and yields no
    // direction. Steer reports false but must still write a usable vector.
    routing.SetRoute(Route({Vector3(100.0f, 100.0f, 0.0f)}), 0.0f);
    Vector3 direction;
    EXPECT_FALSE(routing.Steer(direction));
    const Vector3 forward = ENEMY_LocalToWorld(enemy.instance, qel::kWorldForward);
    EXPECT_NEAR(direction.x, forward.x, 1e-5f);
    EXPECT_NEAR(direction.y, forward.y, 1e-5f);
}

TEST_F(RouteFollow, FollowRoute_StraightRouteMovesAlongIt) {
    EnemyTestInstance& enemy = Enemy(Vector3(0.0f, 0.0f, 0.0f));
    EnemyRouting& routing = enemy.block->routing;
    routing.SetRoute(Route({Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, -1000.0f, 0.0f)}), 10.0f);
    MoveDefBytes def;
    RouteFollowResult result;
    routing.FollowRoute(result, def.bytes, 10.0f, 1.0f, 0, 1);
    EXPECT_EQ(result.kind, RouteFollowResult::kMoving);
    EXPECT_NEAR(result.direction.y, -1.0f, 1e-5f);
    // A straight line has no curvature, so a radius computed from it could easily divide by zero;
    // callers need a finite number.
    EXPECT_TRUE(std::isfinite(result.turnRadius));

    // 5 units remain, and the limit is 0.9 x 10 = 9, so the route counts as finished before its
    // last point is reached.
    enemy.instance->position = Vector3(0.0f, -995.0f, 0.0f);
    routing.FollowRoute(result, def.bytes, 10.0f, 1.0f, 0, 1);
    EXPECT_EQ(result.kind, RouteFollowResult::kDone) << "within 0.9 x the arrival distance";
    // Clearing the flags alone ends the route: the points are still stored, but without the
    // present bit the follower reports nothing to do.
    routing.routeFlags = 0;
    routing.FollowRoute(result, def.bytes, 10.0f, 1.0f, 0, 1);
    EXPECT_EQ(result.kind, RouteFollowResult::kNone);
}

TEST_F(RouteFollow, FollowRoute_JumpLinkFarAboveIsNotWaitedFor) {
    EnemyTestInstance& enemy = Enemy(Vector3(0.0f, 0.0f, 0.0f));
    EnemyTestInstance& other = Enemy(Vector3(0.0f, -100.0f, 1200.0f));
    (void)other;
    EnemyRouting& routing = enemy.block->routing;
    // The link point is 100 ahead and 1200 up, far beyond the vertical trigger of 50. The enemy
    // standing right on it must therefore not hold this one up or be recorded as its blocker.
    routing.SetRoute(Route({Vector3(), Vector3(0.0f, -100.0f, 1200.0f), Vector3(0.0f, -200.0f, 1200.0f)}, {0, 1, 0}),
                     10.0f);
    MoveDefBytes def;
    RouteFollowResult result;
    routing.FollowRoute(result, def.bytes, 10.0f, 1.0f, 0, 1);
    EXPECT_NE(result.kind, RouteFollowResult::kWaiting);
    EXPECT_NE(result.kind, RouteFollowResult::kDone);
    EXPECT_EQ(routing.blocker.Get(), nullptr);
}

// A corner link ahead raises the routing's link flag; the route passes the
// link only once the enemy is within 160 of its far end along its facing,
// and the flag drops with it.
TEST_F(RouteFollow, LinkEnd_TheRoutePassesALinkOnlyNearItsFarEnd) {
    EnemyTestInstance& enemy = Enemy(Vector3(0.0f, -20.0f, 0.0f));
    EnemyRouting& routing = enemy.block->routing;
    const Vector3 far(0.0f, -60.0f, 100.0f);
    routing.SetRoute(Route({Vector3(), Vector3(0.0f, -30.0f, 0.0f), far, Vector3(0.0f, -400.0f, 100.0f),
                            Vector3(0.0f, -800.0f, 100.0f)},
                           {0, kRoutePointCornerWalk, kRoutePointCornerWalk, 0, 0}),
                     10.0f);
    // The target is put on the link's first point by hand. It lies 10 ahead of the enemy, well
    // inside the trigger of 50, so the next FollowRoute starts the corner walk.
    routing.cursor.target = 1;
    MoveDefBytes def;
    RouteFollowResult result;
    routing.FollowRoute(result, def.bytes, 10.0f, 1.0f, 0, 1);
    ASSERT_EQ(result.kind, RouteFollowResult::kCornerWalk);
    EXPECT_EQ(routing.linkFlag, 1);
    const struct {
        Vector3 at;
        int32_t target;
        uint8_t flag;
    } cases[] = {
        {Vector3(0.0f, 300.0f, 0.0f), 1, 1},   // 360 short of the far end
        {far, 3, 0},                           // standing on it
    };
    // The order of the cases matters, since both work on the same route. The first must change
    // nothing, so that the second still finds target 1 and moves past both link points, 1 and 2,
    // to the plain point 3.
    for (const auto& c : cases) {
        enemy.instance->position = c.at;
        ENEMY_AdvanceAtLinkEnd(enemy.instance, far);
        EXPECT_EQ(routing.cursor.target, c.target) << c.at.y;
        EXPECT_EQ(routing.linkFlag, c.flag) << c.at.y;
    }
    // Off a link point the route stays where it is.
    routing.AdvancePastLink();
    EXPECT_EQ(routing.cursor.target, 3);
}

TEST_F(RouteFollow, FollowRoute_BlockerWaitingForTheAskerDoesNotStopIt) {
    EnemyTestInstance& asker = Enemy(Vector3(0.0f, 0.0f, 0.0f));
    EnemyTestInstance& blocker = Enemy(Vector3(0.0f, -150.0f, 0.0f));
    CombatantList& list = GetCombatantList();
    // The combatant list is global, so it is copied here and put back at the end. The checks in
    // between are EXPECTs, which do not leave the test early and skip the restore.
    const CombatantList saved = list;
    list.count = 2;
    list.entries[0] = asker.instance;
    list.entries[1] = blocker.instance;
    for (EnemyTestInstance* e : {&asker, &blocker}) {
        e->block->stateMachine.current[0] = &EnemyState_MoveToPosition::s_state;
    }
    // Points 1 and 2 form the link, one straight above the other and 300 apart, and the blocker
    // stands on its lower end.
    const RoutePointBuffer route = Route(
        {Vector3(), Vector3(0.0f, -150.0f, 0.0f), Vector3(0.0f, -150.0f, 300.0f), Vector3(0.0f, -400.0f, 300.0f)},
        {0, 1, 2, 0});
    MoveDefBytes def;
    RouteFollowResult result;

    // The blocker waits for nobody: the asker waits for it.
    asker.block->routing.SetRoute(route, 10.0f);
    asker.block->routing.FollowRoute(result, def.bytes, 10.0f, 1.0f, 0, 1);
    // Waiting for another enemy comes back as kDone here, the same kind as an arrival; the
    // recorded blocker is what tells the two apart.
    EXPECT_EQ(result.kind, RouteFollowResult::kDone);
    EXPECT_EQ(asker.block->routing.blocker.Get(), blocker.instance);

    // Now it waits for the asker: the wait would close a cycle.
    blocker.block->routing.blocker.Set(asker.instance);
    // The route is set again so that the second call starts from the beginning and differs from
    // the first only in whom the blocker waits for.
    asker.block->routing.SetRoute(route, 10.0f);
    asker.block->routing.FollowRoute(result, def.bytes, 10.0f, 1.0f, 0, 1);
    EXPECT_NE(result.kind, RouteFollowResult::kDone);
    EXPECT_NE(result.kind, RouteFollowResult::kWaiting);
    EXPECT_EQ(asker.block->routing.blocker.Get(), nullptr);
    list = saved;
}

TEST_F(RouteFollow, Cursor_KeepsTheTargetWhileTheTurnIsTooTight) {
    EnemyTestInstance& enemy = Enemy(Vector3(0.0f, 0.0f, 0.0f));
    RoutePointBuffer route = Route({Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, -200.0f, 0.0f),
                                    Vector3(200.0f, -200.0f, 0.0f), Vector3(400.0f, -200.0f, 0.0f)});
    route.ComputeSegments();
    RouteCursor cursor;
    cursor.Reset(&route);
    cursor.target = 1;
    cursor.lookAhead = 0;
    // The projection is 120 along the first segment, 80 short of the corner at point 1, where the
    // route turns by a right angle.
    cursor.projected = Vector3(0.0f, -120.0f, 0.0f);
    // Nearest to the corner point: without the hold the target moves on.
    enemy.instance->position = Vector3(0.0f, -120.0f, 0.0f);
    // A copy takes the run without a required radius, so the original cursor still has target 1
    // for the hold that follows.
    RouteCursor free = cursor;
    free.Advance(enemy.instance, 200.0f, 0.0f, 0.0f, 0.0f, 100.0f);
    EXPECT_EQ(free.target, 2);

    // Achievable radius below the required one: the carrot is 200 away, so
    // the target stays.
    cursor.Advance(enemy.instance, 200.0f, 0.0f, 0.0f, 100.0f, 50.0f);
    EXPECT_EQ(cursor.target, 1);
    // Within 158.03 of the carrot the hold ends.
    cursor.Advance(enemy.instance, 150.0f, 0.0f, 0.0f, 100.0f, 50.0f);
    EXPECT_EQ(cursor.target, 2);
}

TEST_F(RouteFollow, Carrot_OnALinkTargetAfterAZeroLengthSegmentIsFinite) {
    // Two link points (a landing) followed by the link target: the segment
    // before the target is zero by construction.
    EnemyTestInstance& enemy = Enemy(Vector3(0.0f, -100.0f, 0.0f));
    RoutePointBuffer route = Route({Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, -100.0f, 0.0f),
                                    Vector3(0.0f, -100.0f, 0.0f), Vector3(0.0f, -300.0f, 0.0f)},
                                   {1, 2, 1, 0});
    route.ComputeSegments();
    EXPECT_EQ(route.segLen3D[1], 0.0f);
    RouteCursor cursor;
    cursor.Reset(&route);
    // The segment leading to target 2 is segment 1, whose length is zero. A direction obtained by
    // dividing by that length would be NaN and would spread into the carrot.
    cursor.target = 2;
    cursor.lookAhead = 0;
    cursor.projected = Vector3(0.0f, -100.0f, 0.0f);
    const Vector3 carrot = cursor.GetCarrot(enemy.instance, 200.0f, 0.0f, 0.0f, true);
    EXPECT_TRUE(std::isfinite(carrot.x) && std::isfinite(carrot.y) && std::isfinite(carrot.z));

    EnemyRouting& routing = enemy.block->routing;
    // The same position again, this time through EnemyRouting. Target and projection are written
    // after SetRoute, as they belong to the cursor of the route just set.
    routing.SetRoute(route, 10.0f);
    routing.cursor.target = 2;
    routing.cursor.projected = Vector3(0.0f, -100.0f, 0.0f);
    Vector3 direction;
    routing.Steer(direction);
    EXPECT_TRUE(std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z));
}

// Four segments, four cases. Two equal points give length 0 and inverse 0 instead of infinity; 3
// and 4 give 5 and 1 / 5 = 0.2; the two link points count as 0 although they are 12 apart; the
// last point has no successor.
TEST_F(RouteFollow, Segments_ZeroBetweenLinksAndNoInverseBelowTheEpsilon) {
    RoutePointBuffer route = Route({Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(3.0f, 4.0f, 0.0f),
                                    Vector3(3.0f, 4.0f, 12.0f)},
                                   {0, 0, 1, 2});
    route.ComputeSegments();
    EXPECT_EQ(route.segLen3D[0], 0.0f);
    EXPECT_EQ(route.invLen3D[0], 0.0f);
    EXPECT_FLOAT_EQ(route.segLen3D[1], 5.0f);
    EXPECT_FLOAT_EQ(route.invLen2D[1], 0.2f);
    EXPECT_EQ(route.segLen3D[2], 0.0f) << "link to link";
    EXPECT_EQ(route.segLen3D[3], 0.0f) << "the last point";
}

// ---- the link-use registry ----

TEST_F(RouteFollow, LinkRegistry_RefusesRepeatsAndAFullTableOfWaits) {
    navtest::Kit kit;
    kit.Add(datagen::NavGridGraph(0.0f, 0.0f, 10, 10, 100.0f));
    std::vector<NavLinkHandle> links;
    // 33 links are one more than the registry takes. The starts are spread over the grid in rows
    // of ten, the last at (70, 350), so that no two links are alike; all share one end.
    for (int32_t i = 0; i < 33; ++i) {
        NavLinkDesc desc;
        desc.start[0][0] = 50.0f + static_cast<float>(i % 10) * 10.0f;
        desc.start[0][1] = 50.0f + static_cast<float>(i / 10) * 100.0f;
        desc.end[0][0] = 850.0f;
        desc.end[0][1] = 850.0f;
        links.push_back(NAVKIT_CreateLink(desc));
        // Zero is the handle of no link, and Register refuses it below, so a failed creation must
        // stop the test here.
        ASSERT_NE(links.back(), 0u);
    }
    const Vector3 a, b(1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(LinkUseRegistry::Register(0, a, b, 1, nullptr, nullptr));
    ASSERT_TRUE(LinkUseRegistry::Register(links[0], a, b, 1, nullptr, nullptr));
    EXPECT_FALSE(NAVKIT_LinkEnabled(links[0])) << "a wait switches the link off";
    EXPECT_FALSE(LinkUseRegistry::Register(links[0], a, b, 1, nullptr, nullptr));
    // Together with links[0] this makes 32 entries, which fills the table.
    for (int32_t i = 1; i < 32; ++i) ASSERT_TRUE(LinkUseRegistry::Register(links[i], a, b, 1, nullptr, nullptr));
    EXPECT_FALSE(LinkUseRegistry::Register(links[32], a, b, 1, nullptr, nullptr));
    // A refused wait must not touch the link. Switched off without an entry, it would have no
    // record by which to be switched on again.
    EXPECT_TRUE(NAVKIT_LinkEnabled(links[32]));
}

// ---- sectors, turning ----

TEST_F(RouteFollow, StepSector_CountsEighthsByGrowingYaw) {
    EnemyTestInstance& enemy = Enemy(Vector3());
    const Vector3 facing(0.0f, -1.0f, 0.0f);
    for (int32_t k = 0; k < 8; ++k) {
        Vector3 movement;
        qel::Vector3RotateAboutZ(movement, facing, static_cast<float>(k) * kPi / 4.0f);
        const float yawGrowth = qel::Vector3ToYaw(movement) - qel::Vector3ToYaw(facing);
        (void)yawGrowth;
        // Sector 1 is straight ahead and each further 45 degrees of growing yaw adds one, so k =
        // 2, a quarter turn, gives 3. Sector 0 does not occur, which leaves it free as the reset
        // value of stepSector.
        EXPECT_EQ(ENEMY_StepSector(enemy.instance, facing, movement), 1 + k) << k;
    }
    // The same direction as k = 4, but written exactly, without the rounding of a rotation.
    EXPECT_EQ(ENEMY_StepSector(enemy.instance, facing, Vector3(0.0f, 1.0f, 0.0f)), 5) << "behind";
}

TEST_F(RouteFollow, TurnBlend_ZeroAngleGivesTheSideNotAnInfinity) {
    EnemyTestInstance& enemy = Enemy(Vector3());
    const Vector3 ahead(0.0f, -1.0f, 0.0f);
    Vector3 left;
    qel::Vector3RotateAboutZ(left, ahead, 0.5f);
    // Dead ahead with a zero angle is 0 / 0, and the answer must be 0. A direction off to one side
    // would be a division by zero as well, and there the result is limited to a full 1 with the
    // sign of the side.
    EXPECT_EQ(ENEMY_TurnBlend(enemy.instance, ahead, 0.0f), 0.0f);
    const float side = ENEMY_TurnBlend(enemy.instance, left, 0.0f);
    EXPECT_EQ(std::fabs(side), 1.0f);
    EXPECT_EQ(ENEMY_TurnBlend(enemy.instance, Vector3(), 0.0f), 0.0f);
    // The angle is given in degrees: 57.29578 is one radian and the direction is half a radian
    // off, so the blend is 0.5 of the full side value.
    EXPECT_NEAR(ENEMY_TurnBlend(enemy.instance, left, 57.29578f), side * 0.5f, 1e-4f);
}

}  // namespace

namespace {

// ---- starting a route ----

class RouteStart : public RouteFollow {
protected:
    // The base goes first, then the navmesh the stored routes refer to: a grid of 10 by 10 cells,
    // each 100 wide, starting at the origin.
    void SetUp() override {
        RouteFollow::SetUp();
        kit = std::make_unique<navtest::Kit>();
        kit->Add(datagen::NavGridGraph(0.0f, 0.0f, 10, 10, 100.0f));
    }
    void TearDown() override {
        // The enemies' stored paths hold area handles into the kit, so they are destroyed while it
        // still exists. The base clears the list again, which does nothing on an empty one.
        enemies.clear();
        kit.reset();
        RouteFollow::TearDown();
    }
    // A stored route along y = 50 through the given x values.
    static void Fill(EnemyPathRecord& path, const std::vector<float>& xs) {
        // Anything left from an earlier Fill is released before the arrays are written again,
        // which lets a test refill the same path several times.
        path.Release();
        path.count = static_cast<int32_t>(xs.size());
        for (size_t i = 0; i < xs.size() && i < EnemyPathRecord::kPoints; ++i) {
            path.points[i].point = Vector3(xs[i], 50.0f, 0.0f);
            path.areas[i] = AreaHandle(navtest::AreaAt(xs[i], 50.0f));
        }
    }
    std::unique_ptr<navtest::Kit> kit;
};

TEST_F(RouteStart, StartRoute_CopiesCollapsesAndFlags) {
    EnemyTestInstance& enemy = Enemy(Vector3(50.0f, 50.0f, 0.0f));
    EnemyRouting& routing = enemy.block->routing;
    EnemyPathRecord& path = routing.path;

    // The doubled 250 would make a segment of zero length. Collapsing it leaves 50, 250 and 450,
    // with a first segment of 200.
    Fill(path, {50.0f, 250.0f, 250.0f, 450.0f});
    routing.StartRoute(&path, 20.0f);
    EXPECT_EQ(routing.routeFlags, EnemyRouting::kRoutePresent);
    EXPECT_EQ(routing.route.count, 3) << "two identical points collapse";
    EXPECT_FLOAT_EQ(routing.route.segLen3D[0], 200.0f);
    EXPECT_FLOAT_EQ(routing.arrivalDistance, 20.0f);
    EXPECT_NEAR(routing.route.normals[1].z, 1.0f, 1e-5f) << "the area's normal";

    // A null path means no route at all and clears the flags. An empty path is a route that could
    // not be built, so it is present and failed together.
    routing.StartRoute(nullptr, 20.0f);
    EXPECT_EQ(routing.routeFlags, 0u);
    Fill(path, {});
    routing.StartRoute(&path, 20.0f);
    EXPECT_EQ(routing.routeFlags, EnemyRouting::kRoutePresent | EnemyRouting::kRouteFailed);

    // An area the kit no longer holds is refused: the build fails.
    Fill(path, {50.0f, 250.0f, 450.0f});
    // One bad entry in the middle fails the whole route; it is not shortened to the points before
    // it.
    path.areas[1] = AreaHandle();
    routing.StartRoute(&path, 20.0f);
    EXPECT_EQ(routing.routeFlags, EnemyRouting::kRoutePresent | EnemyRouting::kRouteFailed);
    // So is a link the kit does not hold.
    Fill(path, {50.0f, 250.0f, 450.0f});
    path.links[1] = 12345;
    routing.StartRoute(&path, 20.0f);
    EXPECT_EQ(routing.routeFlags, EnemyRouting::kRoutePresent | EnemyRouting::kRouteFailed);
}

TEST_F(RouteStart, RequestMove_StartsTheReadyRouteWithTheDefinitionsArrival) {
    EnemyTestInstance& enemy = Enemy(Vector3(50.0f, 50.0f, 0.0f));
    EnemyDataBlock& block = *enemy.block;
    MoveDefBytes def;
    def.def()->arrivalDistance = 75;
    Fill(block.routing.path, {50.0f, 250.0f, 450.0f});
    // This stands for a finished path search. RequestMove uses the result once and sets the state
    // back to idle, so the same path is not started twice.
    block.routeRequest.state = PathProbe::kDone;
    EnemyMoveSwitchData payload;
    payload.goalPoint = Vector3(450.0f, 50.0f, 0.0f);
    payload.moveDef = def.bytes;
    // The payload leaves its arrival distance at -1, so the definition's 75 is used.
    ASSERT_TRUE(RequestMove(enemy.instance, payload));
    EXPECT_EQ(block.routing.routeFlags, EnemyRouting::kRoutePresent);
    EXPECT_FLOAT_EQ(block.routing.arrivalDistance, 75.0f);
    EXPECT_EQ(block.routeRequest.state, PathProbe::kIdle);

    // Without a ready route nothing is followed; an explicit arrival is kept.
    payload.arrivalDistance = 30.0f;
    // The first call left the request idle, so no route is ready now. The request still succeeds
    // and the flags are cleared, but the routing keeps the 75 of the earlier route because no new
    // one was started to take the 30.
    ASSERT_TRUE(RequestMove(enemy.instance, payload));
    EXPECT_EQ(block.routing.routeFlags, 0u);
    EXPECT_FLOAT_EQ(block.routing.arrivalDistance, 75.0f);
}

TEST_F(RouteStart, StartRoute_CountPastTheRecordIsCutWithALine) {
    EnemyTestInstance& enemy = Enemy(Vector3(50.0f, 50.0f, 0.0f));
    EnemyRouting& routing = enemy.block->routing;
    std::vector<float> xs;
    // Points 25 apart do not collapse, and the last, at 10 + 25 x 31 = 785, is still on the grid.
    // The final count can therefore only be changed by the cut.
    for (int32_t i = 0; i < EnemyPathRecord::kPoints; ++i) xs.push_back(10.0f + 25.0f * static_cast<float>(i));
    Fill(routing.path, xs);
    // The count claims more points than the record can hold. Reading up to it would run past the
    // arrays, so StartRoute has to limit it and report that once.
    routing.path.count = 50;
    // The capture has to exist before StartRoute runs, or the line would be missed.
    EnemyLineCapture lines;
    routing.StartRoute(&routing.path, 20.0f);
    EXPECT_EQ(routing.routeFlags, EnemyRouting::kRoutePresent);
    EXPECT_EQ(routing.route.count, EnemyPathRecord::kPoints);
    ASSERT_EQ(EnemyLineCapture::Lines().size(), 1u);
    EXPECT_NE(EnemyLineCapture::Lines()[0].find("cut at 32"), std::string::npos);
}

}  // namespace

namespace {

// ---- the navmesh position ----

TEST_F(RouteStart, NavPosition_OnBesideAndFarFromTheMesh) {
    EnemyTestInstance& enemy = Enemy(Vector3(50.0f, 50.0f, 0.0f));
    EnemyRouting& routing = enemy.block->routing;
    routing.UpdateNavPosition();
    EXPECT_EQ(routing.offNavState, 0);
    EXPECT_EQ(routing.navPosition.valid, 1);
    // Beside the grid's edge at x = 0, by half and by one and a half of the
    // default radius 31.605.
    struct Case {
        float x;
        int32_t state;
    };
    // The distances from the edge are about 15.8 and 47.4, one on each side of the radius: closer
    // than it is state 1, farther is state 2.
    for (const Case& c : {Case{-0.5f * 31.605f, 1}, Case{-1.5f * 31.605f, 2}}) {
        enemy.instance->position = Vector3(c.x, 50.0f, 0.0f);
        routing.UpdateNavPosition();
        EXPECT_EQ(routing.offNavState, c.state) << c.x;
    }
    EXPECT_FLOAT_EQ(routing.navPosition.point.x, 50.0f) << "the last valid point is kept";
}

TEST_F(RouteStart, NavRecovery_AnEnemyCrossingTheMeshEdgeSlidesBackAlongIt) {
    EnemyTestInstance& enemy = Enemy(Vector3(-15.0f, 40.0f, 0.0f));
    EnemyRouting& routing = enemy.block->routing;
    enemy.block->stateMachine.updateInterval = 1.0f;
    routing.snapRequest = 1;
    struct Case {
        Vector3 from;      // where it stood a frame ago
        Vector3 expected;  // where the recovery leaves it
    };
    // Both moves end at (-15, 40). From (10, 50) the step is (-25, -10), and only the -10 along
    // the edge is kept, giving (10, 40). From (10, 40) nothing along the edge remains, so the
    // fixed step leads to y = 34.7325, toward the end at y = 0.
    const Case cases[] = {
        // Out across x = 0 while going -y: the slide keeps only the part along the edge.
        {Vector3(10.0f, 50.0f, 0.0f), Vector3(10.0f, 40.0f, 0.0f)},
        // Straight out: too small a slide, a 5.2675 step toward the edge's nearer end.
        {Vector3(10.0f, 40.0f, 0.0f), Vector3(10.0f, 40.0f - 5.2675f, 0.0f)},
    };
    for (const Case& c : cases) {
        // The recovery writes the instance's position, so each case has to put the enemy outside
        // again.
        enemy.instance->position = Vector3(-15.0f, 40.0f, 0.0f);
        enemy.block->motionHistory.lastPosition = c.from;
        routing.UpdateNavPosition();
        ASSERT_EQ(routing.offNavState, 1);
        EXPECT_NEAR(enemy.instance->position.x, c.expected.x, 1e-3f) << c.from.y;
        EXPECT_NEAR(enemy.instance->position.y, c.expected.y, 1e-3f) << c.from.y;
    }
    // Moving back onto the mesh is left alone.
    enemy.instance->position = Vector3(-15.0f, 40.0f, 0.0f);
    // Still 15 outside, but coming from x = -30, so the motion already leads inward and a
    // correction would only disturb it.
    enemy.block->motionHistory.lastPosition = Vector3(-30.0f, 40.0f, 0.0f);
    routing.UpdateNavPosition();
    EXPECT_FLOAT_EQ(enemy.instance->position.x, -15.0f);
}

TEST_F(RouteStart, NavProbe_ZeroLengthNeedsNoKit) {
    const Vector3 p(5.0f, 5.0f, 0.0f);
    // Equal points succeed even with an empty area handle, since there is nothing to cross. As
    // soon as the points differ, the probe needs an area to start from and fails without one.
    EXPECT_TRUE(NavProbeToPoint(AreaHandle(), p, p));
    EXPECT_FALSE(NavProbeToPoint(AreaHandle(), p, Vector3(6.0f, 5.0f, 0.0f)));
}

TEST(NavPositionSlope, ASixtyDegreeSlopeIsNotWalkable) {
    INSTANCE_InitPool();
    navtest::Kit kit;
    // Areas 100 long rising 173.2 each: 60 degrees.
    kit.Add(datagen::NavStripGraph(0.0f, 0.0f, 3, 100.0f, 100.0f, 173.2f));
    EnemyTestObject object{WalkerData()};
    EnemyTestInstance enemy(object);
    enemy.instance->position = Vector3(50.0f, 50.0f, 86.6f);
    // Set to valid beforehand, so that the 0 after UpdateNavPosition shows the steep area was
    // rejected and not merely that nothing was ever found.
    enemy.block->routing.navPosition.valid = 1;
    AreaHandle area;
    EXPECT_FALSE(ENEMY_FindClosestWalkableArea(area, enemy.instance, 50.0f));
    enemy.block->routing.UpdateNavPosition();
    EXPECT_EQ(enemy.block->routing.navPosition.valid, 0);
    // The same spot is accepted once the limit is 65 degrees, which proves that the refusal at 50
    // came from the slope and not from the position.
    EXPECT_TRUE(ENEMY_FindClosestWalkableArea(area, enemy.instance, 65.0f));
}

}  // namespace
