// The player's input and timer conditions read the player's action map
// through Player::IsInputEnabled.
#include <gtest/gtest.h>

#include <string>

#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/sc_test_data.h"
#include "game/player/state_control.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "support/test_players.h"

namespace {

// Calls single player conditions straight through the agent's link table, without running state
// transitions. SetUp puts one player on a controller of its own, swaps the player's state control
// for one built on generated data with a single state, and keeps that control's agent 0. A test
// then writes action records, timers or player fields and calls Test, which finds the condition by
// its id and hands it an operand. Input and tracker globals are shared with other tests, so they
// are saved first and put back in TearDown. The controller is deleted last, after the player and
// the global slot have let go of it.
class PlayerConditions : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedEnabled = gInputEnabled;
        m_savedController = gInputControllers[0];
        m_savedMode = gGT.gameMode;
        test_players::SetPlayers(1);
        m_controller = new InputController(nullptr);
        // A null table with zero rows: no binding feeds the action map, so an action's state is
        // what the test writes through Action.
        m_controller->SetBindingTable(nullptr, 0);
        gInputControllers[0] = m_controller;
        gInputEnabled = true;
        gGT.gameMode = 0;
        datagen::PlayerDataSpec spec;
        datagen::AgentSpec body;
        body.states = {SCTestState("s")};
        spec.agents = {body};
        // The threshold that operand 4 of condition 11 compares with. A button held 10 frames
        // reads 11 and passes; one held 9 frames reads 10 and does not.
        spec.buttonHoldThreshold = 10;
        m_data.Load(spec);
        player = PlayerManager::GetPlayer(0);
        // SetPlayers may have given the player a state control already. It is deleted before the
        // pointer is overwritten.
        delete player->m_stateControl;
        player->m_stateControl = new PlayerStateControl(nullptr, m_data.Data());
        player->m_stateControl->Start(player);
        agent = player->m_stateControl->GetAgent(0);
    }
    void TearDown() override {
        delete player->m_stateControl;
        // Cleared so that PlayerManager::Destroy finds no pointer to the state control deleted
        // just above.
        player->m_stateControl = nullptr;
        PlayerManager::Destroy();
        gInputControllers[0] = m_savedController;
        gInputEnabled = m_savedEnabled;
        gGT.gameMode = m_savedMode;
        delete m_controller;
    }
    // Condition `id` of agent 0 on a fresh stamp.
    bool Test(int16_t id, int16_t comparison, uint8_t flags = 0) {
        // Two calls in a row must not share a stamp, or a result kept in the link's scratch for
        // that stamp could answer for the new input.
        ++agent->stamp;
        // The comparison field is the condition's operand, and its meaning depends on the
        // condition: a case number for 11, an action number for 21 and 23, a count of frames for
        // 359.
        const SCCondition item{0, id, comparison, flags, 0};
        return agent->links[id].condition(agent, &agent->links[id].scratch, &item);
    }
    // Returns a reference, so assignments land in the live record. The index is not checked here;
    // numbers outside the map go through Test instead.
    InputActionRecord& Action(int32_t a) { return m_controller->actionMap->actions[a]; }

    Player* player = nullptr;
    Agent* agent = nullptr;
    InputController* m_controller = nullptr;

private:
    SCTestData m_data;
    bool m_savedEnabled = false;
    InputController* m_savedController = nullptr;
    uint8_t m_savedMode = 0;
};

