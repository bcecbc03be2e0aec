// The positioning behaviours on a small enemy standing at the origin of a
// 40 x 40 floor of 100-unit squares, facing -y, its target sensed and seen
// to the north: move-by plans (band 400-1200, either order), closing in,
// circling, the return to a guard zone, fleeing and the panic dive.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/behavior/enemy_behavior_circle.h"
#include "ai/behavior/enemy_behavior_close.h"
#include "ai/behavior/enemy_behavior_despawn.h"
#include "ai/behavior/enemy_behavior_flee.h"
#include "ai/behavior/enemy_behavior_move_by.h"
#include "ai/behavior/enemy_behavior_move_by_combat.h"
#include "ai/behavior/enemy_behavior_move_by_melee.h"
#include "ai/behavior/enemy_behavior_move_to_guard_zone.h"
#include "ai/behavior/enemy_behavior_panic_dive.h"
#include "ai/behavior/enemy_behavior_registry.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_routing.h"
#include "datagen/nav_image_writer.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "support/nav_kit_fixture.h"

namespace {

using qel::Vector3;

// Value-initialisation zeroes the fields that are not set here. The -1 entries are written
// explicitly because a plain zero would be a real distance or limit, not the absence of one. The
// definitions in this file share an arrival distance of 40.
EnemyMoveDef MoveDef(int16_t arrival) {
    EnemyMoveDef def{};
    def.arrivalDistance = arrival;
    def.regoalDistance = -1;
    def.followLimit = -1;
    def.followHeightLimit = -1;
    return def;
}

// The values a test may vary. The data block is built from a Tuning in the fixture's constructor,
// so a test that needs other values derives a fixture whose static helper edits a copy and hands
// it to the base class. Changing a Tuning inside a test body has no effect.
struct Tuning {
    int16_t band[2] = {400, 1200};
    int16_t offset = 0;
    int16_t runRetry[2] = {5, 2};      // maximum, minimum
    // With maximum 3 below minimum 8 the draw cannot vary: it gives 8. That lets the delay tests
    // compare with an exact number although the production code draws at random.
    int16_t strikeRetry[2] = {3, 8};   // maximum, minimum: reversed
    int8_t maxFlees = -1;
    int16_t pauseMin = 4, pauseMax = 4;
    int32_t engageDistance = 5000;
    int32_t leadSwitch = 0;
};

// Builds the data for one component set, which the fixture selects as set 0. The move-by, circle,
// guard zone, close and flee tests read from this same set, so a changed constant here can shift
// the expected distances in several tests at once.
datagen::EnemyDataSpec MoveData(const Tuning& t) {
    datagen::EnemyDataSpec data;
    data.navSettings = EnemyNavSettings{60.0f, 60.0f};
    data.attacks = {datagen::EnemyAttackSpec{}};
    // The only attack, at index 0. Both moveByFrontAttack and moveByBackAttack are set to 0 below,
    // so a plan finds the same attack whichever side the target is on.
    data.attacks[0].definition = datagen::MakeEnemyAttackDef(1, 10.0f, 3, AttackArc{0, 3000, 400, -400, -180, 180});
    datagen::EnemyComponentSetSpec set;
    datagen::EnemyComponentSetSpec::CoverFlank cover;
    EnemyCoverFlankComponent& c = cover.component;
    c.moveByPlanDuration = 30;
    // The copy length comes from the destination, so the arrays in Tuning must keep the
    // component's element type and count. The order is copied as it stands, maximum first for the
    // two retry ranges.
    std::memcpy(c.moveByRunRetry, t.runRetry, sizeof c.moveByRunRetry);
    std::memcpy(c.moveByStrikeRetry, t.strikeRetry, sizeof c.moveByStrikeRetry);
    c.moveByOffset = t.offset;
    std::memcpy(c.moveByBand, t.band, sizeof c.moveByBand);
    c.moveByPathRange[0] = 50;
    c.moveByPathRange[1] = 4000;
    cover.moveByMoveDef = MoveDef(40);
    cover.moveByFrontAttack = 0;
    cover.moveByBackAttack = 0;
    set.coverFlank = cover;
    datagen::EnemyComponentSetSpec::BehaviorMove move;
    move.tuning.circle.pauseMin = t.pauseMin;
    move.tuning.circle.pauseMax = t.pauseMax;
    move.tuning.circle.orbitRadius = 300.0f;
    move.tuning.minGoalDistance = 0.0f;
    move.tuning.maxGoalDistance = 5000.0f;
    move.tuning.guardZoneScale = 1.0f;
    move.circleDef = MoveDef(40);
    move.nonCombatDef = MoveDef(40);
    move.combatDef = MoveDef(40);
    set.behaviorMove = move;
    datagen::EnemyComponentSetSpec::CloseCombat close;
    close.closeIn.engageDistance = t.engageDistance;
    close.closeIn.leadSwitch = t.leadSwitch;
    close.closeIn.leadHundredths = 50;
    close.closeIn.guardZoneScale = 1.0f;
    close.closeMoveDef = MoveDef(40);
    set.closeCombat = close;
    datagen::EnemyComponentSetSpec::HitFilter filter;
    EnemyFleeTuning flee{};
    // The other flee values stay zero, including the chances to run. The flee tests rely on that:
    // a hit can make the behaviour a candidate, but trying to enter it fails.
    flee.maxFlees = t.maxFlees;
    filter.flee = flee;
    filter.fleeMoveDef = MoveDef(40);
    set.hitFilter = filter;
    set.otherSlots[kEnemySlotThreatReaction] = RecordBytes(EnemyThreatReactionComponent{});
    data.sets = {set};
    return data;
}

// Owns the world of one test: floor, object data, enemy, target and clock. The members are
// constructed in declaration order, so the object data exists before the enemy that is made from
// it. Keep `object` declared ahead of `enemy`.
class MoveBehaviorTest : public ::testing::Test {
protected:
    // The comma expression in the initialiser runs INSTANCE_InitPool before the enemy is
    // constructed, and then yields `object` as the constructor argument. Setting up the pool in
    // the constructor body would be too late, because members are built before the body runs.
    explicit MoveBehaviorTest(const Tuning& tuning = {})
        : object(MoveData(tuning)), enemy((INSTANCE_InitPool(), object)) {
        // Forty squares of 100 starting at -2000 reach to +2000 on both axes, which puts the
        // origin in the middle. The targets, centres and guard zones used below lie within that
        // floor.
        kit.Add(datagen::NavGridGraph(-2000.0f, -2000.0f, 40, 40, 100.0f));
        GetRouteService().Clear();
        // The clock is a global that tests advance freely. It is saved here and put back in the
        // destructor, so that one test's time does not leak into the next.
        saved = g_enemyTime;
        g_enemyTime = GameTime{0, 5000};
        block().selector.current = object.Set(0);
        self()->position = Vector3(0.0f, 0.0f, 0.0f);
        target = INSTANCE_Alloc();
        TargetAt(800.0f);
    }
    // The current target and the sense record both refer to the target instance, so they are
    // cleared before it goes back to the pool. The reverse order would leave them referring to a
    // returned instance.
    ~MoveBehaviorTest() override {
        block().targeting.current.Reset();
        block().senses.records[0].Reset(nullptr);
        INSTANCE_ReturnToPool(target);
        GetRouteService().Clear();
        g_enemyTime = saved;
    }
    EnemyDataBlock& block() { return *enemy.block; }
    Instance* self() { return enemy.instance; }
    // Places the target on the y axis and rebuilds the sense and the current target from scratch,
    // so a test may call it repeatedly. The sense is stamped with the present time, so after
    // advancing the clock a new call also makes the sighting fresh again.
    void TargetAt(float y) {
        target->position = Vector3(0.0f, y, 0.0f);
        EnemySense& sense = block().senses.records[0];
        sense.Reset(target);
        sense.flags = kSenseDetected | kSenseDetectedNow;
        sense.lastSeenTime = g_enemyTime;
        sense.holdTime = 300.0f;
        sense.targetPosition = target->position;
        // The current target is of the sensed kind and reaches the instance through records[0].
        // Moving only target->position afterwards would leave the sensed position behind, which is
        // why tests move the target through this method.
        block().targeting.current.Init(self());
        block().targeting.current.type = EnemyTarget::kSensed;
        block().targeting.current.sense.Set(&sense);
    }
    void NoTarget() { block().targeting.current.Reset(); }
    // A route probe is answered in a later frame, so CanEnter may return false even when it
    // accepted a goal. A pending probe shows that a goal was chosen; the tests check it to tell
    // "rejected" from "not answered yet".
    bool ProbeIssued() const { return enemy.block->routeRequest.state == PathProbe::kPending; }
    // Clears both sides, the service's queue and the enemy's own request state. If the state
    // stayed pending, the next ProbeIssued would report the previous attempt.
    void ForgetProbe() {
        GetRouteService().Clear();
        block().routeRequest.state = PathProbe::kIdle;
    }

