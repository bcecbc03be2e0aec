// The search look-around ("SearchIdle") and the dodge ("Sidestep") on the
// small state-test enemy, whose walk definition holds a looping side step to
// the first side, a once-played one to the second and usable plain turns.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/behavior/enemy_patrol_helpers.h"
#include "ai/enemy_body_fixture.h"
#include "ai/enemy_handlers.h"
#include "ai/state/enemy_state_registry.h"
#include "ai/state/enemy_state_search_idle.h"
#include "ai/state/enemy_state_sidestep.h"
#include "core/math/random.h"

namespace {

using namespace enemy_body;

// Starts from the common body definition and changes the patrol part of its first set, which
// BodyDefinition must therefore have filled in. step3 is played to the first side and step7 to the
// second; their different animations let Played() tell the sides apart.
datagen::ObjectDefinitionSpec StepDefinition(bool plainTurns, const std::vector<EnemyWeightedAnimEntry>& search) {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    datagen::EnemyComponentSetSpec& set = spec.enemyData->sets[0];
    set.patrol->animSet.step3 = kLoop;
    set.patrol->animSet.step7 = kOnce;
    set.patrol->animSet.turns = Turns(plainTurns, plainTurns, false);
    set.patrol->animList = search;
    return spec;
}

class SearchStatesTest : public BodyTest {
protected:
    // The last number of a search entry is its time: the default 50 gives a timed search, -1 an
    // untimed one.
    explicit SearchStatesTest(bool plainTurns = false, const std::vector<EnemyWeightedAnimEntry>& search = {
                                                           Entry(kOnce, 1, 50)})
        : stepObject(StepDefinition(plainTurns, search)) {
        // The set has to be selected first, because FindPatrolTuning() reads the enemy's selected
        // set and the records below take their pointers from its result.
        block().selector.current = stepObject.Set(0);
        const PatrolTuning* tuning = FindPatrolTuning(enemy.instance);
        record.moveDef = tuning->moveDef;
        record.animList = tuning->animList;
        record.anim = kOnce;
        sidestep.distance = 200;
        sidestep.moveDef = tuning->moveDef;
    }
    void Bounds(int16_t intervalMin, int16_t intervalMax, int16_t angleMin, int16_t angleMax) {
        record.turnIntervalMin = intervalMin;
        record.turnIntervalMax = intervalMax;
        record.turnAngleMin = angleMin;
        record.turnAngleMax = angleMax;
    }
    void EnterSearchIdle(const qel::Vector3* face = nullptr) {
        EnemySearchIdleSwitchData payload;
        payload.record = &record;
        if (face != nullptr) {
            payload.point = *face;
            payload.facePoint = 1;
        }
        ASSERT_TRUE(RequestWith("SearchIdle", payload));
        Apply();
    }
    // Valid only while SearchIdle is the current state, since the cast does not check whose data
    // it is.
    EnemySearchIdleData& SearchData() { return *static_cast<EnemySearchIdleData*>(Machine().GetData(0)); }
    void EnterSidestep(bool firstSide, bool protectedStep) {
        EnemySidestepSwitchData payload;
        payload.facingKind = 2;   // keep the current facing
        payload.moveDef = &sidestep;
        payload.firstSide = firstSide ? 1 : 0;
        payload.protectedStep = protectedStep ? 1 : 0;
        ASSERT_TRUE(RequestWith("Sidestep", payload));
        Apply();
        ASSERT_NE(Machine().current[0], nullptr);
        ASSERT_STREQ(Machine().current[0]->name, "Sidestep");
    }
    EnemyTestObject stepObject;
    EnemySearchIdleRecord record{};
    EnemySidestepComponent sidestep{};
};

// ---- SearchIdle ----

TEST(SearchIdleDraw, BoundsDrawMaxLessARemainderOrMaxWhenNoRangeIsLeft) {
    // The draw is max - r % (max - min). For 30 to 90 the range is 60: r = 59 gives 90 - 59 = 31
    // and r = 60 leaves 0, so 90; the minimum itself is not drawn. Without a positive range
    // nothing is divided and max is returned.
    struct Case {
        int32_t min, max;
        uint32_t r;
        int32_t expected;
    } cases[] = {
        {30, 90, 0, 90}, {30, 90, 59, 31}, {30, 90, 60, 90},   // 31..90
        {45, 45, 12345, 45},                                     // equal bounds: the maximum
        {90, 30, 7, 30},                                         // reversed: the maximum, no modulo
        {-10, -40, 3, -40},                                      // a negative range from data
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnemyState_SearchIdle::DrawInRange(c.min, c.max, c.r), c.expected) << c.min << " " << c.max;
}

TEST_F(SearchStatesTest, TurnsOfThirtyToNinetyGoEitherWayByThirtyOneToNinetyDegrees) {
    // Equal interval bounds make the turn due after exactly 5, which the Advance() in the loop
    // reaches.
    Bounds(5, 5, 30, 90);
    // A seed whose two lags start apart (below 18 they start together and
    // the generator only doubles its words).
    const qel::RandomGenerator saved = qel::GlobalRandomGenerator();
    qel::GlobalRandomGenerator().Seed(100);
    bool left = false, right = false;
    for (int32_t i = 0; i < 40; ++i) {
        // With the enemy turned back to 0, the yaw of the new facing is the turn itself.
        enemy.instance->rotation.z = 0.0f;
        EnterSearchIdle();
        Advance(5.0f);
        Frame();
        const float yaw = qel::Vector3ToYaw(SearchData().facing);
        // remainder folds the yaw into -pi to pi, so 5.5 radians count as about -0.78, a turn of
        // 45 degrees to the negative side.
        const float degrees = std::remainder(yaw, 6.283185307f) * 57.29578f;
        EXPECT_GE(std::fabs(degrees), 31.0f - 0.01f);
        EXPECT_LE(std::fabs(degrees), 90.0f + 0.01f);
        (degrees > 0.0f ? left : right) = true;
        Machine().current[0] = nullptr;
    }
    // The generator is shared with other tests, so its state is put back.
    qel::GlobalRandomGenerator() = saved;
    EXPECT_TRUE(left && right) << "to a random side";
}

TEST_F(SearchStatesTest, EqualBoundsTurnByExactlyThatAngleAtTheMaximumInterval) {
    Bounds(8, 8, 45, 45);
    EnterSearchIdle();
    EXPECT_FLOAT_EQ(SearchData().nextTurn.Subtract(SearchData().turnStart), 8.0f);
    EXPECT_EQ(Played(), kOnce) << "the search animation plays";
    EXPECT_EQ(SearchData().timed, 1);
    // 8 reaches the turn but stays well below the search time of 50, so the search does not end in
    // this frame.
    Advance(8.0f);
    Frame();
    const float degrees = std::fabs(std::remainder(qel::Vector3ToYaw(SearchData().facing), 6.283185307f)) * 57.29578f;
    EXPECT_NEAR(degrees, 45.0f, 0.01f);
    EXPECT_FLOAT_EQ(SearchData().nextTurn.Subtract(SearchData().turnStart), 8.0f) << "no turn set: the next interval";
}

TEST_F(SearchStatesTest, ATimedSearchEndsWhenItsTimeIsOver) {
    // A turn interval of 100 is longer than the search, so no turn comes in between. The search
    // lasts 50: after 49 it still runs, after 51 it is over.
    Bounds(100, 100, 10, 10);
    const qel::Vector3 point(1000.0f, 0.0f, 0.0f);
    EnterSearchIdle(&point);
    EXPECT_NEAR(SearchData().facing.x, 1000.0f, 0.01f) << "faces the payload's point";
    Advance(49.0f);
    Frame();
    EXPECT_FALSE(Ended());
    EXPECT_TRUE(Message(21)) << "a timed search plays another animation";
    EXPECT_FALSE(Ended());
    Advance(2.0f);
    Frame();
    EXPECT_TRUE(Ended());
}

class PlainTurnSearchTest : public SearchStatesTest {
protected:
    PlainTurnSearchTest() : SearchStatesTest(true) {}
};

// With plain turns usable, a due turn does not change the facing in place but switches to
// SearchIdleTurn, which goes back to SearchIdle on message 21.
TEST_F(PlainTurnSearchTest, ADueTurnGoesThroughSearchIdleTurnAndKeepsTheSearchTimes) {
    Bounds(5, 5, 90, 90);
    EnterSearchIdle();
    // Copied before the switches, because SearchData() reads the data of whatever state is
    // current. A search timed anew after the turn would end 5 later than this.
    const GameTime end = SearchData().searchEnd;
    Advance(5.0f);
    Frame();
    ASSERT_NE(Machine().pending[0], nullptr);
    EXPECT_STREQ(Machine().pending[0]->name, "SearchIdleTurn");
    Apply();
    EXPECT_TRUE(Message(21)) << "the turn ends";
    Apply();
    ASSERT_STREQ(Machine().current[0]->name, "SearchIdle");
    EXPECT_TRUE(SearchData().searchEnd == end) << "entered without a payload";
}

class UntimedSearchTest : public SearchStatesTest {
protected:
    UntimedSearchTest() : SearchStatesTest(false, {Entry(kOnce, 1, -1)}) {}
};

TEST_F(UntimedSearchTest, AnUntimedSearchEndsWhenItsAnimationFinishes) {
    Bounds(5, 5, 10, 10);
    EnterSearchIdle();
    EXPECT_EQ(SearchData().timed, 0);
    // Ten times the length of the timed search passes without an end. Message 21, which a timed
    // search answers with another animation, ends this one.
    Advance(500.0f);
    Frame();
    EXPECT_FALSE(Ended()) << "never by time";
    EXPECT_TRUE(Message(21));
    EXPECT_TRUE(Ended());
}

// ---- Sidestep ----

TEST_F(SearchStatesTest, ALoopingStepEndsOnTheFirstUpdateBeyondItsDistance) {
    EnterSidestep(true, false);
    EXPECT_EQ(Played(), kLoop) << "the first side's step";
    // The distance of 200 must be exceeded: 120 and 160 make exactly 200, so the step goes on. One
    // more along x gives about 200.6 and ends it. If the height of 500 counted, the first frame
    // would already have ended it.
    enemy.instance->position.x += 120.0f;
    enemy.instance->position.y += 160.0f;   // 200 horizontally
    enemy.instance->position.z += 500.0f;   // height does not count
    Frame();
    EXPECT_FALSE(Ended());
    enemy.instance->position.x += 1.0f;
    Frame();
    EXPECT_TRUE(Ended());
}

// A contact at x -1 lies on the first side and one at +1 on the second. Message() is true in all
// four cases: the contact is consumed even when the step goes on.
TEST_F(SearchStatesTest, AContactEndsTheStepOnlyOnTheSteppingSide) {
    struct Case {
        bool firstSide;
        float contactX;
        bool ends;
    } cases[] = {{true, 1.0f, false}, {true, -1.0f, true}, {false, -1.0f, false}, {false, 1.0f, true}};
    for (const Case& c : cases) {
        EnterSidestep(c.firstSide, false);
        EXPECT_EQ(Played(), c.firstSide ? kLoop : kOnce);
        const qel::Vector3 contact(c.contactX, 0.0f, 0.0f);
        EXPECT_TRUE(Message(kEnemyMessageWorldContact, reinterpret_cast<uintptr_t>(&contact)));
        EXPECT_EQ(Ended(), c.ends) << c.firstSide << " " << c.contactX;
        Machine().current[0] = nullptr;
        Machine().pending[0] = nullptr;
    }
}

TEST_F(SearchStatesTest, AProtectedStepRefusesUnprotectedSidestepsButAcceptsProtectedOnes) {
    EnterSidestep(true, true);
    EnemySidestepSwitchData other;
    const EnemyStateSwitchRequest plain = EnemyStateSwitchRequestFor(other);
    other.protectedStep = 1;
    EnemySidestepSwitchData guarded = other;
    const EnemyStateSwitchRequest shielded = EnemyStateSwitchRequestFor(guarded);
    // Set back to 0 in case plain refers to other instead of holding a copy; guarded is a separate
    // payload for the same reason.
    other.protectedStep = 0;
    const EnemyState* step = &EnemyState_Sidestep::s_state;
    EXPECT_EQ(step->RequestPriority(enemy.instance, 0, step, &plain), -1);
    EXPECT_EQ(step->RequestPriority(enemy.instance, 0, step, &shielded), 3);
    block().combat.sidestepLockTime = g_enemyTime.Plus(10u);
    EXPECT_EQ(step->RequestPriority(enemy.instance, 0, step, &shielded), -1) << "locked";
    // The protection and the lock concern sidesteps: another state still gets its own priority,
    // here even with a null request.
    EXPECT_EQ(step->RequestPriority(enemy.instance, 0, EnemyStateRegistry::FindState("Vaulted"), nullptr),
              EnemyStateRegistry::FindState("Vaulted")->priority);
    EXPECT_TRUE(Message(21)) << "the step ends";
    // No time has been advanced since the lock was set 10 ahead, so the request passes because the
    // step ended and not because the lock ran out.
    EXPECT_EQ(step->RequestPriority(enemy.instance, 0, step, &plain), 3) << "no longer protected";
}

TEST_F(SearchStatesTest, AskedWhetherItDodgesItAnswersWithItself) {
    EnterSidestep(false, false);
    EXPECT_TRUE(Message(232, 0)) << "no one to answer: still consumed";
    EXPECT_FALSE(Message(999));
}

}  // namespace
