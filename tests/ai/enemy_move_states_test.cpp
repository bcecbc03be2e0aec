// The locomotion states on a test enemy: MoveIdle's success, final facing
// and priorities, MoveHalt, MoveToPosition's time limit, its end through the
// route's last point and its callouts, and MoveTurn's hand-over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/enemy_body_fixture.h"
#include "ai/enemy_components.h"
#include "ai/route_points.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/enemy_route_follow.h"
#include "ai/state/enemy_move_goals.h"
#include "ai/state/enemy_route_requests.h"
#include "ai/state/enemy_state_move_idle.h"
#include "anim/animation_data.h"
#include "core/memory/allocator.h"
#include "instance/record/family_data.h"
#include "instance/record/instance_pool.h"

namespace {

using namespace enemy_body;
using qel::Vector3;

constexpr float kPi = 3.14159265358979f;

// A movement definition with its animation set, in the arena.
class MoveDefinition {
public:
    // The memory must come from the default allocator because the definition refers to its
    // animation record by a 32-bit arena offset, not by a pointer. An object on the stack would
    // have no such offset.
    MoveDefinition() {
        m_bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kSize, qel::kMemTagMisc));
        std::memset(m_bytes, 0, kSize);
        MoveAnimSet& set = Set();
        // Assigning a default-constructed set on top of the zeroed bytes gives members their
        // proper defaults, so animations not named here are whatever the type defines as empty.
        // Tests then change single members through Set().
        set = MoveAnimSet{};
        set.start = kOnce;
        set.loop = kLoop;
        set.stop = kNone;
        set.halt = kNone;
        set.stand = kLoop;
        set.animatedTurns = Turns(false, false, false);
        set.turns = Turns(true, true, true);
        // The reference points just past the definition, at four bytes that precede the animation
        // set. Set() skips those four bytes, so this offset, Set() and kSize have to change
        // together.
        Def().animRecord = qel::Ref32<const uint8_t>::FromOffset(qel::ArenaOffsetOf(m_bytes + sizeof(EnemyMoveDef)));
        Def().turnRate = 10.0f;
        Def().turnThreshold = 20.0f;
        Def().turnStartAngle = 30.0f;
        Def().arrivalDistance = 20;
        Def().stepDistance = 100.0f;
        Def().linkTriggerHorizontal = 50.0f;
        Def().linkTriggerVertical = 50.0f;
    }
    ~MoveDefinition() { qel::GetDefaultAllocator()->Free(m_bytes); }
    EnemyMoveDef& Def() { return *reinterpret_cast<EnemyMoveDef*>(m_bytes); }
    MoveAnimSet& Set() { return *reinterpret_cast<MoveAnimSet*>(m_bytes + sizeof(EnemyMoveDef) + 4); }
    const void* Bytes() const { return m_bytes; }

private:
    static constexpr size_t kSize = sizeof(EnemyMoveDef) + 4 + sizeof(MoveAnimSet);
    uint8_t* m_bytes;
};

class MoveStates : public BodyTest {
protected:
    // The common request: this test's definition and a goal 1000 ahead along the facing. The
    // payload holds the address of the definition, so later edits through Def() or Set() are seen
    // by the states that read it.
    EnemyMoveSwitchData Payload() {
        EnemyMoveSwitchData payload;
        payload.moveDef = def.Bytes();
        payload.goalPoint = Vector3(0.0f, -1000.0f, 0.0f);
        return payload;
    }
    // A straight route from the enemy along -y (its facing).
    void StraightRoute(float length) {
        RoutePointBuffer route;
        route.count = 2;
        route.points[0] = enemy.instance->position;
        route.points[1] = Vector3(enemy.instance->position.x, enemy.instance->position.y - length, 0.0f);
        route.normals[0] = route.normals[1] = qel::kWorldUp;
        // The 20.0 passed with the route equals the definition's arrivalDistance. Any earlier
        // route of the enemy is replaced.
        block().routing.SetRoute(route, 20.0f);
    }
    const char* Current() const { return enemy.block->stateMachine.current[0] ? enemy.block->stateMachine.current[0]->name : ""; }
    // A slot is empty when its priority is -1, even if the state pointer still holds an old value,
    // so both are checked. An empty string stands for nothing pending.
    const char* Pending() const {
        const EnemyStateMachine& m = enemy.block->stateMachine;
        return m.pendingPriority[0] != -1 && m.pending[0] != nullptr ? m.pending[0]->name : "";
    }
    // The cast is unchecked. Call it only while one of the movement states is current on layer 0,
    // that is, after a MoveIdle request with a payload has been applied.
    EnemyMoveData& Data() { return *static_cast<EnemyMoveData*>(Machine().GetData(0)); }