    navtest::Kit kit;
    EnemyTestObject object;
    EnemyTestInstance enemy;
    Instance* target = nullptr;
    GameTime saved{};
};

// ---- the random ranges object data gives ----

TEST(MoveByRandomRange, EqualOrReversedBoundsGiveTheMinimumAndOthersStayInRange) {
    // The minimum is the first argument, not the smaller number: {9, 3} must give 9 and {0, -7}
    // must give 0. The circle pause is held to the same rule through its 16-bit tuning fields.
    const struct { int32_t minimum, maximum; } degenerate[] = {{5, 5}, {9, 3}, {0, -7}, {-4, -4}};
    for (const auto& c : degenerate) {
        EXPECT_EQ(MoveByRandomDelay(c.minimum, c.maximum), c.minimum) << c.minimum << ".." << c.maximum;
        EnemyBehaviorMoveTuning tuning{};
        tuning.circle.pauseMin = static_cast<int16_t>(c.minimum);
        tuning.circle.pauseMax = static_cast<int16_t>(c.maximum);
        EXPECT_EQ(CirclePauseSeconds(&tuning), c.minimum) << c.minimum << ".." << c.maximum;
    }
    EXPECT_EQ(CirclePauseSeconds(nullptr), 0);
    for (int32_t i = 0; i < 64; ++i) {
        // The upper bound is exclusive, so the possible results are 3, 4, 5 and 6. Repeated draws
        // are used because a single one would rarely show a value outside the range.
        const int32_t d = MoveByRandomDelay(3, 7);
        EXPECT_GE(d, 3);
        EXPECT_LT(d, 7);
    }
    // A range wider than an int still draws inside it.
    const int32_t wide = MoveByRandomDelay(-2000000000, 2000000000);
    // The span here is 4,000,000,000, more than the 2,147,483,647 a signed 32-bit integer can
    // hold. Computing it in 32 bits could wrap and yield a value below the minimum.
    EXPECT_GE(wide, -2000000000);
}

// ---- move-by ----

TEST_F(MoveBehaviorTest, AfterAFailedRunTheNextPlanWaitsAtLeast15) {
    EnemyBehavior_MoveByCombat moveBy;
    moveBy.Init(self());
    // In these tests -2 is the answer of a behaviour that may be tried now and -1 that of one that
    // may not.
    EXPECT_EQ(moveBy.GetPriority(self()), -2) << "a fresh plan waits for nothing";
    moveBy.plan.state = MoveByPlan::kFailed;
    // The reset reads the state the last plan ended in to choose the delay, then puts the plan
    // back to kPlanned. The state therefore has to be assigned before each call; a second call
    // without that would see a planned one.
    ResetMoveByPlan(self(), moveBy.plan);
    EXPECT_EQ(moveBy.plan.delay, 15) << "the retry range 2..5 is raised to 15";
    EXPECT_EQ(moveBy.plan.state, MoveByPlan::kPlanned);
    // 14.5 is still short of the delay of 15, and the further 1.0 brings the total to 15.5, so the
    // two checks enclose the moment the plan becomes available.
    g_enemyTime.Add(14.5f);
    EXPECT_EQ(moveBy.GetPriority(self()), -1);
    g_enemyTime.Add(1.0f);
    EXPECT_EQ(moveBy.GetPriority(self()), -2);
    // A failed strike draws from the reversed 8/3 range: its minimum.
    moveBy.plan.state = MoveByPlan::kStrikeFailed;
    ResetMoveByPlan(self(), moveBy.plan);
    EXPECT_EQ(moveBy.plan.delay, 8);
    moveBy.plan.state = MoveByPlan::kStruck;
    ResetMoveByPlan(self(), moveBy.plan);
    EXPECT_EQ(moveBy.plan.delay, 0);
}

TEST_F(MoveBehaviorTest, MessageDelayOfAReversedRangeIsItsMinimum) {
    EnemyBehavior_MoveByCombat moveBy;
    moveBy.Init(self());
    // The clock is moved on first so that the start time set by the message differs from the one
    // Init could have stored. Without this step the delayStart check could pass on the old value.
    g_enemyTime.Add(3.0f);
    EXPECT_FALSE(moveBy.HandleMessage(self(), nullptr, 201, 0)) << "never reported handled";
    EXPECT_EQ(moveBy.plan.delay, 8);
    EXPECT_EQ(moveBy.plan.delayStart, g_enemyTime);
}

TEST_F(MoveBehaviorTest, TheMoveByStatusShowsAFirstAndALaterActivationUntilThePlanIsLeft) {
    EnemyBehavior_MoveByCombat moveBy;
    moveBy.Init(self());
    ASSERT_TRUE(moveBy.CanEnter(self()));
    moveBy.Activate(self(), &moveBy, true);
    EXPECT_EQ(block().moveBy.mode, 1);
    EXPECT_EQ(block().moveBy.subRecord, moveBy.plan.timing);
    EXPECT_NE(block().moveBy.subRecord, nullptr);
    EXPECT_EQ(block().moveBy.started, 1);
    moveBy.Activate(self(), &moveBy, false);
    EXPECT_EQ(block().moveBy.mode, 2);
    // The fifth argument is the behaviour that follows. Passing the same behaviour means the plan
    // is still in use, so Exit returns false and the status stays; passing null below ends the
    // plan, clears the status and drops its target.
    EXPECT_FALSE(moveBy.Exit(self(), &moveBy, false, false, &moveBy, false)) << "staying on the chain";
    EXPECT_EQ(block().moveBy.mode, 2);
    EXPECT_TRUE(moveBy.Exit(self(), &moveBy, false, false, nullptr, true));
    EXPECT_EQ(block().moveBy.mode, 0);
    EXPECT_EQ(block().moveBy.started, 0);
    EXPECT_EQ(moveBy.plan.target.Get(), nullptr);
    moveBy.Activate(self(), &moveBy, true);
    EXPECT_EQ(block().moveBy.mode, 1) << "a new plan starts as a first activation";
}

class MoveByBandTest : public MoveBehaviorTest, public ::testing::WithParamInterface<bool> {
protected:
    static Tuning Band(bool reversed) {
        Tuning t;
        if (reversed) std::swap(t.band[0], t.band[1]);
        return t;
    }
    MoveByBandTest() : MoveBehaviorTest(Band(GetParam())) {}
};

TEST_P(MoveByBandTest, OnlyATargetInsideTheBandIsMovedBy) {
    // The distances sit on both sides of each edge of the 400 to 1200 band: 399 is refused and
    // 1199 accepted. The reversed parameter stores 1200 first and must give the same answers.
    const struct { float distance; bool enters; } cases[] = {{300.0f, false}, {399.0f, false}, {800.0f, true},
                                                             {1199.0f, true}, {1300.0f, false}};
    for (const auto& c : cases) {
        TargetAt(c.distance);
        // A new behaviour for each distance, so that a plan already moving from the previous case
        // cannot influence the next entry.
        EnemyBehavior_MoveByCombat moveBy;
        moveBy.Init(self());
        EXPECT_EQ(moveBy.CanEnter(self()), c.enters) << c.distance;
        if (c.enters) {
            EXPECT_EQ(moveBy.plan.state, MoveByPlan::kMoving) << c.distance;
            EXPECT_EQ(moveBy.plan.attackSlot, MoveByPlan::kBackSlot) << "the target lies behind the enemy's -y facing";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, MoveByBandTest, ::testing::Bool());

class MoveByNoGoalTest : public MoveBehaviorTest {
protected:
    static Tuning Offset() {
        Tuning t;
        t.offset = 200;   // an offset point needs ground beside the target: there is no collision here
        return t;
    }
    MoveByNoGoalTest() : MoveBehaviorTest(Offset()) {}
};

TEST_F(MoveByNoGoalTest, AGoalChoiceThatFindsNothingLeavesThePlanActiveInState0) {
    EnemyBehavior_MoveByCombat moveBy;
    EnemyBehaviorRegistration* type = FindBehaviorType("MoveByCombat");
    ASSERT_NE(type, nullptr);
    // A behaviour built directly in a test is given its registered type index by hand. The despawn
    // flee test does the same, since code that asks what type a behaviour is needs the index.
    moveBy.SetTypeId(type->index);
    // The two children that act on the plan, placed under it.
    EnemyBehavior_MoveBy run;
    EnemyBehavior_MoveByMelee strike;
    run.lastChildOrParent = strike.lastChildOrParent = &moveBy;
    moveBy.Init(self());
    ASSERT_TRUE(moveBy.CanEnter(self()));
    // Entering succeeded, yet the state is not kMoving as in the band test, because no goal was
    // found. Both children look at the plan through their parent link and refuse to enter while it
    // is in this state.
    EXPECT_EQ(moveBy.plan.state, MoveByPlan::kPlanned);
    EXPECT_TRUE(moveBy.CanContinue(self()));
    EXPECT_FALSE(run.CanEnter(self()));
    EXPECT_FALSE(strike.CanEnter(self()));
    EXPECT_FALSE(ProbeIssued()) << "no run is probed for";
    moveBy.Update(self());
    EXPECT_EQ(moveBy.plan.state, MoveByPlan::kFailed) << "no reservation waits, so the plan fails";
}

// ---- close and circle ----

class CloseTest : public MoveBehaviorTest {
protected:
    static Tuning Close(int32_t engage, int32_t lead) {
        Tuning t;
        t.engageDistance = engage;
        t.leadSwitch = lead;
        return t;
    }
    explicit CloseTest(int32_t engage = 700, int32_t lead = 1) : MoveBehaviorTest(Close(engage, lead)) {}
};

TEST_F(CloseTest, AGoalBeyondTheEngageDistanceIsNeverTaken) {
    EnemyBehavior_Close close;
    // The priority refuses this target, so the tests call CanEnter directly to reach the distance
    // check. With an engage distance of 700, a goal 800 away is dropped before any probe and one
    // 600 away is probed.
    EXPECT_EQ(close.GetPriority(self()), -1) << "the target has no slot manager";
    TargetAt(800.0f);
    EXPECT_FALSE(close.CanEnter(self()));
    EXPECT_FALSE(ProbeIssued());
    TargetAt(600.0f);
    EXPECT_FALSE(close.CanEnter(self())) << "the probe answers in a later frame";
    EXPECT_TRUE(ProbeIssued());
}

TEST_F(CloseTest, AStandingEnemyDoesNotLeadAMovingTarget) {
    TargetAt(600.0f);
    // The target is given speed and the fixture switches leading on, but the enemy itself has
    // none. The goal must then be the target's own place, (0, 600), with nothing added for its
    // motion.
    target->motion[kInstanceMotionVelocity] = 20.0f;
    EnemyBehavior_Close close;
    close.CanEnter(self());
    ASSERT_TRUE(ProbeIssued());
    EXPECT_FLOAT_EQ(close.goal.x, 0.0f);
    EXPECT_FLOAT_EQ(close.goal.y, 600.0f);
}

TEST_F(MoveBehaviorTest, ACircleAroundASetCentreIgnoresTheTarget) {
    EnemyBehavior_Circle circle;
    circle.Init(self());
    NoTarget();
    EXPECT_FALSE(circle.CanEnter(self())) << "no centre and no target";
    circle.record.centre = Vector3(500.0f, 500.0f, 0.0f);
    circle.CanEnter(self());
    EXPECT_TRUE(ProbeIssued());
    const Vector3 goal = circle.record.goal;
    ForgetProbe();
    // The target now stands far off on the other side of the enemy. If the goal depended on it in
    // any way, the second choice would differ from the one saved above.
    TargetAt(-1500.0f);
    circle.CanEnter(self());
    EXPECT_EQ(circle.record.goal.x, goal.x);
    EXPECT_EQ(circle.record.goal.y, goal.y);
}

TEST_F(MoveBehaviorTest, TheCirclePauseRestartsOnMessage201) {
    EnemyBehavior_Circle circle;
    circle.Init(self());
    EXPECT_EQ(circle.record.timerDuration, 4);
    g_enemyTime.Add(3.0f);
    EXPECT_EQ(circle.GetPriority(self()), -1);
    EXPECT_FALSE(circle.HandleMessage(self(), nullptr, 201, 0));
    g_enemyTime.Add(2.0f);
    EXPECT_EQ(circle.GetPriority(self()), -1) << "5 after the start, 2 after the message";
    // Counted from the message, 2 + 2.5 = 4.5 has passed, which exceeds the pause of 4. The pause
    // is exact because its minimum and maximum are both 4 in the default tuning.
    g_enemyTime.Add(2.5f);
    EXPECT_EQ(circle.GetPriority(self()), -2);
}

// ---- the guard zone ----

TEST_F(MoveBehaviorTest, InsideTheOuterRadiusCountsOnlyWhileATargetIsValid) {
    ASSERT_TRUE(block().combat.guardZones.AddCircle(Vector3(0.0f, 0.0f, 0.0f), 800, 1000));
    // At 900 the enemy stands between the inner radius of 800 and the outer radius of 1000. With a
    // target it counts as inside and stays; without one it is 100 too far out and must go back.
    self()->position = Vector3(0.0f, 900.0f, 0.0f);
    EnemyBehavior_MoveToGuardZone zone;
    EXPECT_EQ(zone.GetPriority(self()), -2);
    TargetAt(1500.0f);
    EXPECT_FALSE(zone.CanEnter(self()));
    EXPECT_FALSE(ProbeIssued());
    NoTarget();
    zone.CanEnter(self());
    EXPECT_TRUE(ProbeIssued()) << "without a target the inner radius decides";
}

TEST_F(MoveBehaviorTest, WithoutATargetTheReturnPointLiesInOneQuadrant) {
    const Vector3 centre(-300.0f, -200.0f, 0.0f);
    ASSERT_TRUE(block().combat.guardZones.AddCircle(centre, 800, 1000));
    self()->position = Vector3(1200.0f, 1200.0f, 0.0f);
    NoTarget();
    EnemyBehavior_MoveToGuardZone zone;
    int32_t away = 0;
    // The point is drawn at random, so the bounds are checked over 40 draws. Each must lie on the
    // +x, +y side of the centre, where the enemy stands, and within the inner radius of 800; the
    // extra 1 absorbs rounding.
    for (int32_t i = 0; i < 40; ++i) {
        ForgetProbe();
        zone.CanEnter(self());
        ASSERT_TRUE(ProbeIssued());
        EXPECT_GE(zone.goal.x, centre.x - 1.0f);
        EXPECT_GE(zone.goal.y, centre.y - 1.0f);
        EXPECT_LE(qel::Vector3LengthSquared(qel::Vector3DiffXYZ(zone.goal, centre)), 801.0f * 801.0f);
        if (zone.goal.x > centre.x + 1.0f || zone.goal.y > centre.y + 1.0f) ++away;
    }
    EXPECT_GT(away, 0) << "the point is not always the centre";
}

// ---- flee and panic ----

TEST_F(MoveBehaviorTest, FleeWithoutChancesNeverRunsButConsumesEachHit) {
    EnemyBehavior_Flee flee;
    flee.Init(self());
    EXPECT_EQ(flee.GetPriority(self()), -1) << "no hit yet";
    for (int32_t hit = 0; hit < 3; ++hit) {
        g_enemyTime.Add(1.0f);
        // A hit counts when it is recent and hitSince is set. Trying to enter clears hitSince even
        // though the flee is refused, so one hit is tried once and the priority falls back to -1
        // until the next hit.
        block().lastHit.time = g_enemyTime;
        block().lastHit.hitSince = 1;
        EXPECT_EQ(flee.GetPriority(self()), -2) << hit;
        EXPECT_FALSE(flee.CanEnter(self())) << hit;
        EXPECT_EQ(block().lastHit.hitSince, 0) << hit;
        EXPECT_EQ(flee.GetPriority(self()), -1) << hit;
    }
    EXPECT_EQ(flee.fleeCount, 0);
}

class FleeLimitTest : public MoveBehaviorTest, public ::testing::WithParamInterface<int8_t> {
protected:
    static Tuning Limit(int8_t limit) {
        Tuning t;
        t.maxFlees = limit;
        return t;
    }
    FleeLimitTest() : MoveBehaviorTest(Limit(GetParam())) {}
};

TEST_P(FleeLimitTest, ASignedLimitBelow0NeverLimitsAnd0Forbids) {
    const int32_t limit = GetParam();
    EnemyBehavior_Flee flee;
    flee.Init(self());
    // The hit is stamped slightly later than the present so that it is newer than what Init
    // recorded. The loop only asks for the priority and never enters, so the same hit serves all
    // the counts.
    block().lastHit.time = g_enemyTime.Plus(1u);
    block().lastHit.hitSince = 1;
    for (const int32_t count : {0, 1, 2, 200}) {
        flee.fleeCount = count;
        // With limit 2, counts 0 and 1 are allowed while 2 and 200 are not. The limit -128 proves
        // the sign is kept: read as unsigned it would be 128, and a count of 200 would wrongly be
        // refused.
        const bool allowed = limit < 0 || count < limit;
        EXPECT_EQ(flee.GetPriority(self()), allowed ? -2 : -1) << "limit " << limit << ", fled " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, FleeLimitTest, ::testing::Values(int8_t{-1}, int8_t{-128}, int8_t{0}, int8_t{2}));

TEST_F(MoveBehaviorTest, ADespawnFleeSupersededByAnythingButDespawnWithdrawsTheRequest) {
    EnemyBehaviorRegistration* despawnType = FindBehaviorType("Despawn");
    ASSERT_NE(despawnType, nullptr);
    EnemyBehavior_Despawn despawn;
    despawn.SetTypeId(despawnType->index);
    EnemyBehavior_Circle other;
    EnemyBehavior_Flee flee;
    flee.Init(self());
    flee.toDespawn = 1;
    flee.targetPoint = Vector3(100.0f, 200.0f, 0.0f);
    // The request survives when Despawn follows, or when nothing follows but the state-ended flag
    // is set. A different behaviour, or nothing without that flag, withdraws it.
    const struct { EnemyBehavior* next; bool stateEndedFlag; bool kept; } cases[] = {
        {&despawn, false, true}, {&other, false, false}, {nullptr, false, false}, {nullptr, true, true}};
    for (const auto& c : cases) {
        // Activation raises the despawn request again for each case, since an earlier case may
        // have withdrawn it. One activation and exit adds one flee, which gives the count of 4
        // after the loop.
        flee.Activate(self(), &flee, true);
        ASSERT_EQ(block().despawn.flag, 1);
        EXPECT_TRUE(flee.Exit(self(), &flee, true, c.stateEndedFlag, c.next, true));
        EXPECT_EQ(block().despawn.flag, c.kept ? 1 : 0) << EnemyBehaviorName(c.next) << " " << c.stateEndedFlag;
        if (!c.kept) EXPECT_EQ(block().despawn.destination.y, 0.0f);
    }
    EXPECT_EQ(flee.fleeCount, 4);
}

TEST_F(MoveBehaviorTest, APanicDiveWhoseThreatIsGoneIsNoCandidate) {
    EnemyBehavior_PanicDive dive;
    Instance* threat = INSTANCE_Alloc();
    EnemyPanicRecord& panic = block().panic;
    panic.kind = EnemyPanicRecord::kDive;
    // The dive is due slightly in the future, so the first priority is -1; adding 2.0 passes that
    // time and makes it a candidate.
    panic.time = g_enemyTime.Plus(1u);
    panic.threat.Set(threat);
    EXPECT_EQ(dive.GetPriority(self()), -1) << "not due yet";
    g_enemyTime.Add(2.0f);
    EXPECT_EQ(dive.GetPriority(self()), -2);
    EXPECT_TRUE(dive.CanEnter(self()));
    // The panic record still names the threat, but the instance has gone back to the pool, so the
    // reference no longer resolves. Entering clears the record, which keeps an outdated dive from
    // being offered again.
    INSTANCE_ReturnToPool(threat);
    EXPECT_EQ(dive.GetPriority(self()), -1);
    dive.Enter(self());
    EXPECT_EQ(panic.kind, EnemyPanicRecord::kNone);
    EXPECT_EQ(panic.time, GameTime{});
}

}  // namespace
