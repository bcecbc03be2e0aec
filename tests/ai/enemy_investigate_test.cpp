// The investigate behaviours on a small enemy with an investigate tuning,
// its three children hung under it by hand, driven directly.
#include <gtest/gtest.h>

#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_investigate.h"
#include "ai/behavior/enemy_behavior_investigate_end.h"
#include "ai/behavior/enemy_behavior_investigate_move.h"
#include "ai/behavior/enemy_behavior_investigate_start.h"
#include "ai/behavior/enemy_behavior_registry.h"
#include "ai/behavior/enemy_behavior_tree.h"
#include "ai/enemy_body_fixture.h"
#include "ai/enemy_senses.h"
#include "ai/state/enemy_state_records.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"

namespace {

using namespace enemy_body;

// The investigate component has a hit filter of its own beside the enemy's regular one. It allows
// hit value 7 alone, so the hit filter test can tell which of the two was asked.
datagen::ObjectDefinitionSpec InvestigateDefinition(AnimRef start, AnimRef end) {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    datagen::EnemyComponentSetSpec& set = spec.enemyData->sets[0];
    set.investigate->tuning.startAnim = start;
    set.investigate->tuning.endAnim = end;
    set.investigate->animSet.turns = Turns(true, true, false);
    set.investigate->hitFilter = datagen::EnemyComponentSetSpec::HitFilter{true, {7}};
    // The enemy's regular filter refuses nothing.
    set.hitFilter = datagen::EnemyComponentSetSpec::HitFilter{false, {}};
    return spec;
}

// The behaviours are members linked into a tree by hand, so a test can call one method at a time
// and inspect the fields in between. No evaluation runs by itself: the tests set the active leaf
// and play the part of the tree.
class InvestigateTest : public BodyTest {
protected:
    explicit InvestigateTest(AnimRef start = kOnce, AnimRef end = kOnce)
        : investigateObject(InvestigateDefinition(start, end)) {
        block().selector.current = investigateObject.Set(0);
        root.firstChild = &investigate;
        investigate.lastChildOrParent = &root;
        investigate.firstChild = &startChild;
        // The order of the siblings is the order of the sequence, and childrenDone counts along
        // it: 1 means the start is over, 2 the walk as well.
        startChild.nextSibling = &move;
        move.nextSibling = &endChild;
        // In this list the last pointer of each child leads to the parent. That link is what puts
        // investigate on the active chain when one of its children is the active leaf.
        for (EnemyBehavior* child : {static_cast<EnemyBehavior*>(&startChild), static_cast<EnemyBehavior*>(&move),
                                     static_cast<EnemyBehavior*>(&endChild)})
            child->lastChildOrParent = &investigate;
        investigate.SetTypeId(20);
        endChild.SetTypeId(21);
        move.SetTypeId(22);
        startChild.SetTypeId(23);
        Context().root = &root;
        investigate.Init(enemy.instance);
        move.Init(enemy.instance);
    }
    ~InvestigateTest() override {
        // The tree nodes are members of this class and are destroyed before the base fixture's
        // context, so its pointers to them are cleared first.
        Context().root = nullptr;
        Context().activeLeaf = nullptr;
        block().targeting.current.Reset();
        block().targeting.noticed.Reset();
    }
    // Message 193 from `source` at `point`.
    bool Stimulus(Instance* source, const qel::Vector3& point) {
        // The event lives for this call alone, so the behaviour has to copy what it keeps. Tests
        // read the stored position after it has gone.
        InstanceEventData event;
        event.pointA = point;
        event.source = source;
        return investigate.HandleMessage(enemy.instance, source, kEnemyMessageSenseEvent,
                                         reinterpret_cast<uintptr_t>(&event));
    }
    int32_t Children() {
        EnemyBehavior* out[kBehaviorMaxChildren];
        const int32_t n = investigate.GetChildren(enemy.instance, out);
        // The array is filled only up to the returned count, so with no children there is no first
        // one to remember.
        firstOffered = n > 0 ? out[0] : nullptr;
        return n;
    }
    EnemyTestObject investigateObject;
    EnemyBehavior_Root root;
    EnemyBehavior_Investigate investigate;
    EnemyBehavior_InvestigateStart startChild;
    EnemyBehavior_InvestigateMove move;
    EnemyBehavior_InvestigateEnd endChild;
    EnemyBehavior* firstOffered = nullptr;
};

// Priority and entry are separate questions: -2 makes the behaviour a candidate even with nothing
// stored, and CanEnter then asks for a stimulus that is recent enough. With the flag set, the
// priority is already -1.
TEST_F(InvestigateTest, AStimulusIsStoredAndAgesOutAfterThirtySeconds) {
    EXPECT_EQ(investigate.GetPriority(enemy.instance), -2) << "the tuning alone makes it a candidate";
    EXPECT_FALSE(investigate.CanEnter(enemy.instance)) << "nothing stored";
    EXPECT_TRUE(investigate.HandleMessage(enemy.instance, nullptr, kEnemyMessageSenseEvent, 0))
        << "a message without its record is handled";
    EXPECT_FALSE(investigate.stimulus.IsSet()) << "and stores nothing";
    EXPECT_TRUE(Stimulus(nullptr, qel::Vector3(0.0f, 2000.0f, 0.0f)));
    ASSERT_TRUE(investigate.stimulus.IsSet());
    EXPECT_EQ(investigate.stimulus.area, -1);
    Advance(30.0f);
    EXPECT_TRUE(investigate.CanEnter(enemy.instance)) << "30.0 seconds old still enters";
    Advance(0.5f);
    EXPECT_FALSE(investigate.CanEnter(enemy.instance)) << "older does not";
    block().flags.words[0] |= 0x80;
    EXPECT_EQ(investigate.GetPriority(enemy.instance), -1) << "investigating switched off";
}

TEST_F(InvestigateTest, AStimulusIsNewOnlyBeyond1580Point25OrFromAnotherSource) {
    EnemyTestInstance other(investigateObject, false);
    struct Case {
        float distance;
        bool otherSource;
        // Both distances can be held exactly in a float, so 1580.25 tests the limit itself, which
        // still counts as the same stimulus, and 1580.5 the nearest step used beyond it.
        bool restarts;
    } cases[] = {{1580.25f, false, false}, {1580.5f, false, true}, {10.0f, true, true}, {0.0f, false, false}};
    for (const Case& c : cases) {
        investigate.Init(enemy.instance);
        Stimulus(nullptr, qel::Vector3(0.0f, 0.0f, 0.0f));
        // A stimulus can restart the sequence only while investigate is on the active chain, and
        // the walk as active leaf puts it there.
        Context().activeLeaf = &move;
        // Values other than zero act as markers: a restart sets both back to 0, and otherwise they
        // stay.
        investigate.childrenDone = 2;
        investigate.abandon = 1;
        Stimulus(c.otherSource ? other.instance : nullptr, qel::Vector3(c.distance, 0.0f, 0.0f));
        EXPECT_EQ(investigate.childrenDone == 0 && investigate.abandon == 0, c.restarts) << c.distance;
        EXPECT_EQ(investigate.stimulus.position.x, c.distance) << "stored in every case";
    }
    // Off the active chain a new stimulus is only stored.
    Context().activeLeaf = nullptr;
    investigate.childrenDone = 2;
    Stimulus(other.instance, qel::Vector3(5000.0f, 0.0f, 0.0f));
    EXPECT_EQ(investigate.childrenDone, 2);
}

// The second point lies 3000 units from the first, beyond the 1580.25 limit, so it counts as new
// and the end animation need not be finished.
TEST_F(InvestigateTest, ANewStimulusCutsTheEndAnimation) {
    Stimulus(nullptr, qel::Vector3(0.0f, 3000.0f, 0.0f));
    Context().activeLeaf = &endChild;
    Stimulus(nullptr, qel::Vector3(3000.0f, 3000.0f, 0.0f));
    EXPECT_TRUE(Released()) << "the main layer is let go";
}

// Each finished child raises childrenDone, and GetChildren offers those from that index on: 3,
// then 2, then 1. Exit returns false as long as a child remains; the last one returns true and
// also clears the stimulus and the count.
TEST_F(InvestigateTest, TheChildrenRunInOrderAndFinishedOnesAreNotOfferedAgain) {
    Stimulus(nullptr, qel::Vector3(0.0f, 3000.0f, 0.0f));
    investigate.Activate(enemy.instance, &startChild, true);
    EXPECT_EQ(Children(), 3);
    EXPECT_EQ(firstOffered, &startChild);
    EXPECT_FALSE(investigate.Exit(enemy.instance, &startChild, true, true, nullptr, false)) << "stays the leaf";
    EXPECT_EQ(Children(), 2);
    EXPECT_EQ(firstOffered, &move);
    EXPECT_FALSE(investigate.Exit(enemy.instance, &move, true, true, nullptr, false));
    EXPECT_EQ(Children(), 1);
    EXPECT_EQ(firstOffered, &endChild);
    EXPECT_TRUE(investigate.Exit(enemy.instance, &endChild, true, true, nullptr, true)) << "the third lets go";
    EXPECT_FALSE(investigate.stimulus.IsSet());
    EXPECT_EQ(investigate.childrenDone, 0);
}

TEST_F(InvestigateTest, StartTurnsToThePointThenPlaysItsAnimation) {
    Stimulus(nullptr, qel::Vector3(0.0f, 3000.0f, 0.0f));
    ASSERT_TRUE(startChild.CanEnter(enemy.instance));
    Context().currentBehavior = &startChild;
    startChild.Enter(enemy.instance);
    Context().currentBehavior = nullptr;
    // A fatal check, because the name and the payload are read through this state next.
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "Animation");
    // The payload is untyped, and its type follows from the requested state: Animation takes
    // EnemyAnimationSwitchData, MoveIdle takes EnemyMoveSwitchData.
    const auto* payload = static_cast<const EnemyAnimationSwitchData*>(Machine().GetPendingSwitchData(0).data);
    EXPECT_EQ(payload->point.y, 3000.0f);
    EXPECT_EQ(*payload->anim, kOnce);
    EXPECT_EQ(payload->turnRate, 10.0f) << "the walk definition's rate, whole";
    EXPECT_EQ(payload->minAnimatedDegrees, 30.0f);
    ASSERT_NE(payload->turnSet, nullptr);
    EXPECT_TRUE(TurnAnimSet::IsUsable(payload->turnSet)) << "the walk's plain turns";
}

