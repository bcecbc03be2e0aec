// The death states on a small enemy: killed outright without death data,
// the death animation and waits with it, the messages a dead enemy swallows,
// the fade and its removal, the instant removal's message and the death
// data check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/enemy_body_fixture.h"
#include "ai/enemy_components.h"
#include "ai/enemy_object_check.h"
#include "ai/state/enemy_death.h"
#include "ai/state/enemy_state_records.h"

namespace {

using enemy_body::BodyTest;

// Steps the enemy state machine through its death states and watches the flags, the fade amount
// and the state data after each step. A request only queues a state, Apply or Frame carries out
// the switch, and Advance moves the clock that the waits are measured on. Death marks the enemy
// dead, waits, and gives way to Fade, which raises the fade amount and finally sets the killed
// flag. The death data comes from a definition built here, whose wait, fade time and animation
// table each fixture picks. The last test runs no state and instead feeds altered tables to the
// object check.
datagen::ObjectDefinitionSpec DeathDefinition(int16_t deathWait, int16_t fadeTime,
                                              const std::vector<EnemyDeathAnimEntry>& anims) {
    datagen::ObjectDefinitionSpec spec = enemy_body::BodyDefinition({enemy_body::Entry(enemy_body::kLoop, 1, -1)});
    datagen::EnemyComponentSetSpec::Death death;
    death.component.deathWait = deathWait;
    death.component.fadeTime = fadeTime;
    // Both limits are far above anything these tests deliver, so a death here counts as quiet.
    death.component.quietImpulseLimit = 1e9f;
    death.component.quietDamageLimit = 1e9f;
    death.component.drownAnim = enemy_body::kNone;
    death.component.endAnim = enemy_body::kNone;
    death.anims = anims;
    spec.enemyData->sets[0].death = death;
    return spec;
}

// Equal delays leave no range to choose from, which makes the ragdoll time exact. Fields not set
// here are zero, including the death kind.
EnemyDeathAnimEntry FrontAnim(int32_t minDelay, int32_t maxDelay) {
    EnemyDeathAnimEntry e{};
    e.anim = enemy_body::kOnce;
    e.minDelay = minDelay;
    e.maxDelay = maxDelay;
    e.sector = 1;
    return e;
}

// The enemy reads its components from a second object that has death data.
class DeathTest : public BodyTest {
protected:
    explicit DeathTest(int16_t deathWait = 5, int16_t fadeTime = 4,
                       const std::vector<EnemyDeathAnimEntry>& anims = {FrontAnim(2, 2)})
        : deathObject(DeathDefinition(deathWait, fadeTime, anims)) {
        // Done in the body because deathObject must be built before the selector can point at one
        // of its sets.
        block().selector.current = deathObject.Set(0);
    }
    // Looks at layer 0 and gives false when no state is running there.
    bool Running(const char* name) const {
        const EnemyState* s = enemy.block->stateMachine.current[0];
        return s != nullptr && std::string(s->name) == name;
    }
    bool Killed() const { return (enemy.instance->flags & kInstanceFlagKilled) != 0; }
    EnemyTestObject deathObject;
};

// The plain body fixture has no death data. The state is still entered, but it sets the killed
// flag within the same Apply instead of waiting and fading.
TEST_F(BodyTest, WithoutDeathDataTheEnemyIsKilledOutright) {
    EXPECT_EQ(ENEMY_GetDeathData(enemy.instance), nullptr);
    RequestWith("Death", EnemyDeathSwitchData{});
    Apply();
    EXPECT_NE(enemy.instance->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(Played().id, kAnimRefNone);   // no animation
    EXPECT_EQ(block().ragdollFlags, 0u);    // and no death bookkeeping
}

TEST_F(DeathTest, DeathPlaysItsAnimationSwallowsMessagesAndFadesAfterItsWait) {
    ASSERT_NE(ENEMY_GetDeathData(enemy.instance), nullptr);
    // Without ragdolls the death wait is not restarted waiting for one.
    block().ragdollFlags = kEnemyRagdollForbidden;
    ASSERT_TRUE(RequestWith("Death", EnemyDeathSwitchData{}));
    Apply();
    ASSERT_TRUE(Running("Death"));
    EXPECT_FALSE(Killed());
    EXPECT_EQ(Played().id, enemy_body::kOnce.id);
    EXPECT_TRUE(block().flags.Test(kEnemyFlagDead));
    EXPECT_TRUE(block().flags.Test(kEnemyFlagProcessesStopped));
    EXPECT_EQ(block().ragdollFlags & kEnemyRagdollDeathBits, kEnemyRagdollDeathBits);
    // The cast holds because Death was just confirmed as the state running on this layer.
    const auto* data = static_cast<const EnemyDeathData*>(Machine().GetData(0));
    EXPECT_TRUE(std::isnan(data->blastDirection.x));   // no blow: the unset direction
    EXPECT_EQ(data->blastDirection.w, 0.0f);
    EXPECT_EQ(data->ragdollTime.whole, g_enemyTime.whole + 2);   // the quiet delay of the one entry
    EXPECT_TRUE(Message(285));   // swallowed while dead
    EXPECT_FALSE(Message(7));    // passed on, unanswered
    // Nothing but Fade (or a fall without a ragdoll) replaces it.
    EXPECT_FALSE(Request("Idle"));
    // The clock has not moved, so this update must leave the death wait running.
    Frame();
    EXPECT_TRUE(Running("Death"));
    // Exactly the fixture's death wait. Two frames follow before Fade is expected to be the
    // running state.
    Advance(5.0f);
    Frame();
    Frame();
    EXPECT_TRUE(Running("Fade"));
    EXPECT_FALSE(Killed());
    EXPECT_TRUE(Message(285));
    EXPECT_FALSE(Request("Death"));   // nothing replaces a fading enemy
    // Half of the fade time of 4, so the fade amount lies strictly between 0 and 1. The second
    // step of 2 completes it, and only then is the enemy killed.
    Advance(2.0f);
    Frame();
    EXPECT_GT(enemy.instance->fade, 0.0f);
    EXPECT_LT(enemy.instance->fade, 1.0f);
    EXPECT_FALSE(Killed());
    Advance(2.0f);
    Frame();
    EXPECT_TRUE(Killed());
}

class ZeroFadeTest : public DeathTest {
protected:
    ZeroFadeTest() : DeathTest(5, 0) {}
};

TEST_F(ZeroFadeTest, FadeTimeZeroRemovesOnTheFirstUpdateAndAnImmediateFadeHidesAtOnce) {
    EnemyFadeSwitchData immediate;
    immediate.gradual = 0;
    ASSERT_TRUE(RequestWith("Fade", immediate));
    Apply();
    // Entering Fade does not kill by itself, even with a fade time of zero. The update that
    // follows does, without the clock moving.
    EXPECT_FALSE(Killed());
    Frame();
    EXPECT_TRUE(Killed());
}

TEST_F(DeathTest, AGradualFadeStepsTheFadeAmountAndAnImmediateOneIsWholeAtOnce) {
    for (const int32_t gradual : {1, 0}) {
        EnemyFadeSwitchData payload;
        payload.gradual = gradual;
        // A running Fade refuses to be replaced, so the layer is emptied by hand before the second
        // round.
        Machine().current[0] = nullptr;
        enemy.instance->fade = 0.0f;
        ASSERT_TRUE(RequestWith("Fade", payload));
        Frame();
        Advance(1.0f);
        Frame();
        // One unit of a fade time of 4 gives 1 / 4 = 0.25, while the immediate fade is already at
        // 1.
        EXPECT_FLOAT_EQ(enemy.instance->fade, gradual ? 0.25f : 1.0f) << gradual;
    }
}

int s_selfNines = 0;
// Counts message 9 only when it has no sender, and answers true to whatever arrives.
bool CountNines(Instance*, const EnemyMessage& message) {
    if (message.id == 9 && message.sender == nullptr) ++s_selfNines;
    return true;
}

TEST_F(BodyTest, DeferredInstantDieSendsNineFromItsSecondUpdate) {
    s_selfNines = 0;
    // Installed before the request so that a message sent too early, on entry or in the first
    // update, would be counted too.
    block().messageCallback = CountNines;
    ASSERT_TRUE(Request("DeferredInstantDie"));
    Apply();
    EXPECT_NE(enemy.instance->flags & kInstanceFlagDying, 0u);
    Frame();
    EXPECT_EQ(s_selfNines, 0);
    EXPECT_EQ(enemy.instance->flags & kInstanceFlagKilled, 0u);
    Frame();
    EXPECT_EQ(s_selfNines, 1);
    EXPECT_NE(enemy.instance->flags & kInstanceFlagKilled, 0u);
    EXPECT_TRUE(Message(285));
    EXPECT_FALSE(Request("Death"));
}

TEST_F(DeathTest, ARagdollThatCannotStartRestartsTheDeathWait) {
    // The small enemy has no ragdoll data: at the ragdoll time the wait restarts.
    ASSERT_TRUE(RequestWith("Death", EnemyDeathSwitchData{}));
    Apply();
    // Reaches the ragdoll time, 2 after the start. The new wait runs from this moment, so it ends
    // 2 + 5 = 7 after the death began instead of 5.
    Advance(2.0f);
    Frame();
    const auto* data = static_cast<const EnemyDeathData*>(Machine().GetData(0));
    EXPECT_EQ(data->deathWaitEnd.whole, g_enemyTime.whole + 5);
    EXPECT_EQ(ENEMY_ActiveRagdollCount(), 0);
    EXPECT_FALSE(ENEMY_StartRagdoll(enemy.instance));
    block().ragdollFlags |= kEnemyRagdollForbidden;
    EXPECT_FALSE(ENEMY_StartRagdoll(enemy.instance));
}

EnemyDeathAnimEntry LandAnim() {
    // The two delays differ, so a test can tell which of them was used.
    EnemyDeathAnimEntry e = FrontAnim(3, 8);
    e.deathKind = 22;
    return e;
}

class LandDeathTest : public DeathTest {
protected:
    // Both entries play the same animation, so its ID cannot show which one was chosen. The
    // ragdoll delay can: 0 for the ordinary entry, 3 for the landing one.
    LandDeathTest() : DeathTest(6, 4, {FrontAnim(0, 0), LandAnim()}) {}
};

TEST_F(LandDeathTest, PlaysTheLandingDeathWaitsItsMinimumDelayAndFadesAfterTheWait) {
    block().ragdollFlags = kEnemyRagdollForbidden;
    ASSERT_TRUE(Request("LandDeath"));
    Apply();
    EXPECT_EQ(Played().id, enemy_body::kOnce.id);
    const auto* data = static_cast<const EnemyDeathData*>(Machine().GetData(0));
    EXPECT_EQ(data->ragdollTime.whole, g_enemyTime.whole + 3);   // the entry's minimum delay
    EXPECT_TRUE(block().flags.Test(kEnemyFlagDead));
    EXPECT_TRUE(block().flags.Test(kEnemyFlagPhysicalMove));
    EXPECT_FALSE(Request("Idle"));
    EXPECT_TRUE(Message(285));
    Advance(6.0f);
    Frame();
    Frame();
    EXPECT_TRUE(Running("Fade"));
    // LandDeath sets this flag on entry, and it must be gone once Fade has taken over.
    EXPECT_FALSE(block().flags.Test(kEnemyFlagPhysicalMove));
}

TEST(EnemyDeathDataCheck, TablesLeavingTheObjectAreRefused) {
    struct Case {
        int32_t count;
        bool nullTable;
        const char* reason;
    };
    const Case cases[] = {
        {1, false, ""},
        {100000, false, "death animation table outside the object"},
        {1, true, "death animation table outside the object"},
        {-3, true, ""},   // a negative count reads nothing
    };
    for (const Case& c : cases) {
        // Built anew for each case because the table is altered in place.
        EnemyTestObject object(DeathDefinition(5, 4, {FrontAnim(0, 0)}));
        auto* death = const_cast<EnemyDeathDataComponent*>(
            ENEMY_FindComponentAs<EnemyDeathDataComponent>(object.Set(0), kEnemySlotDeath));
        ASSERT_NE(death, nullptr);
        death->animCount = c.count;
        if (c.nullTable) death->anims = qel::Ref32<EnemyDeathAnimEntry>();
        std::string why;
        const bool ok = ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why);
        // An accepted object is compared as an empty reason, so an empty string in the table means
        // that the check must pass.
        EXPECT_EQ(ok ? std::string() : why, c.reason) << c.count;
    }
}

}  // namespace