    MoveDefinition def;
};

TEST_F(MoveStates, MoveIdle_WithoutRouteOrFacingSucceedsAtOnce) {
    ASSERT_TRUE(RequestWith("MoveIdle", Payload()));
    Frame();
    EXPECT_STREQ(Current(), "MoveIdle");
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Played(), kLoop) << "the stand animation";
}

TEST_F(MoveStates, MoveIdle_FinalFacingWithinToleranceSucceedsElseTurns) {
    struct Case {
        float degrees;
        bool ends;
        const char* pending;
    };
    // The tolerance of 0.3 radians is about 17.2 degrees, so a facing 10 degrees off is good
    // enough and one 40 degrees off asks for a turn.
    const Case cases[] = {{10.0f, true, ""}, {40.0f, false, "MoveTurn"}};
    for (const Case& c : cases) {
        EnemyMoveSwitchData payload = Payload();
        qel::Vector3RotateAboutZ(payload.finalFacing, qel::kWorldForward, c.degrees * kPi / 180.0f);
        payload.facingTolerance = 0.3f;
        ASSERT_TRUE(RequestWith("MoveIdle", payload));
        Frame();
        EXPECT_EQ(Ended(), c.ends) << c.degrees;
        EXPECT_STREQ(Pending(), c.pending) << c.degrees;
        // The turn requested by a failing case is discarded by hand, both priority and pointer.
        // Otherwise it would still be waiting when a following case makes its own request.
        Machine().pendingPriority[0] = -1;
        Machine().pending[0] = nullptr;
    }
}

TEST_F(MoveStates, MoveIdle_IdleOutranksAHitOfTheSameFrame) {
    ASSERT_TRUE(RequestWith("MoveIdle", Payload()));
    Frame();
    // Both requests are accepted in the same frame; which one wins is settled only when the
    // pending state is applied.
    EXPECT_TRUE(Request("Hit"));
    EXPECT_TRUE(Request("Idle"));
    Apply();
    EXPECT_STREQ(Current(), "Idle");
}

TEST_F(MoveStates, MoveHalt_WithoutPayloadPlaysNothingAndStays) {
    StraightRoute(500.0f);
    ASSERT_TRUE(Request("MoveHalt"));
    // A second frame is run to show that the halt neither ends nor requests another state by
    // itself.
    Frame();
    Frame();
    EXPECT_STREQ(Current(), "MoveHalt");
    EXPECT_FALSE(Played().IsSet());
    EXPECT_EQ(block().routing.routeFlags & EnemyRouting::kRoutePresent, 0u) << "the route is dropped";
}