// CanEnter drives the path probe: the first call for a distant point starts it and returns true to
// hold the place, a failed probe is answered with false once, and a finished one supplies the
// target point. Enter requests the walk only in that last state.
TEST_F(InvestigateTest, MoveWalksToTheStoredPointOnceItsProbeFindsTheWay) {
    EXPECT_FALSE(move.CanEnter(enemy.instance)) << "no point";
    Stimulus(nullptr, qel::Vector3(0.0f, 20.0f, 0.0f));
    // The distance is checked before the probe, so a point 20 units away leaves the probe idle.
    EXPECT_FALSE(move.CanEnter(enemy.instance)) << "within the stop distance";
    EXPECT_EQ(block().routeRequest.state, PathProbe::kIdle);
    Stimulus(nullptr, qel::Vector3(0.0f, 2500.0f, 0.0f));
    EXPECT_TRUE(move.CanEnter(enemy.instance)) << "the probe starts: the walk holds its place";
    EXPECT_EQ(block().routeRequest.state, PathProbe::kPending);
    Context().currentBehavior = &move;
    move.Enter(enemy.instance);
    Context().currentBehavior = nullptr;
    EXPECT_EQ(Machine().pending[0], nullptr) << "no request while it waits";
    // The test stands in for the path search by writing its result straight into the request.
    block().routeRequest.state = PathProbe::kFailed;
    EXPECT_FALSE(move.CanEnter(enemy.instance)) << "unreachable: let go";
    // The refusal above used up the failed result, so the same call now starts a new probe and
    // holds the place again.
    EXPECT_TRUE(move.CanEnter(enemy.instance)) << "asked again";
    block().routeRequest.state = PathProbe::kDone;
    ASSERT_TRUE(move.CanEnter(enemy.instance));
    EXPECT_EQ(move.targetPoint.y, 2500.0f);
    Context().currentBehavior = &move;
    move.Enter(enemy.instance);
    Context().currentBehavior = nullptr;
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "MoveIdle");
    const auto* payload = static_cast<const EnemyMoveSwitchData*>(Machine().GetPendingSwitchData(0).data);
    EXPECT_EQ(payload->goalPoint.y, 2500.0f);
    EXPECT_EQ(payload->engageWhileMoving, 1);
    EXPECT_EQ(payload->routeRadius, -1.0f) << "the tuning's radius is 0";
}

