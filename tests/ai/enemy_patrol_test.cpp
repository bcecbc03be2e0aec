// The patrol behaviours and the head's look-at on a small enemy with a patrol
// tuning and a three-point path, driven directly.
#include <gtest/gtest.h>

#include "ai/behavior/enemy_behavior_forced_patrol.h"
#include "ai/behavior/enemy_behavior_patrol.h"
#include "ai/behavior/enemy_behavior_patrol_anim.h"
#include "ai/behavior/enemy_behavior_patrol_move.h"
#include "ai/behavior/enemy_look_at.h"
#include "ai/behavior/enemy_patrol_helpers.h"
#include "ai/enemy_body_fixture.h"

namespace {

using namespace enemy_body;

// The delay has three meanings that the fixtures below try out: 0 lets Patrol resume at once, a
// positive value counts from the last sight of the target, and a negative one holds Patrol off for
// as long as the target is seen.
datagen::ObjectDefinitionSpec PatrolDefinition(float resumeDelay, bool animList) {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    datagen::EnemyComponentSetSpec& set = spec.enemyData->sets[0];
    set.patrol->tuning.resumeDelay = resumeDelay;
    // One entry is enough to make Patrol wait for an animation at each waypoint. Its 5 comes back
    // as the valueA of PatrolAnim.
    if (animList) set.patrol->animList = {Entry(kOnce, 1, 5)};
    return spec;
}

// No behaviour tree is built. The tests call the behaviours themselves, in the order a running
// tree would, against the enemy's real path, senses and flags.
class PatrolTest : public BodyTest {
protected:
    explicit PatrolTest(float resumeDelay = 0.0f, bool animList = false)
        : patrolObject(PatrolDefinition(resumeDelay, animList)) {
        block().selector.current = patrolObject.Set(0);
        patrol.SetTypeId(40);
        // Both children are linked to Patrol by hand because they share its progress: PatrolMove
        // must not start once Patrol has arrived, and PatrolAnim writes the waypoint it has played
        // for into it.
        move.lastChildOrParent = &patrol;
        anim.lastChildOrParent = &patrol;
        patrol.Init(enemy.instance);
        // Three waypoints 500 apart along x. An enemy at the origin therefore stands on waypoint 0
        // and is well away from the others.
        for (const float x : {0.0f, 500.0f, 1000.0f}) {
            PatrolWaypoint w;
            w.position = qel::Vector3(x, 0.0f, 0.0f);
            // -1 names no animation, so a test that wants one at a waypoint sets valuesB itself.
            w.valueB = -1;
            block().patrolPath.AddWaypoint(w);
        }
        // Selecting comes last, as the point must exist before it can be the current one.
        block().patrolPath.SelectPoint(0);
    }
    ~PatrolTest() override {
        block().targeting.current.Reset();
        // The enemy outlives the test in the pool: its claims must not reach the next one.
        ReleasePatrolPointClaims(enemy.instance);
    }
    // The current target a sense record the enemy saw `ago` units ago.
    void SeeTarget(float ago) {
        // The sighting is stamped with the present time and the clock is then moved on, which
        // makes it exactly `ago` units old. Flag 0x1 is what marks the target as seen; the time
        // alone does not.
        EnemySense& sense = block().senses.records[0];
        sense.flags = 0x1;
        sense.lastSeenTime = g_enemyTime;
        Advance(ago);
        block().targeting.current.type = EnemyTarget::kSensed;
        block().targeting.current.sense.Set(&sense);
    }
    uint32_t PatrolMoveFlag() const { return enemy.block->flags.words[0] & kEnemyFlagPatrolMove; }
    EnemyTestObject patrolObject;
    EnemyBehavior_Patrol patrol;
    EnemyBehavior_PatrolMove move;
    EnemyBehavior_PatrolAnim anim;
    EnemyBehavior_ForcedPatrol forced;
};

// A waypoint kind of 0 or -1 falls back on the path's kind, and a positive one wins over it. The
// kind so found sets the flag when below 4, and forces the patrol when it is 1, 2 or 3. So path 4
// with point 2 is forced, and path 3 with point -1 as well. Priority -2 asks to run and -1 stays
// out.
TEST_F(PatrolTest, WaypointKindDecidesForcedPatrolAndThePatrolMoveFlag) {
    struct Case {
        int8_t pathKind;
        int8_t pointKind;
        int32_t forcedPriority;
        bool flag;
    } cases[] = {
        {-1, 0, -1, true},   // the path's default kind, below 4
        {4, 0, -1, false},   // plain by the path
        {4, 2, -2, true},    // the waypoint's own kind wins
        {1, 0, -2, true},   {3, -1, -2, true}, {6, 0, -1, false},
    };
    for (const Case& c : cases) {
        block().patrolPath.moveKind = c.pathKind;
        block().patrolPath.waypointMoveKinds[0] = c.pointKind;
        EXPECT_EQ(forced.GetPriority(enemy.instance), c.forcedPriority) << int(c.pathKind) << " " << int(c.pointKind);
        move.Activate(enemy.instance, &move, true);
        EXPECT_EQ(PatrolMoveFlag() != 0, c.flag) << int(c.pathKind) << " " << int(c.pointKind);
        // The exit has to take the flag back, or the next case would read the one set here.
        move.Exit(enemy.instance, &move, false, false, nullptr, true);
        EXPECT_EQ(PatrolMoveFlag(), 0u);
    }
    // -1 selects no waypoint, so there is no kind to look at even though the path still has one.
    block().patrolPath.SelectPoint(-1);
    EXPECT_EQ(forced.GetPriority(enemy.instance), -1) << "no current waypoint";
}

// Four run intervals of 2 are 8 units. At 7.5 the forced patrol still holds, at 8.5 it lets go.
TEST_F(PatrolTest, ForcedPatrolLetsGoFourIntervalsAfterPatrolRan) {
    block().patrolPath.moveKind = 2;
    block().behaviorProcess.runInterval = 2.0f;
    // The result is not needed. The call is made because it notes the time at which Patrol last
    // ran, from which the forced patrol counts.
    patrol.GetActivePriority(enemy.instance);
    Advance(7.5f);
    EXPECT_EQ(forced.GetActivePriority(enemy.instance), -2);
    Advance(1.0f);
    EXPECT_EQ(forced.GetActivePriority(enemy.instance), -1);
}

TEST_F(PatrolTest, ADelayOfZeroLetsPatrolResumeAtOnce) {
    EXPECT_EQ(patrol.GetPriority(enemy.instance), -2) << "no target";
    SeeTarget(0.0f);
    EXPECT_EQ(patrol.GetPriority(enemy.instance), -2);
    // The off flag outranks the delay: the same state that gave -2 a line ago now gives -1.
    block().flags.words[0] |= kEnemyFlagPatrolOff;
    EXPECT_EQ(patrol.GetPriority(enemy.instance), -1);
}

class NegativeDelayTest : public PatrolTest {
protected:
    NegativeDelayTest() : PatrolTest(-1.0f) {}
};

// The sighting is 1000 units old and still blocks, so with a negative delay no waiting helps. Two
// things open the way: a forced waypoint kind, or the loss of the seen flag.
TEST_F(NegativeDelayTest, APatrolWithANegativeDelayStaysOutWhileTheTargetIsSeen) {
    SeeTarget(1000.0f);
    EXPECT_EQ(patrol.GetPriority(enemy.instance), -1);
    block().patrolPath.moveKind = 3;
    EXPECT_EQ(patrol.GetPriority(enemy.instance), -2) << "forced waypoints ignore the delay";
    // The kind goes back to the default first, so that the last result comes from the cleared flag
    // and not from a forced waypoint.
    block().patrolPath.moveKind = -1;
    block().senses.records[0].flags = 0;
    EXPECT_EQ(patrol.GetPriority(enemy.instance), -2) << "no longer seen";
}

class DelayTest : public PatrolTest {
protected:
    DelayTest() : PatrolTest(10.0f) {}
};

// With a delay of 10, a sighting 9 units old still blocks and one of 10 no longer does; the bound
// itself counts as over.
TEST_F(DelayTest, ASeenTargetKeepsPatrolAwayForTheResumeDelay) {
    SeeTarget(9.0f);
    EXPECT_EQ(patrol.GetPriority(enemy.instance), -1);
    Advance(1.0f);
    EXPECT_EQ(patrol.GetPriority(enemy.instance), -2);
}

TEST_F(PatrolTest, WithoutAnAnimationListPatrolAdvancesOnArrival) {
    // The waypoint names an animation PatrolAnim could play; the patrol does
    // not wait for it.
    block().patrolPath.valuesB[0] = 0;
    // Arriving and advancing take two updates. The first just notes the waypoint reached, the
    // second selects the next one.
    patrol.Update(enemy.instance);
    EXPECT_EQ(patrol.arrivedPoint, 0) << "the enemy stands on waypoint 0";
    EXPECT_TRUE(anim.CanEnter(enemy.instance));
    EXPECT_FALSE(move.CanEnter(enemy.instance)) << "arrived: no move";
    patrol.Update(enemy.instance);
    EXPECT_EQ(block().patrolPath.CurrentPoint(), 1);
    // arrivedPoint lags behind the current point on purpose: while the two differ, Patrol is on
    // its way and the move may start.
    EXPECT_EQ(patrol.arrivedPoint, 0) << "waypoint 1 is 500 away";
}

class AnimListTest : public PatrolTest {
protected:
    AnimListTest() : PatrolTest(0.0f, true) {}
};

// Same two updates as in the test without a list, but here the waypoint stays, since an animation
// is still owed for it.
TEST_F(AnimListTest, WithAnAnimationListPatrolWaitsUntilTheAnimationCommitted) {
    patrol.Update(enemy.instance);
    patrol.Update(enemy.instance);
    EXPECT_EQ(block().patrolPath.CurrentPoint(), 0) << "no animation played yet";
    ASSERT_TRUE(anim.CanEnter(enemy.instance));
    // -1 shows that the choice came from the list and not from an animation id at the waypoint.
    EXPECT_EQ(anim.animId, -1);
    ASSERT_NE(anim.anim, nullptr);
    EXPECT_EQ(anim.valueA, 5) << "the entry's duration";
    // Activating commits the animation and writes the waypoint into animatedPoint. The next Patrol
    // update finds it equal to the arrived point and goes on.
    anim.Activate(enemy.instance, &anim, true);
    EXPECT_EQ(patrol.animatedPoint, 0);
    EXPECT_FALSE(anim.CanEnter(enemy.instance)) << "played once per arrival";
    patrol.Update(enemy.instance);
    EXPECT_EQ(block().patrolPath.CurrentPoint(), 1);
}

// The move ends by its own test (0.9 of the stop distance) before any
// evaluation saw the enemy inside the stop distance: the state's end notes
// the arrival and keeps Patrol the active leaf, so the next Update goes on
// from there (with an animation list PatrolAnim plays first, its commit
// keeping the arrival).
struct EndedMoveCase {
    // True also builds the definition with an animation list, so PatrolAnim has to play before the
    // path goes on.
    bool animList;
    int32_t afterUpdate;   // the current waypoint after Patrol's next Update
};

// The parameter is already set when the fixture is constructed, so GetParam may be used in the
// base initializer.
class EndedMoveTest : public PatrolTest, public ::testing::WithParamInterface<EndedMoveCase> {
protected:
    EndedMoveTest() : PatrolTest(0.0f, GetParam().animList) {
        // Patrol, its move and its animation make three nodes. The context is filled in by hand as
        // if the move were the running, committed leaf.
        Context().nodeCount = 3;
        Context().activeLeaf = Context().committedLeaf = &move;
        // 30 units from waypoint 0, close enough to count as arrived although Patrol has not been
        // updated since.
        enemy.instance->position = qel::Vector3(30.0f, 0.0f, 0.0f);
    }
};

TEST_P(EndedMoveTest, AMoveThatEndsAtTheWaypointLeavesPatrolOnIt) {
    Context().NotifyStateEnded(enemy.instance, true);
    EXPECT_EQ(Context().activeLeaf, &patrol) << "Patrol stays";
    EXPECT_EQ(Context().committedLeaf, nullptr);
    EXPECT_EQ(patrol.arrivedPoint, 0);
    if (GetParam().animList) {
        ASSERT_TRUE(anim.CanEnter(enemy.instance));
        // Patrol is still the active leaf and so stays on the chain. Had it been left, entering it
        // afresh would reset the arrival just noted.
        Context().EnterChain(enemy.instance, &anim);
        EXPECT_EQ(patrol.animatedPoint, 0) << "not reset: Patrol was on the chain";
        EXPECT_EQ(patrol.arrivedPoint, 0);
    }
    patrol.Update(enemy.instance);
    EXPECT_EQ(block().patrolPath.CurrentPoint(), GetParam().afterUpdate);
    // Ended away from the waypoint (the move had no route): Patrol is left.
    block().patrolPath.SelectPoint(2);
    // Puts the move back as the running leaf for the second ending. The enemy is at x = 30 and
    // waypoint 2 at 1000, so 970 units are missing and no arrival can be noted.
    Context().activeLeaf = Context().committedLeaf = &move;
    Context().flags = 0;
    Context().NotifyStateEnded(enemy.instance, true);
    EXPECT_EQ(Context().activeLeaf, nullptr);
}

// Both cases go on to waypoint 1. The one with the list gets there because the test commits the
// animation before the update.
INSTANTIATE_TEST_SUITE_P(Patrol, EndedMoveTest, ::testing::Values(EndedMoveCase{false, 1}, EndedMoveCase{true, 1}));

// The enemy is put straight onto each waypoint. The point is recorded after the advance, so the
// list begins with 1, and six steps over three waypoints make two laps.
TEST_F(PatrolTest, ACyclicPathComesRoundOncePerLap) {
    std::vector<int32_t> visited;
    for (int32_t step = 0; step < 6; ++step) {
        enemy.instance->position = block().patrolPath.Point(block().patrolPath.CurrentPoint());
        patrol.Update(enemy.instance);   // arrives
        patrol.Update(enemy.instance);   // advances
        visited.push_back(block().patrolPath.CurrentPoint());
    }
    EXPECT_EQ(visited, (std::vector<int32_t>{1, 2, 0, 1, 2, 0}));
}

TEST_F(PatrolTest, MessagesThatRepointThePathReleaseTheChain) {
    for (const int32_t id : {202, 224}) {
        // Cleared for each message, so that the 1 below comes from this one.
        Context().stateRequestedWithoutBehavior = 0;
        EXPECT_TRUE(patrol.HandleMessage(enemy.instance, nullptr, id, 0)) << id;
        EXPECT_EQ(Context().stateRequestedWithoutBehavior, 1) << id;
    }
    EXPECT_FALSE(patrol.HandleMessage(enemy.instance, nullptr, 200, 0));
    // The two calls differ in the last argument alone: false keeps Patrol on the chain, true lets
    // it go.
    EXPECT_FALSE(patrol.Exit(enemy.instance, &move, false, false, nullptr, false)) << "kept: the walk stops here";
    EXPECT_TRUE(patrol.Exit(enemy.instance, &move, false, false, nullptr, true));
}

// Entering fails on the first try because the route is not known yet. Goal and move definition are
// filled in all the same, and the pending request is what a later try can pick up.
TEST_F(PatrolTest, PatrolMoveProbesTheWayToTheNextWaypoint) {
    block().patrolPath.SelectPoint(2);
    EXPECT_FALSE(move.CanEnter(enemy.instance)) << "the probe starts";
    EXPECT_EQ(move.targetPoint.x, 1000.0f);
    EXPECT_EQ(move.moveDef, FindPatrolMoveDef(block().patrolPath, FindPatrolTuning(enemy.instance)));
    EXPECT_EQ(block().routeRequest.state, PathProbe::kPending);
}

TEST_F(PatrolTest, AWaypointAnimationGoesThroughHostAnimation) {
    block().patrolPath.valuesA[0] = 30;
    block().patrolPath.valuesB[0] = 1;
    block().patrolPath.valuesC[0] = 2;
    // The arrival has to be noted first, and CanEnter must run before Enter, since it is CanEnter
    // that picks the animation.
    patrol.Update(enemy.instance);
    ASSERT_TRUE(anim.CanEnter(enemy.instance));
    // The context names the animation as the running behaviour just for the span of Enter. It is
    // cleared again before the request is applied.
    Context().currentBehavior = &anim;
    anim.Enter(enemy.instance);
    Context().currentBehavior = nullptr;
    Apply();
    ASSERT_NE(Machine().current[0], nullptr);
    EXPECT_STREQ(Machine().current[0]->name, "HostAnimation");
}

// ---- look-at ----

TEST(LookAtBlend, StartingTwiceOrWhileFadingKeepsTheProgress) {
    EnemyLookAtBlend blend;
    int32_t mode = 0;
    // The rate is one over the duration: 10 units give 0.1 per unit.
    LookAtBlendStart(blend, 10.0f);
    EXPECT_FLOAT_EQ(blend.rate, 0.1f);
    // Set by hand, because nothing in this test moves the blend along.
    blend.progress = 0.4f;
    LookAtBlendStart(blend, 2.0f);
    EXPECT_FLOAT_EQ(blend.progress, 0.4f);
    EXPECT_FLOAT_EQ(blend.rate, 0.1f) << "a running blend is left alone";
    // A fade has a negative rate. 0.5 is raised to 1, so the rate is -1 and not -2.
    LookAtBlendStop(blend, mode, 0.5f);
    EXPECT_EQ(mode, 3);
    EXPECT_FLOAT_EQ(blend.rate, -1.0f) << "at least one unit";
    EXPECT_NE(blend.flags & EnemyLookAtBlend::kFading, 0u);
    // A start during the fade turns the blend round where it stands: progress stays 0.4, the rate
    // becomes 1 / 4 and the fading mark goes.
    LookAtBlendStart(blend, 4.0f);
    EXPECT_FLOAT_EQ(blend.progress, 0.4f);
    EXPECT_FLOAT_EQ(blend.rate, 0.25f);
    EXPECT_EQ(blend.flags & EnemyLookAtBlend::kFading, 0u);
    EnemyLookAtBlend idle;
    // The assignment sets mode back to 0 and passes the variable itself, so a change made by the
    // call would show up below.
    LookAtBlendStop(idle, mode = 0, 4.0f);
    EXPECT_EQ(idle.flags, 0u) << "stopping a blend that does not run does nothing";
    EXPECT_EQ(mode, 0);
}

TEST_F(PatrolTest, TheHeadLooksAtATargetWithinTheLimitsOnly) {
    Instance* target = INSTANCE_Alloc();
    block().targeting.current.type = EnemyTarget::kInstance;
    block().targeting.current.instance.Set(target);
    const EnemyLookLimits limits{0, 1000, 60, 30, 0};
    struct Case {
        qel::Vector3 at;
        bool looks;
    } cases[] = {
        {qel::Vector3(0.0f, -500.0f, 0.0f), true},     // ahead (the enemy faces -y)
        {qel::Vector3(0.0f, -1500.0f, 0.0f), false},   // beyond the range
        {qel::Vector3(500.0f, -100.0f, 0.0f), false},  // too far to the side
        {qel::Vector3(0.0f, -300.0f, 400.0f), false},  // too far up
        {qel::Vector3(0.0f, 500.0f, 0.0f), false},     // behind
    };
    for (const Case& c : cases) {
        // Blend and mode start clean, so that a mode of 1 must come from this position and not
        // from an earlier case that looked.
        block().senses.lookAtBlend = EnemyLookAtBlend{};
        block().lookAtMode = 0;
        target->position = c.at;
        UpdateLookAt(enemy.instance, &limits);
        EXPECT_EQ(block().lookAtMode == 1, c.looks) << c.at.x << " " << c.at.y << " " << c.at.z;
        if (c.looks) EXPECT_EQ(block().lookAtTarget.Get(), target);
    }
    INSTANCE_ReturnToPool(target);
}

}  // namespace