TEST_F(MoveStates, MoveToPosition_TimeLimitEndsAfterTimeAdvanced) {
    EnemyMoveSwitchData payload = Payload();
    // A limit of 0 puts the deadline at the present time. The state must therefore survive the
    // frame in which it starts and end only once the clock has moved past the deadline.
    payload.timeLimit = 0;
    // MoveToPosition is requested without a payload, so MoveIdle goes first: applying it stores
    // the goal, definition and limit in the shared move data, which the next state picks up. The
    // other MoveToPosition tests use the same order.
    ASSERT_TRUE(RequestWith("MoveIdle", payload));
    Apply();
    StraightRoute(1000.0f);
    ASSERT_TRUE(Request("MoveToPosition"));
    Frame();
    EXPECT_STREQ(Current(), "MoveToPosition");
    EXPECT_FALSE(Ended()) << "the deadline is now, not before it";
    Advance(1.0f);
    Frame();
    EXPECT_TRUE(Ended());
    EXPECT_STREQ(Pending(), "MoveIdle");
}

TEST_F(MoveStates, MoveToPosition_NeverStepsWithStepDistanceMinusTwo) {
    EnemyMoveSwitchData payload = Payload();
    payload.stepDistance = EnemyMoveSwitchData::kNeverStep;
    ASSERT_TRUE(RequestWith("MoveIdle", payload));
    Apply();
    StraightRoute(1000.0f);
    ASSERT_TRUE(Request("MoveToPosition"));
    Apply();
    // The flag is forced on so that being close enough is not what prevents the step. Only
    // kNeverStep is left to hold back StepToPosition.
    Data().flags |= EnemyMoveData::kFlagWithinStep;
    Frame();
    EXPECT_STREQ(Pending(), "") << "no StepToPosition";
    // At y -995 the enemy is 5 short of the route's last point at -1000, well inside the arrival
    // distance of 20, so the next frame ends the movement and drops the route.
    enemy.instance->position = Vector3(0.0f, -995.0f, 0.0f);
    Frame();
    EXPECT_STREQ(Pending(), "MoveIdle");
    EXPECT_TRUE(Ended());
    EXPECT_EQ(block().routing.routeFlags & EnemyRouting::kRoutePresent, 0u);
}

TEST_F(MoveStates, MoveToPosition_SetsTheTurnValueFromTheRouteDirection) {
    ASSERT_TRUE(RequestWith("MoveIdle", Payload()));
    Apply();
    StraightRoute(1000.0f);
    ASSERT_TRUE(Request("MoveToPosition"));
    Frame();
    EXPECT_NEAR(block().animDriver.processors[0].parameters[0], 0.0f, 1e-4f) << "straight ahead";
    // Turned 45 degrees off the route: half the blend, of the turn's sign.
    for (const float degrees : {45.0f, -45.0f}) {
        enemy.instance->rotation.z = degrees * kPi / 180.0f;
        Frame();
        // The absolute value is compared because this check concerns only the size of the blend;
        // which side is positive is left open.
        EXPECT_NEAR(std::fabs(block().animDriver.processors[0].parameters[0]), 0.5f, 0.05f) << degrees;
    }
    // The loop ended at -45 degrees, so this is the value for that side. The product with the +45
    // value is negative only if the two have opposite signs.
    const float atMinus45 = block().animDriver.processors[0].parameters[0];
    enemy.instance->rotation.z = 45.0f * kPi / 180.0f;
    Frame();
    EXPECT_LT(atMinus45 * block().animDriver.processors[0].parameters[0], 0.0f) << "the sides differ in sign";
}