TEST_F(InvestigateTest, SeeingTheTargetEndsTheInvestigation) {
    Stimulus(nullptr, qel::Vector3(0.0f, 3000.0f, 0.0f));
    EXPECT_TRUE(investigate.CanContinue(enemy.instance));
    // Two things make the target seen: the sense record is marked as detected, and the current
    // target refers to that record.
    EnemySense& sense = block().senses.records[0];
    sense.flags = kSenseDetected;
    block().targeting.current.type = EnemyTarget::kSensed;
    block().targeting.current.sense.Set(&sense);
    EXPECT_FALSE(investigate.CanEnter(enemy.instance));
    // CanContinue does more than answer: it also lets go of the main layer, which is why the
    // release can be checked without a frame in between.
    EXPECT_FALSE(investigate.CanContinue(enemy.instance));
    EXPECT_TRUE(Released());
}

// The verdict is left in hitFiltered and not in the return value: HandleMessage returns false both
// when the filter is skipped and when it refuses the hit.
TEST_F(InvestigateTest, AHitWhileInvestigatingGoesThroughTheInvestigateFilter) {
    DamageMessageData hit{};
    hit.value = 3;   // not on the investigate allow list {7}
    EXPECT_FALSE(investigate.HandleMessage(enemy.instance, nullptr, 285, reinterpret_cast<uintptr_t>(&hit)));
    EXPECT_EQ(block().hitFiltered, 0) << "off the active chain nothing is matched";
    Context().activeLeaf = &move;
    EXPECT_FALSE(investigate.HandleMessage(enemy.instance, nullptr, 285, reinterpret_cast<uintptr_t>(&hit)));
    EXPECT_EQ(block().hitFiltered, 1) << "the regular filter would have let it through";
    // Cleared by hand, so the allowed hit below is seen to leave it at 0.
    block().hitFiltered = 0;
    hit.value = 7;
    investigate.HandleMessage(enemy.instance, nullptr, 285, reinterpret_cast<uintptr_t>(&hit));
    EXPECT_EQ(block().hitFiltered, 0);
}

