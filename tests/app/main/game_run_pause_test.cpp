// The running game's pause: the first player's Esc key pauses play into the
// pause menu, which the game flow opens by its id.
#include "game_run_fixture.h"

// Esc held over passes 10-12: one pause, into menu 25; play stays the flow's
// state while the world stops stepping, and the pause menu is the menu state
// and the top screen at exit.
TEST_F(GameRunTest, EscPausesPlayIntoThePauseMenu) {
    const fs::path script = dir.Path() / "pause.txt";
    std::ofstream(script) << "10 button129 1\n12 button129 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_TRACE", "flow"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    EXPECT_NE(errors.find("trace flow menu 10 -1 25\n"), std::string::npos) << errors;
    size_t switches = 0;
    for (size_t at = errors.find("trace flow menu "); at != std::string::npos;
         at = errors.find("trace flow menu ", at + 1))
        ++switches;
    EXPECT_EQ(switches, 1u) << "the held key pauses once";
    for (const char* field : {", flow state 1,", ", menu state 25, top screen menu25,"})
        EXPECT_NE(errors.find(field), std::string::npos) << field << "\n" << errors;
    const long steps = ExitLineField(errors, "world steps");
    EXPECT_GT(steps, 0) << errors;
    EXPECT_LE(steps, 10) << "the world steps only until the pause";
}
