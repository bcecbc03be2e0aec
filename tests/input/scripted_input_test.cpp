// The scripted input device: the script's lines, its errors, and its events
// following the real devices' events inside each player's device.
#include "input/scripted_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "input/input_controller.h"
#include "input/input_remap_device.h"
#include "input/player_devices.h"

namespace {

// Makes one unforced poll and keeps the events in the order the device wrote them. The buffer is
// cut to the returned count, so back() is the last event written.
std::vector<InputEvent> PollAll(InputDevice& device) {
    std::vector<InputEvent> events(512);
    events.resize(static_cast<size_t>(device.PollEvents(events.data(), 512, false)));
    return events;
}

// The script and the pass counter are global, so each test starts without a script and restores
// the counter; a script left behind would add its events to later tests' devices.
class ScriptedInput : public ::testing::Test {
protected:
    void SetUp() override {
        m_pass = gMainLoopPass;
        INPUT_ClearScriptedInput();
    }
    void TearDown() override {
        INPUT_ClearScriptedInput();
        gMainLoopPass = m_pass;
    }
    uint32_t m_pass = 0;
};

TEST_F(ScriptedInput, LinesNameControlsByTheTableWithCommentsAndPlayerPrefixes) {
    std::vector<ScriptedInputLine> lines;
    std::string error;
    ASSERT_TRUE(INPUT_ParseScriptedInput("# a comment\n\n  40 A_Button 1\r\n"
                                         "41 left_stick_x -0.5   # trailing comment\n"
                                         "7 2:button300 1\n9 1:AXIS20 0.25\n",
                                         "f.txt", &lines, &error))
        << error;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].pass, 40u);
    EXPECT_EQ(lines[0].line, 3);
    // The pad's buttons start at 64 in the player's index space, so 67 is the pad's button 3; its
    // axes start at 8, the left stick's x.
    EXPECT_EQ(lines[0].control, (ControlRef{ControlKind::Button, 67}));
    EXPECT_EQ(lines[1].control, (ControlRef{ControlKind::Axis, 8}));
    EXPECT_FLOAT_EQ(lines[1].value, -0.5f);
    EXPECT_EQ(lines[2].player, 1);
    EXPECT_EQ(lines[2].control, (ControlRef{ControlKind::Button, 300}));
    EXPECT_EQ(lines[3].player, 0);
    EXPECT_EQ(lines[3].control, (ControlRef{ControlKind::Axis, 20}));
}

TEST_F(ScriptedInput, BadLinesAreRefusedNamingFileAndLine) {
    // A button takes 0 to 1 and an axis -1 to 1. 1234567890 is refused as a pass although it would
    // fit in uint32_t, and button384 is one past the last index, 383.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"1 A_Button 1\nx A_Button 1\n", "s.txt:2: bad pass number"},
        {"-1 A_Button 1\n", "s.txt:1: bad pass number"},
        {"1234567890 A_Button 1\n", "s.txt:1: bad pass number"},
        {"1 Nothing 1\n", "s.txt:1: unknown control name \"Nothing\""},
        {"1 3:A_Button 1\n", "s.txt:1: unknown control name \"3:A_Button\""},
        {"1 button384 1\n", "s.txt:1: unknown control name"},
        {"1 A_Button 1x\n", "s.txt:1: bad number"},
        {"1 A_Button nan\n", "s.txt:1: bad number"},
        {"1 A_Button 2\n", "s.txt:1: value out of range"},
        {"1 A_Button -1\n", "s.txt:1: value out of range"},
        {"1 axis8 -1.5\n", "s.txt:1: value out of range"},
        {"1 A_Button\n", "s.txt:1: expected"},
        {"1 A_Button 1 2\n", "s.txt:1: expected"},
    };
    for (const Case& c : cases) {
        std::string error;
        std::vector<ScriptedInputLine> lines;
        EXPECT_FALSE(INPUT_ParseScriptedInput(c.text, "s.txt", &lines, &error)) << c.text;
        // rfind at position 0 tests for a prefix, so a message may go on after the text in the
        // table.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
    }
    std::string error;
    EXPECT_FALSE(INPUT_LoadScriptedInput("/nonexistent/input.txt", &error));
    EXPECT_EQ(error, "/nonexistent/input.txt: cannot be read");
    EXPECT_FALSE(INPUT_HasScriptedInput());
}

