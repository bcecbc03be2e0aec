// The enemy core's questions about the main state: the seven state tests,
// the death kind a kill takes and the typed death request.
#include "ai/enemy_state_tests.h"

#include <gtest/gtest.h>

#include "ai/enemy_body_fixture.h"
#include "ai/enemy_script_controls.h"
#include "ai/state/enemy_state_registry.h"

namespace {

using namespace enemy_body;

class EnemyStateTestsTest : public BodyTest {
protected:
    // Puts the enemy into a registered state whatever ran before. Releasing the layer alone would
    // not get past a death state, so the current state is also dropped without its Exit.
    void Enter(const char* name) {
        ENEMY_MarkStateLayerDone(enemy.instance, 0);
        // The death states let nothing replace them: each case starts empty.
        Machine().current[0] = nullptr;
        ASSERT_TRUE(Request(name)) << name;
        Apply();
    }
};

TEST_F(EnemyStateTestsTest, TheMainStateAnswersTheTests) {
    // Each row lists a state's answers in the order of the checks below. Being stable is a
    // separate answer and not the absence of the others: Regenerate and Vaulted are stable, while
    // PanicDive is not although every other answer is false.
    const struct {
        const char* state;
        bool dying, falling, regenerating, vaulted, stable;
    } cases[] = {
        {"Idle", false, false, false, false, true},        {"Death", true, false, false, false, false},
        {"Fade", true, false, false, false, false},        {"Splat", false, true, false, false, false},
        {"Regenerate", false, false, true, false, true},   {"Vaulted", false, false, false, true, true},
        {"PanicDive", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        Enter(c.state);
        EXPECT_EQ(ENEMY_IsDying(enemy.instance), c.dying) << c.state;
        EXPECT_EQ(ENEMY_IsFalling(enemy.instance), c.falling) << c.state;
        EXPECT_EQ(ENEMY_IsRegenerating(enemy.instance), c.regenerating) << c.state;
        // The script control has to agree with the core's own test in each state.
        EXPECT_EQ(ENEMY_ScriptIsRegenerating(enemy.instance), c.regenerating) << c.state;
        EXPECT_EQ(ENEMY_IsVaulted(enemy.instance), c.vaulted) << c.state;
        EXPECT_EQ(ENEMY_IsStable(enemy.instance), c.stable) << c.state;
        EXPECT_TRUE(ENEMY_IsInStateObject(enemy.instance, EnemyStateRegistry::FindState(c.state)));
    }
}

TEST_F(EnemyStateTestsTest, DeathKindsByStateAndForce) {
    Enter("Idle");
    // The forced case gives 23 and ignores the kind passed in.
    EXPECT_EQ(ENEMY_ChooseDeathKind(enemy.instance, true, 5), 23);
    EXPECT_EQ(ENEMY_ChooseDeathKind(enemy.instance, false, 5), 5);
    // From Idle, a kind of 5 is kept, while 30 and 0 both come back as 0.
    EXPECT_EQ(ENEMY_ChooseDeathKind(enemy.instance, false, 30), 0);
    EXPECT_EQ(ENEMY_ChooseDeathKind(enemy.instance, false, 0), 0);
    // From here on the state decides: the same argument of 5 gives 21, 24 and 26.
    Enter("PanicDive");
    EXPECT_EQ(ENEMY_ChooseDeathKind(enemy.instance, false, 5), 21);
    Enter("StunnedFinishingMove");
    EXPECT_EQ(ENEMY_ChooseDeathKind(enemy.instance, false, 5), 24);
    Enter("RegenerateDeath");
    EXPECT_EQ(ENEMY_ChooseDeathKind(enemy.instance, false, 5), 26);

    EnemyDeathSwitchData payload;
    payload.deathKind = 7;
    payload.special = 1;
    // RegenerateDeath still runs at this point, so the layer is released to let the request
    // through.
    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    ASSERT_TRUE(ENEMY_RequestDeath(enemy.instance, "Death", payload, 0));
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("Death"));
    // The typed struct has been stored in the layer's payload buffer, where it is read back
    // through a cast.
    EXPECT_EQ(static_cast<const EnemyDeathSwitchData*>(Machine().payload[0].Data())->deathKind, 7);
    EXPECT_FALSE(ENEMY_RequestDeath(nullptr, "Death", payload, 0));
}

}  // namespace
