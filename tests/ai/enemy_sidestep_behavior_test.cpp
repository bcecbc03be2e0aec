// The Sidestep behaviour on a small enemy with sidestep data (step 200,
// trigger distance 400, cooldowns 2.7 after a step and 1.5 after a refused
// request) and a behaviour movement tuning, its target an instance ahead.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/behavior/enemy_behavior_sidestep.h"
#include "ai/enemy_body_fixture.h"
#include "ai/enemy_grounding.h"
#include "ai/enemy_targeting.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"

namespace {

using namespace enemy_body;
using qel::Vector3;

// Only the step distance differs between the two definitions, and 0 turns the sidestep off. The
// range of 400 is exclusive: a target at 399 sets the dodge off and one at 400 does not.
datagen::ObjectDefinitionSpec SidestepDefinition(int32_t distance) {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    datagen::EnemyComponentSetSpec& set = spec.enemyData->sets[0];
    EnemySidestepComponent sidestep{};
    sidestep.distance = distance;
    sidestep.range = 400.0f;
    sidestep.cooldownAfterLeaving = 2.7f;
    // Applied by Enter when its request is refused; an accepted request leaves cooldownEnd alone.
    sidestep.cooldownAfterEntering = 1.5f;
    set.otherSlots[kEnemySlotSidestep] = RecordBytes(sidestep);
    set.otherSlots[kEnemySlotBehaviorMove] = RecordBytes(EnemyBehaviorMoveTuning{});
    return spec;
}

// A global because the query handler is a plain function pointer. The destructor sets it back to 0
// so that one test's answer does not carry over.
uintptr_t g_targetable = 0;
uintptr_t AnswerTargetable(Instance*, int32_t query) { return query == 350 ? g_targetable : 0; }

class SidestepBehaviorTest : public BodyTest {
protected:
    SidestepBehaviorTest() : sidestepObject(SidestepDefinition(200)), disabledObject(SidestepDefinition(0)) {
        block().selector.current = sidestepObject.Set(0);
        enemy.instance->position = Vector3(0.0f, 0.0f, 0.0f);
        target = INSTANCE_Alloc();
        target->queryHandler = &AnswerTargetable;
        TargetAt(399.0f);
    }
    ~SidestepBehaviorTest() override {
        block().targeting.current.Reset();
        g_targetable = 0;
    }
    void TargetAt(float y) {
        target->position = Vector3(0.0f, y, 0.0f);
        block().targeting.current.SetInstance(target, 1.0f);
    }
    // Each thing that keeps the enemy from dodging, set or undone.
    static constexpr int32_t kForbidCount = 7;
    // Indexed by the same number as the cases of Forbid, so a new entry needs a larger
    // kForbidCount, a name and a case at the same position.
    static constexpr const char* kForbidNames[kForbidCount] = {
        "no cover tactics", "the state word is set", "on a slope", "a step of 0",
        "no target", "at the trigger distance", "cooling down"};
    // Undoing a case must bring back the constructor's state, since the test goes on to the next
    // with only that one thing set. Case 4 calls TargetAt again because Reset dropped the target.
    void Forbid(int32_t which, bool on) {
        switch (which) {
        case 0:
            if (on) block().flags.words[0] |= 0x80u; else block().flags.words[0] &= ~0x80u;
            break;
        case 1: block().stateWord = on ? 1 : 0; break;
        case 2:
            if (on) block().grounding.flags |= EnemyGrounding::kFlagSteep;
            else block().grounding.flags &= ~EnemyGrounding::kFlagSteep;
            break;
        case 3: block().selector.current = on ? disabledObject.Set(0) : sidestepObject.Set(0); break;
        case 4:
            if (on) block().targeting.current.Reset(); else TargetAt(399.0f);
            break;
        case 5: TargetAt(on ? 400.0f : 399.0f); break;
        case 6: sidestep.cooldownEnd = on ? g_enemyTime.Plus(1u) : GameTime{}; break;
        }
    }
    EnemyTestObject sidestepObject;
    EnemyTestObject disabledObject;
    Instance* target = nullptr;
    EnemyBehavior_Sidestep sidestep;
};

TEST_F(SidestepBehaviorTest, ATargetWithinTheTriggerDistanceDodgesUnlessSomethingForbidsIt) {
    EXPECT_EQ(sidestep.GetPriority(enemy.instance), -2);
    // -2 means a dodge is wanted and -1 that none is. Checking for -2 after each undo shows that
    // the next refusal comes from its own cause and not from a leftover.
    for (int32_t which = 0; which < kForbidCount; ++which) {
        Forbid(which, true);
        EXPECT_EQ(sidestep.GetPriority(enemy.instance), -1) << kForbidNames[which];
        EXPECT_EQ(sidestep.GetActivePriority(enemy.instance), -1) << kForbidNames[which];
        Forbid(which, false);
        EXPECT_EQ(sidestep.GetPriority(enemy.instance), -2) << "after " << kForbidNames[which];
    }
}

TEST_F(SidestepBehaviorTest, NoDodgeOutOfAnAttackWithTheWeaponReadyUnlessTheTargetAsksForOne) {
    Instance* weapon = INSTANCE_Alloc();
    // A ready weapon or attack state 2 by itself still allows the dodge, both together forbid it,
    // and a nonzero answer to query 350 allows it again.
    const struct Case {
        bool weaponReady;
        uint8_t attackState;
        uintptr_t targetable;
        bool expected;
    } cases[] = {
        {false, 0, 0, true}, {true, 0, 0, true}, {false, 2, 0, true}, {true, 2, 0, false}, {true, 2, 1, true},
    };
    for (const Case& c : cases) {
        block().weapons[0].held.Set(c.weaponReady ? weapon : nullptr);
        block().combat.attackState = c.attackState;
        g_targetable = c.targetable;
        EXPECT_EQ(sidestep.CanEnter(enemy.instance), c.expected)
            << c.weaponReady << " " << int(c.attackState) << " " << c.targetable;
    }
    block().weapons[0].held.Set(nullptr);
    block().combat.attackState = 0;
}

TEST_F(SidestepBehaviorTest, TheCooldownsCountWholeSecondsAfterAStepAndAfterARefusedRequest) {
    const GameTime now = g_enemyTime;
    EXPECT_TRUE(sidestep.Exit(enemy.instance, &sidestep, true, true, nullptr, true));
    // The fraction is cut off, so 2.7 gives 2. At 1.9 the behaviour is still cooling down, and at
    // 1.9 + 0.2 = 2.1 it is ready, where an uncut 2.7 would still hold it back.
    EXPECT_EQ(sidestep.cooldownEnd, now.Plus(2u)) << "2.7 after a step";
    Advance(1.9f);
    EXPECT_EQ(sidestep.GetPriority(enemy.instance), -1);
    Advance(0.2f);
    EXPECT_EQ(sidestep.GetPriority(enemy.instance), -2);
    // A point target has no instance to step around: the request is refused.
    block().targeting.current.type = EnemyTarget::kPoint;
    block().targeting.current.point = Vector3(0.0f, 100.0f, 0.0f);
    const GameTime entered = g_enemyTime;
    sidestep.Enter(enemy.instance);
    EXPECT_EQ(sidestep.cooldownEnd, entered.Plus(1u)) << "1.5 after a refused request";
}

TEST_F(SidestepBehaviorTest, AnAcceptedRequestStepsAndLeavesTheCooldownAlone) {
    sidestep.Enter(enemy.instance);
    // The cooldown after a step is set by Exit, so at this moment cooldownEnd still has its
    // default value.
    EXPECT_EQ(sidestep.cooldownEnd, GameTime{});
    Apply();
    ASSERT_NE(Machine().current[0], nullptr);
    EXPECT_STREQ(Machine().current[0]->name, "Sidestep");
}

}  // namespace