TEST_F(MoveStates, MoveTurn_WithoutSetsWaitsForTheEndThenHandsOver) {
    ASSERT_TRUE(RequestWith("MoveIdle", Payload()));
    Apply();
    EnemyAnimTurnSwitchData turn;
    // The null arguments leave the turn without any animation sets, so nothing can be played. The
    // state then has no animation of its own and stays until message 21 reports an end.
    turn.Init(nullptr, nullptr, Vector3(1.0f, 0.0f, 0.0f), 0, 0, 0, nullptr);
    Played();
    ASSERT_TRUE(RequestWith("MoveTurn", turn));
    // Two frames without the message show that MoveTurn does not give up just because it has
    // nothing to play.
    Frame();
    Frame();
    EXPECT_STREQ(Current(), "MoveTurn");
    EXPECT_FALSE(Played().IsSet());
    Ended();
    // No route and no facing: the end of the turn is a success.
    EXPECT_TRUE(Message(21));
    EXPECT_TRUE(Ended());

    // A route behind the enemy still needs a turn (answer 4): MoveToPosition goes on.
    RoutePointBuffer route;
    route.count = 2;
    route.points[0] = enemy.instance->position;
    // The route leads along +y while the enemy faces -y, half a turn away. The end of this turn is
    // therefore not a success but passes control to the state that follows the route.
    route.points[1] = Vector3(0.0f, 1000.0f, 0.0f);
    block().routing.SetRoute(route, 20.0f);
    EXPECT_TRUE(Message(21));
    EXPECT_STREQ(Pending(), "MoveToPosition");
}

// A turn whose set's blend flag is 0 drops the body's blend parameter to
// 0.0 while it plays; any other flag leaves it; the end of the turn puts it
// back to 1.0.
TEST_F(MoveStates, MoveTurn_TheSetsBlendFlagDropsTheBlendParameterUntilTheTurnEnds) {
    const struct {
        uint8_t flag;
        float during;
    } cases[] = {{0, 0.0f}, {1, 1.0f}};
    for (const auto& c : cases) {
        ASSERT_TRUE(RequestWith("MoveIdle", Payload()));
        Apply();
        // The flag is written before the turn is requested because the switch data points into
        // this same set, and the blend parameter is already checked right after the state is
        // entered.
        def.Set().turnsBlend = c.flag;
        EnemyAnimTurnSwitchData turn;
        turn.Init(nullptr, &def.Set().turns, Vector3(1.0f, 0.0f, 0.0f), 0, 0, 0, nullptr);
        ASSERT_TRUE(RequestWith("MoveTurn", turn));
        Apply();
        ASSERT_STREQ(Current(), "MoveTurn");
        EXPECT_EQ(enemy.instance->anim->blendParameter, c.during) << int(c.flag);
        // Leaving MoveTurn for MoveIdle is what ends the turn here. For flag 1 the parameter was
        // 1.0 throughout, so this check also shows that the exit does not disturb it.
        ASSERT_TRUE(RequestWith("MoveIdle", Payload()));
        Apply();
        EXPECT_EQ(enemy.instance->anim->blendParameter, 1.0f) << int(c.flag);
    }
}

// The stop animation (100 forward) starts within arrival + 100 of the goal:
// an enemy on its own surface measures the 3D distance, so a goal 80 above
// the route's end is out of reach for it and within reach across for the
// others.
TEST_F(MoveStates, MoveToPosition_ASurfaceWalkerMeasuresTheStopDistanceIn3D) {
    // Static storage keeps the animation alive for the whole test and zeroes its remaining fields.
    // The root moves by -100 in y, which is forward for an enemy facing -y.
    static AnimationData stop{};
    stop.rootTranslation[1] = -100.0f;
    stop.keyCount = 10;
    stop.frameTime = 100;
    const EntryOneClip clip(&stop);
    ENEMY_InstallChainPayloadFlag();
    def.Set().stop = kOnce;
    // The component is reached through a const accessor, and the test writes to it directly. The
    // field is set back to 0 at the end so that the change does not outlast the test.
    auto* movement = const_cast<EnemyMovementComponent*>(GetMovementComponent(enemy.instance));
    ASSERT_NE(movement, nullptr);
    const struct {
        uint8_t aligned;
        bool stops;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        movement->surfaceAligned = c.aligned;
        EXPECT_EQ(INSTANCE_ChainPayloadFlag(enemy.instance), c.aligned);
        EnemyMoveSwitchData payload = Payload();
        // From the origin the goal is 100 away across and sqrt(100² + 80²), about 128, in 3D. The
        // stop may begin within 20 + 100 = 120, so the flat measure of 100 is in reach and the 3D
        // measure of 128 is not.
        payload.goalPoint = Vector3(0.0f, -100.0f, 80.0f);
        ASSERT_TRUE(RequestWith("MoveIdle", payload));
        Apply();
        StraightRoute(100.0f);
        ASSERT_TRUE(Request("MoveToPosition"));
        Apply();
        // Reads off the animation that entering the state played, so that the comparison after the
        // frame sees only what the update started.
        Played();
        Frame();
        EXPECT_EQ(Played() == kOnce, c.stops) << int(c.aligned);
    }
    movement->surfaceAligned = 0;
}