TEST_F(ScriptedInput, HeldValuesFollowThePadReleasesOfPlayerOneAndHoldUntilChanged) {
    std::vector<ScriptedInputLine> lines;
    std::string error;
    ASSERT_TRUE(INPUT_ParseScriptedInput("3 A_Button 1\n5 A_Button 0\n3 2:A_Button 1\n", "s", &lines, &error));
    INPUT_SetScriptedInput(lines);
    PCCombinationInputDevice p1;
    // The last event for button 67 is the one that counts, as later events override earlier ones.
    // The -1 stands for no event at all, which keeps that case apart from a release's 0.
    auto last67 = [](const std::vector<InputEvent>& events) {
        float value = -1.0f;
        for (const InputEvent& e : events)
            if (e.kind == kInputEventButton && e.index == 67) value = e.value;
        return value;
    };
    gMainLoopPass = 2;
    EXPECT_EQ(last67(PollAll(p1)), 0.0f) << "before its pass: only the pad's release";
    // Pass 4 has no line of its own: the 1 from pass 3 must be sent again, since the missing pad's
    // release sets button 67 to 0 in every poll.
    for (uint32_t pass : {3u, 4u}) {
        gMainLoopPass = pass;
        const std::vector<InputEvent> events = PollAll(p1);
        EXPECT_EQ(last67(events), 1.0f) << "pass " << pass << ": the script wins over the release before it";
        EXPECT_EQ(events.back().index, 67);
        EXPECT_EQ(events.back().sources, kInputSourcePad);
    }
    gMainLoopPass = 5;
    EXPECT_EQ(last67(PollAll(p1)), 0.0f);

    // The pass is still 5, yet player 2 gets the 1 of its line for pass 3, because the 0 at pass 5
    // is for player 1 only.
    PCSeparateGamepadDevice p2;
    const std::vector<InputEvent> second = PollAll(p2);
    ASSERT_EQ(second.size(), 1u) << "player 2 without a pad: the script alone";
    EXPECT_EQ(second[0].index, 67);
    EXPECT_EQ(second[0].value, 1.0f);
}

// Without a pad the script plays one: its sticks, named as the pad names
// them, reach the controller's four stick axes as a pad's do (the left stick
// on 0 and 1, the right on 2 and 3), and the keyboard's stick still drives 0
// and 1. With no script, a player without a pad has no stick axes.
TEST_F(ScriptedInput, ThePadsSticksOfAScriptReachTheControllersAxesWithoutAPad) {
    std::vector<ScriptedInputLine> lines;
    std::string error;
    ASSERT_TRUE(INPUT_ParseScriptedInput("0 Left_Stick_X 1\n0 Left_Stick_Y -0.5\n0 Right_Stick_X 0.25\n"
                                         "0 Right_Stick_Y -1\n",
                                         "s", &lines, &error))
        << error;
    gMainLoopPass = 0;
    {
        // The lines are parsed but not yet installed here, which gives the baseline of four
        // resting axes.
        PCCombinationInputDevice p1;
        InputRemapDevice remap(&p1);
        remap.ApplyDefaultMapping(false);
        InputController controller(&remap);
        controller.Update();
        for (uint32_t a = 0; a < 4; ++a) EXPECT_EQ(controller.GetAxisValue(a), 0.0f) << "no script, axis " << a;
    }
    INPUT_SetScriptedInput(lines);
    PCCombinationInputDevice p1;
    InputRemapDevice remap(&p1);
    remap.ApplyDefaultMapping(false);
    EXPECT_EQ(remap.virtualStickCount, 1) << "the keyboard's stick stays";
    InputController controller(&remap);
    controller.Update();
    // All four values differ, so swapped axes or a lost sign would show.
    const float expected[4] = {1.0f, -0.5f, 0.25f, -1.0f};
    for (uint32_t a = 0; a < 4; ++a) EXPECT_FLOAT_EQ(controller.GetAxisValue(a), expected[a]) << "axis " << a;
}

}  // namespace