// Operands 0 to 4 of condition 11 ask for up, held, released, pressed and held long. A button
// pressed this frame counts as held too, and one pressed and released within a single update still
// reads as pressed. With 334 ms since the change, 334 x 30 / 1000 gives 10 frames and the value
// 11.
TEST_F(PlayerConditions, ButtonValuesAndCases) {
    // value: 1 went down, frames + 1 held, -1 went up, -1 - frames up; frames
    // = ms x 30 / 1000, at least 1.
    struct Case {
        const char* what;
        uint32_t state;
        uint32_t ms;   // since the last change
        bool up, held, released, pressed, longHeld;
    } cases[] = {
        {"pressed this frame", kActionPressed | kActionDown, 0, false, true, false, true, false},
        {"pressed and released in one update", kActionPressed | kActionReleased, 0, false, true, false, true, false},
        {"held 10 frames", kActionDown, 334, false, true, false, false, true},
        {"held 9 frames", kActionDown, 300, false, true, false, false, false},
        {"released this frame", kActionReleased | kActionUp, 0, true, false, true, false, false},
        {"up a while", kActionUp, 1000, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        Action(54).state = c.state;
        Action(54).lastChange = 5000;
        // The time since the last change is lastTick minus lastChange, so the case's milliseconds
        // are added to the same 5000.
        m_controller->lastTick = 5000 + c.ms;
        EXPECT_EQ(Test(11, 0), c.up) << c.what;
        EXPECT_EQ(Test(11, 1), c.held) << c.what;
        EXPECT_EQ(Test(11, 2), c.released) << c.what;
        EXPECT_EQ(Test(11, 3), c.pressed) << c.what;
        EXPECT_EQ(Test(11, 4), c.longHeld) << c.what;
        EXPECT_EQ(Test(11, 3, kSCConditionNegate), !c.pressed) << c.what;
    }
    EXPECT_FALSE(Test(11, 9)) << "an unhandled case is false";
    EXPECT_TRUE(Test(11, 9, kSCConditionNegate)) << "and negated true";

    // Input disabled (flags 0x30): every button reads -2.
    Action(54).state = kActionPressed | kActionDown;
    // One bit of the 0x30 mask is enough to close input. The value -2 then counts as up (case 0)
    // but not as released this frame, which is -1.
    player->m_flags = 0x10;
    EXPECT_TRUE(Test(11, 0));
    EXPECT_FALSE(Test(11, 1));
    EXPECT_FALSE(Test(11, 2));
    EXPECT_FALSE(Test(11, 3));
    EXPECT_TRUE(Test(21, 54)) << "condition 21 passes with input disabled";
    EXPECT_FALSE(Test(21, 54, kSCConditionNegate));
    player->m_flags = 0;
    gGT.gameMode = Player::kGameModeNoInput;
    EXPECT_FALSE(player->IsInputEnabled());
    gGT.gameMode = 0;
    // A player without an input slot has no input either, even with clear flags and an ordinary
    // game mode. The slot goes back to 0 to show that nothing else was blocking.
    player->m_inputSlot = -1;
    EXPECT_FALSE(player->IsInputEnabled());
    player->m_inputSlot = 0;
    EXPECT_TRUE(player->IsInputEnabled());
}

// Condition 21 passes while the action named by its operand is not held, and 23 passes when that
// action was released. Numbers outside the map (300, -4, 999) read as no state at all, so 21
// passes for them and 23 fails.
TEST_F(PlayerConditions, ActionConditionsReadTheirOperandAndOutOfMapActionsAreNotHeld) {
    Action(34).state = kActionDown;
    EXPECT_FALSE(Test(21, 34)) << "held: not up";
    EXPECT_TRUE(Test(21, 34, kSCConditionNegate));
    EXPECT_TRUE(Test(21, 300)) << "an action outside the map reads not held";
    EXPECT_TRUE(Test(21, -4));
    // This record serves twice: condition 23 reads it by action number, and button condition 17 at
    // the end reads it as a release.
    Action(25).state = kActionReleased;
    EXPECT_TRUE(Test(23, 25));
    EXPECT_FALSE(Test(23, 26));
    EXPECT_FALSE(Test(23, 999));
    // Buttons 16 and 17 read actions 34 and 25.
    EXPECT_TRUE(Test(16, 1));
    EXPECT_TRUE(Test(17, 2));
}

// The operand is a period in frames, measured from lastFidgetTime. With the period 3 an elapsed
// 100 ms still fails and 101 ms passes. A pass stores the current time, so the next call sees no
// time gone by.
TEST_F(PlayerConditions, TheFidgetTimerPassesOncePerPeriodAndNotWhileTimeStands) {
    const uint32_t saved = gGT.gameTimeMs;
    player->lastFidgetTime = 1000;
    gGT.gameTimeMs = 1000;
    EXPECT_FALSE(Test(359, 3)) << "time stands still";
    gGT.gameTimeMs = 1100;
    EXPECT_FALSE(Test(359, 3)) << "not quite 3 frames";
    gGT.gameTimeMs = 1101;
    EXPECT_TRUE(Test(359, 3));
    EXPECT_EQ(player->lastFidgetTime, 1101u);
    EXPECT_FALSE(Test(359, 3)) << "once per period";
    // No time has passed since the last pass, so the plain result is false; honouring the negate
    // bit would give true.
    EXPECT_FALSE(Test(359, 3, kSCConditionNegate)) << "the negate bit is ignored";
    gGT.gameTimeMs = saved;
}

// The four rope conditions compare a value that is 0 without a rope, so operand 0 passes and 1
// fails. Conditions 2 and 345 likewise compare a player field with the operand for equality.
TEST_F(PlayerConditions, RopeConditionsAreZeroWithoutARope) {
    for (int16_t id : {230, 231, 232, 233}) {
        EXPECT_TRUE(Test(id, 0)) << id;
        EXPECT_FALSE(Test(id, 1)) << id;
    }
    player->locomotionStyle = 3;
    EXPECT_TRUE(Test(2, 3));
    EXPECT_FALSE(Test(2, 4));
    player->activeGearKind = 6;
    EXPECT_TRUE(Test(345, 6));
    EXPECT_TRUE(Test(345, 5, kSCConditionNegate));
}

}  // namespace
