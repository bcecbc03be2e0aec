// The mouse state gameplay reads: the cursor moved by the frame's movement
// and kept on the screen, the overlay's cursor following it, and the
// scripted mouse controls feeding it through player 1's controller like the
// real mouse.
#include "input/mouse_state.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "input/input_controller.h"
#include "input/mouse_cursor.h"
#include "input/player_devices.h"
#include "input/scripted_input.h"
#include "platform/os/clock.h"

namespace {

// Saves and restores the globals these tests change, since the loop pass, the controller slot, the
// script and the mouse state all outlive a single test.
class MouseStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pass = gMainLoopPass;
        m_saved = gInputControllers[0];
        INPUT_ClearScriptedInput();
        INPUT_ResetMouseState();
    }
    void TearDown() override {
        // A test may leave here early with the slot still holding the address of its own local
        // controller, so the saved pointer goes back in any case.
        gInputControllers[0] = m_saved;
        INPUT_ClearScriptedInput();
        INPUT_ResetMouseState();
        qel::ClearTestClock();
        gMainLoopPass = m_pass;
    }
    uint32_t m_pass = 0;
    InputController* m_saved = nullptr;
};

TEST_F(MouseStateTest, TheCursorMovesByEachFramesMovementAndStaysOnTheScreen) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        float dx, dy;
        // The position expected after the step, from 0 to 1 and carried over from the step before:
        // 0.6 + 0.6 is held at 1, and a NaN dx leaves x alone while y still gains 0.25.
        float x, y;
    } steps[] = {
        {0.1f, -0.2f, 0.6f, 0.3f}, {0.0f, 0.0f, 0.6f, 0.3f},  {0.6f, -0.5f, 1.0f, 0.0f},
        {nan, 0.25f, 1.0f, 0.25f}, {-3.0f, 0.0f, 0.0f, 0.25f},
    };
    EXPECT_EQ(INPUT_GetMouseState().cursorX, 0.5f) << "it starts centred";
    for (const Step& s : steps) {
        INPUT_UpdateMouseStateFrom(s.dx, s.dy, 0x2, true);
        const MouseState& m = INPUT_GetMouseState();
        EXPECT_FLOAT_EQ(m.cursorX, s.x) << s.dx << " " << s.dy;
        EXPECT_FLOAT_EQ(m.cursorY, s.y) << s.dx << " " << s.dy;
        EXPECT_TRUE(m.present);
        EXPECT_EQ(m.buttons, 0x2u);
        // The overlay runs from -1 to 1, so 0.6 becomes 0.2 and 0.3 becomes -0.4; y keeps its
        // direction.
        EXPECT_FLOAT_EQ(GetMouseCursorState().x, s.x * 2.0f - 1.0f) << "the overlay's cursor follows";
        EXPECT_FLOAT_EQ(GetMouseCursorState().y, s.y * 2.0f - 1.0f);
    }
    // The movement is kept as given, although the cursor could only go from 1 to 0.
    EXPECT_EQ(INPUT_GetMouseState().deltaX, -3.0f);
    INPUT_UpdateMouseStateFrom(nan, nan, 0, false);
    EXPECT_EQ(INPUT_GetMouseState().deltaX, 0.0f) << "a broken movement is none";
}

TEST_F(MouseStateTest, AScriptNamingMouseControlsMovesAndPressesTheMouseOfPlayerOne) {
    std::vector<ScriptedInputLine> lines;
    std::string error;
    // Each line gives a pass, a control and its value, which holds until another line changes it;
    // axis17 therefore keeps moving the cursor in pass 2.
    ASSERT_TRUE(INPUT_ParseScriptedInput("0 axis16 0.1\n0 axis17 -0.2\n0 button97 1\n2 axis16 0\n", "s", &lines, &error))
        << error;
    INPUT_SetScriptedInput(lines);
    EXPECT_TRUE(INPUT_ScriptedInputNamesMouse());
    PCCombinationInputDevice device;
    InputController controller(&device);
    // The mouse state reads player 1's controller from this slot.
    gInputControllers[0] = &controller;
    qel::SetTestClockMicroseconds(1'000'000);
    struct Pass {
        uint32_t pass;
        // In pass 2 axis16 is 0, so x stays at 0.7, while y would reach -0.1 and is held at 0.
        float x, y;
    } passes[] = {{0, 0.6f, 0.3f}, {1, 0.7f, 0.1f}, {2, 0.7f, 0.0f}};
    for (const Pass& p : passes) {
        gMainLoopPass = p.pass;
        qel::AdvanceTestClockMicroseconds(33333);
        // The controller must take in the script's values before the mouse state reads them.
        controller.Update();
        INPUT_UpdateMouseState();
        const MouseState& m = INPUT_GetMouseState();
        EXPECT_TRUE(m.present) << "the script stands in for a mouse";
        EXPECT_NEAR(m.cursorX, p.x, 1e-5f) << "pass " << p.pass;
        EXPECT_NEAR(m.cursorY, p.y, 1e-5f) << "pass " << p.pass;
        EXPECT_EQ(m.buttons, 0x2u) << "button 97 is the mouse's second";
    }
    // The script's mouse controls come from the mouse, its pad ones from the pad.
    std::vector<InputEvent> events(512);
    // Cut to the number of events returned, so the search below skips the unused entries.
    events.resize(static_cast<size_t>(device.PollEvents(events.data(), 512, false)));
    uint32_t scriptedSource = 0;
    for (const InputEvent& e : events)
        if (e.kind == kInputEventButton && e.index == 97 && e.value == 1.0f) scriptedSource = e.sources;
    EXPECT_EQ(scriptedSource, kInputSourceMouse);

    // A pad-only script names no mouse; without a controller the mouse is absent.
    ASSERT_TRUE(INPUT_ParseScriptedInput("0 A_Button 1\n0 Right_Stick_X 0.8\n", "s", &lines, &error));
    INPUT_SetScriptedInput(lines);
    EXPECT_FALSE(INPUT_ScriptedInputNamesMouse());
    // Without a controller the update also drops the button bit left from the passes above.
    gInputControllers[0] = nullptr;
    INPUT_UpdateMouseState();
    EXPECT_FALSE(INPUT_GetMouseState().present);
    EXPECT_EQ(INPUT_GetMouseState().buttons, 0u);
}

}  // namespace