class NoAnimationsTest : public InvestigateTest {
protected:
    NoAnimationsTest() : InvestigateTest(kNone, kNone) {}
};

TEST_F(NoAnimationsTest, WithoutStartAndEndAnimationsOnlyTheWalkRuns) {
    Stimulus(nullptr, qel::Vector3(0.0f, 3000.0f, 0.0f));
    EXPECT_FALSE(startChild.CanEnter(enemy.instance)) << "the sequence begins with the walk";
    // Entering with the walk counts the skipped start as done, so childrenDone begins at 1.
    investigate.Activate(enemy.instance, &move, true);
    EXPECT_EQ(investigate.childrenDone, 1);
    EXPECT_FALSE(investigate.Exit(enemy.instance, &move, true, true, nullptr, false));
    // The end child is still offered, as the offer goes by the count alone. Its own CanEnter then
    // refuses for want of an animation.
    EXPECT_EQ(Children(), 1);
    EXPECT_FALSE(endChild.CanEnter(enemy.instance)) << "nothing left to run: the next candidate takes over";
}

}  // namespace

namespace {

// The whole sequence through the ground tree as an enemy builds it.
class InvestigateTreeTest : public BodyTest {
protected:
    // Here the tree comes from the ground enemy's description and not from hand-made links. It is
    // built last, once the component set and the health component are in place.
    InvestigateTreeTest() : treeObject(InvestigateDefinition(kOnce, kOnce)) {
        block().selector.current = treeObject.Set(0);
        healthData.initial = healthData.maximum = 100;
        health.Init(enemy.instance, &healthData);
        enemy.instance->health = &health;
        EXPECT_TRUE(BuildBehaviorTree(Context(), enemy.instance, EnemyBehaviorTree_GroundEnemy::Get()));
    }
    ~InvestigateTreeTest() override {
        // The tree is taken down while the object and the health component still exist. The health
        // pointer is cleared because that member is destroyed before the base fixture's enemy.
        DestroyBehaviorTree(Context());
        enemy.instance->health = nullptr;
    }
    const char* Leaf() const {
        const EnemyBehavior* leaf = enemy.block->behaviorContext.committedLeaf;
        return leaf != nullptr ? EnemyBehaviorName(leaf) : "(none)";
    }
    const char* Current() const {
        const EnemyState* state = enemy.block->stateMachine.current[0];
        return state != nullptr ? state->name : "(none)";
    }
    // The behaviours choose first and may request a state; the frame then applies that request, so
    // both show their result after one call.
    void Evaluate() {
        Context().Evaluate(enemy.instance);
        Frame();
    }
    // The "Animation" state faces, starts its animation, then hears it end.
    void FinishAnimation() {
        // Three steps give the state time to face the point and start its animation, so that
        // message 21 finds one to end.
        for (int32_t i = 0; i < 3; ++i) {
            Advance(1.0f);
            Frame();
        }
        EXPECT_TRUE(Message(21));
    }
    EnemyTestObject treeObject;
    qel::HealthData healthData;
    qel::HealthComponent health;
};

TEST_F(InvestigateTreeTest, ANoiseIsTurnedTo_WalkedTo_AndLookedAtThenTheEnemyReturnsToItsBranch) {
    Evaluate();
    EXPECT_STREQ(Current(), "Idle") << "nothing heard yet";
    // Ahead of the enemy (it faces -y), so that no turn comes first.
    InstanceEventData event;
    event.pointA = qel::Vector3(0.0f, -2500.0f, 0.0f);
    // With no source, the stimulus is known by its point alone. The broadcast reaches the
    // investigate behaviour through the built tree.
    Context().BroadcastToBehaviors(enemy.instance, nullptr, kEnemyMessageSenseEvent,
                                        reinterpret_cast<uintptr_t>(&event));
    Evaluate();
    EXPECT_STREQ(Current(), "Animation");
    EXPECT_STREQ(Leaf(), "InvestigateStart");
    FinishAnimation();
    // The walk is now chosen but waits for its probe and requests nothing, so the state of the
    // start behaviour stays on the main layer.
    Evaluate();
    EXPECT_STREQ(Current(), "Animation") << "the walk waits for its route";
    EXPECT_EQ(block().routeRequest.state, PathProbe::kPending);
    block().routeRequest.state = PathProbe::kDone;
    // Evaluation and switch are run without the update that a full frame adds, so the walk is seen
    // just as it starts.
    Context().Evaluate(enemy.instance);
    Apply();
    EXPECT_STREQ(Current(), "MoveIdle");
    EXPECT_STREQ(Leaf(), "InvestigateMove");
    // The enemy does not really move in this test; reporting the state as ended with success is
    // what lets the sequence go on.
    Context().NotifyStateEnded(enemy.instance, true);   // the walk arrives
    Evaluate();
    EXPECT_STREQ(Current(), "Animation");
    EXPECT_STREQ(Leaf(), "InvestigateEnd");
    FinishAnimation();
    Evaluate();
    EXPECT_STREQ(Current(), "Idle") << "back to the peaceful branch";
    // A second evaluation shows that the stimulus was cleared with the last child. If it were
    // still stored, being recent, it would start the sequence again.
    Evaluate();
    EXPECT_STREQ(Current(), "Idle") << "the point is forgotten";
}

}  // namespace