// ---- steps ----

class StepStates : public MoveStates {
protected:
    void SetUp() override {
        // Only sectors 1 and 5 have an animation, and they differ, so the animation played tells
        // which sector was chosen. The other six are empty on purpose, for the test of a sector
        // with nothing to play.
        def.Set().step1 = kOnce;
        def.Set().step5 = kLoop;
        def.Set().step3 = def.Set().step2 = def.Set().step4 = kNone;
        def.Set().step6 = def.Set().step7 = def.Set().step8 = kNone;
        track = INSTANCE_Alloc();
        ASSERT_NE(track, nullptr);
    }
    // The track instance is taken from the pool in SetUp and is this fixture's to return. It may
    // be null if the allocation there failed.
    void TearDown() override { INSTANCE_ReturnToPool(track); }
    // StepToPosition on a route ahead (-y) or behind, facing the track.
    void EnterSteps(const Vector3& trackAt, float routeY) {
        track->position = trackAt;
        EnemyMoveSwitchData payload = Payload();
        // The track is what the enemy keeps facing while it steps, so the sector depends on the
        // route's direction relative to the track and not on the route alone.
        payload.trackInstance.Set(track);
        ASSERT_TRUE(RequestWith("MoveIdle", payload));
        Apply();
        RoutePointBuffer route;
        route.count = 2;
        route.points[0] = enemy.instance->position;
        route.points[1] = Vector3(0.0f, routeY, 0.0f);
        route.normals[0] = route.normals[1] = qel::kWorldUp;
        block().routing.SetRoute(route, 20.0f);
        // The cursor is set to the second point, the end of the route, since the first is the
        // enemy's own position and gives no direction to step in.
        block().routing.cursor.target = 1;
        Played();
        ASSERT_TRUE(Request("StepToPosition"));
        Apply();
    }
    Instance* track = nullptr;
};

TEST_F(StepStates, Enter_SectorFromTrackAndRoute) {
    struct Case {
        float routeY;
        int32_t sector;
        AnimRef played;
    };
    // The track is ahead at -y in both cases. A route ahead as well is a forward step, sector 1; a
    // route behind is a backward step, sector 5.
    const Case cases[] = {{-1000.0f, 1, kOnce}, {1000.0f, 5, kLoop}};
    for (const Case& c : cases) {
        EnterSteps(Vector3(0.0f, -1000.0f, 0.0f), c.routeY);
        EXPECT_EQ(Data().stepSector, c.sector) << c.routeY;
        EXPECT_EQ(block().locomotion.stepSector, c.sector);
        EXPECT_EQ(Played(), c.played);
    }
}

TEST_F(StepStates, Enter_EmptySectorAnimationPlaysNothing) {
    // The route to the enemy's right seen from a track ahead: sector 3, empty.
    EnterSteps(Vector3(0.0f, -1000.0f, 0.0f), 0.0f);
    // Only the direction of the route is changed, after the setup has run. MoveIdle is then
    // applied again so that StepToPosition is entered anew and chooses its sector from the changed
    // route.
    block().routing.route.points[1] = Vector3(-1000.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Request("MoveIdle"));
    Apply();
    Played();
    ASSERT_TRUE(Request("StepToPosition"));
    Apply();
    // The two records differ here: locomotion keeps the sector that was computed, while the
    // state's own data holds 0 because that sector has no animation. Code that reads one must not
    // assume it equals the other.
    EXPECT_EQ(block().locomotion.stepSector, ENEMY_StepSector(enemy.instance, qel::kWorldForward,
                                                             Vector3(-1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(Data().stepSector, 0);
    EXPECT_FALSE(Played().IsSet());
}

TEST_F(StepStates, Update_SectorIsChosenAgainAtMostEveryFiveUnits) {
    EnterSteps(Vector3(0.0f, -1000.0f, 0.0f), -1000.0f);
    ASSERT_EQ(Data().stepSector, 1);
    // Still near the goal, the route turns behind the enemy: the sector
    // holds until five units have passed.
    Data().flags |= EnemyMoveData::kFlagWithinStep;
    // Turning the route from 1000 ahead to 1000 behind would change the sector from 1 to 5 at once
    // if it were computed every frame. After 2.0 it is still 1; after 2.0 + 4.0 = 6.0 the five
    // units are over and it becomes 5.
    block().routing.route.points[1] = Vector3(0.0f, 1000.0f, 0.0f);
    Advance(2.0f);
    Frame();
    EXPECT_EQ(Data().stepSector, 1);
    Advance(4.0f);
    Frame();
    EXPECT_EQ(Data().stepSector, 5);
}

// ---- callouts ----

TEST_F(MoveStates, MoveCallout_ByTheTargetsPlaceAndTheGoalsDirection) {
    Instance* target = INSTANCE_Alloc();
    ASSERT_NE(target, nullptr);
    block().targeting.current.SetInstance(target, 1.0f);
    struct Case {
        Vector3 target;
        Vector3 goal;
        int32_t kind;
        const char* cue;
    };
    // A goal of NaN components means there is no goal position, and the callout must then give no
    // cue.
    const float nan = std::nanf("");
    // The enemy faces -y. Kind 2 with the goal towards the target gives "advance"; kind 1 with the
    // goal at a right angle to it gives "flank", while one 45 degrees off gives nothing. The last
    // row repeats the first with kind 0, which never earns a cue here.
    const Case cases[] = {
        {Vector3(150.0f, 0.0f, 0.0f), Vector3(0.0f, -1000.0f, 0.0f), 1, "foolhardy"},
        {Vector3(0.0f, -1000.0f, 0.0f), Vector3(0.0f, -800.0f, 0.0f), 2, "advance"},
        {Vector3(0.0f, -1000.0f, 0.0f), Vector3(1000.0f, 0.0f, 0.0f), 1, "flank"},
        {Vector3(0.0f, -1000.0f, 0.0f), Vector3(1000.0f, -1000.0f, 0.0f), 1, nullptr},
        {Vector3(0.0f, -1000.0f, 0.0f), Vector3(nan, nan, nan), 1, nullptr},
        {Vector3(150.0f, 0.0f, 0.0f), Vector3(0.0f, -1000.0f, 0.0f), 0, nullptr},
    };
    for (const Case& c : cases) {
        target->position = c.target;
        const char* cue = ENEMY_MoveCallout(enemy.instance, c.goal, c.kind);
        // Null results are turned into empty strings so that a mismatch prints readable text and
        // "no cue" can be compared like any other answer.
        EXPECT_STREQ(cue != nullptr ? cue : "", c.cue != nullptr ? c.cue : "") << c.target.x << " " << c.goal.x;
    }
    block().targeting.current.Reset();
    INSTANCE_ReturnToPool(target);
}

}  // namespace

namespace {

// ---- route requests and goal tests ----

TEST_F(MoveStates, EnsureRoute_WaitsTakesAndFailsWithoutGround) {
    ASSERT_TRUE(RequestWith("MoveIdle", Payload()));
    Apply();
    PathProbe& probe = block().routeRequest;
    probe.state = PathProbe::kPending;
    EXPECT_TRUE(ENEMY_EnsureRoute(enemy.instance, Data(), 0)) << "a pending probe waits";
    EXPECT_EQ(probe.state, PathProbe::kPending);

    probe.state = PathProbe::kDone;
    probe.start = Vector3(1.0f, 2.0f, 0.0f);
    // The probe's goal at -700 differs from the payload's -1000, so the check below shows that the
    // finished probe's points replace those in the move data. The probe then returns to idle, so
    // one answer is taken once.
    probe.goal = Vector3(0.0f, -700.0f, 0.0f);
    EXPECT_TRUE(ENEMY_EnsureRoute(enemy.instance, Data(), 0));
    EXPECT_EQ(probe.state, PathProbe::kIdle);
    EXPECT_FLOAT_EQ(Data().request.goalPoint.y, -700.0f);
    EXPECT_FLOAT_EQ(Data().request.startPoint.x, 1.0f);

    // Asked for a route with no ground under the goal: the enemy halts and
    // the state fails.
    Ended();
    // The failure is reported in three ways that must agree: the call returns false, a halt is
    // pending and the state has ended.
    EXPECT_FALSE(ENEMY_RequestRoute(enemy.instance, Data(), 0));
    EXPECT_STREQ(Pending(), "MoveHalt");
    EXPECT_TRUE(Ended());
}

TEST_F(MoveStates, NearMoveGoal_ByStepDistanceAndHeight) {
    Instance* goal = INSTANCE_Alloc();
    ASSERT_NE(goal, nullptr);
    struct Case {
        float stepDistance;
        bool withDefinition;
        float stepHeight;
        Vector3 goalAt;
        bool withGoal;
        uint32_t extraFlags;
        bool near;
    };
    // A payload distance of -1 leaves the choice to the definition, whose step distance is 100; -2
    // refuses even a goal 10 away. The goal 50 across and 900 up still counts as near without a
    // height limit, so the step distance is measured across and height is tested separately.
    const Case cases[] = {
        {-2.0f, true, 100.0f, Vector3(0.0f, -10.0f, 0.0f), true, 0x40, false},   // never steps
        {-1.0f, false, 0.0f, Vector3(0.0f, -1900.0f, 0.0f), true, 0, true},      // 2000 without a definition
        {-1.0f, false, 0.0f, Vector3(0.0f, -2100.0f, 0.0f), true, 0, false},
        {-1.0f, true, 100.0f, Vector3(0.0f, -10.0f, 0.0f), false, 0, false},     // a bare goal position
        {-1.0f, true, 100.0f, Vector3(0.0f, -10.0f, 0.0f), false, 0x40, true},
        {-1.0f, true, -1.0f, Vector3(0.0f, -50.0f, 900.0f), true, 0, true},      // no height limit
        {-1.0f, true, 100.0f, Vector3(0.0f, -50.0f, 900.0f), true, 0, false},
    };
    for (const Case& c : cases) {
        goal->position = c.goalAt;
        EnemyMoveSwitchData payload = Payload();
        payload.moveDef = c.withDefinition ? def.Bytes() : nullptr;
        payload.stepDistance = c.stepDistance;
        // The definition is shared by the rows, so the height is written for each of them;
        // otherwise a row would inherit the limit of the one before it.
        def.Def().stepHeight = c.stepHeight;
        if (c.withGoal) payload.goalInstance.Set(goal);
        EnemyMoveData data{};
        EnemyMoveData::SetFromSwitchData(data, enemy.instance, payload);
        // The extra flags are added after the data has been filled from the payload, so that they
        // come on top of the flags the payload itself produces. Flag 0x40 is what lets a bare goal
        // position count as near.
        data.flags |= c.extraFlags;
        EXPECT_EQ(ENEMY_IsNearMoveGoal(data, enemy.instance), c.near) << c.goalAt.y << " " << c.goalAt.z;
    }
    INSTANCE_ReturnToPool(goal);
}

}  // namespace
