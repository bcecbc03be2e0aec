// The running game's way back from the pause: the pause menu's one entry,
// focused as the menu opens, is chosen with the Return key (the menus'
// accept action), which closes the menus, and play goes on.
#include "game_run_fixture.h"

// Esc at pass 10 pauses into menu 25; Return at pass 20 chooses the pause
// menu's entry: its screen says so, the menu state goes back to none at that
// pass, its screen closes and leaves the focus stack, and the world steps
// again (more than before the pause, less than a run without one).
TEST_F(GameRunTest, ReturnOnThePauseMenuResumesPlay) {
    const fs::path script = dir.Path() / "resume.txt";
    std::ofstream(script) << "10 button129 1\n12 button129 0\n20 button156 1\n22 button156 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({},
                       {{"VEMRA_FRAMES", "40"}, {"VEMRA_TRACE", "flow"}, {"VEMRA_LOG", "1"},
                        {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    size_t at = 0;
    for (const char* line : {"trace flow menu 10 -1 25\n", "demo: screen menu25 opened\n",
                             "demo: screen menu25 resume\n", "demo: screen menu25 closed\n",
                             "trace flow menu 20 25 -1\n"}) {
        at = errors.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << errors;
    }
    for (const char* field : {", flow state 1,", ", menu state -1, top screen NULL,"})
        EXPECT_NE(errors.find(field), std::string::npos) << field << "\n" << errors;
    const long steps = ExitLineField(errors, "world steps");
    EXPECT_GT(steps, 15) << "play goes on after the pause\n" << errors;
    EXPECT_LE(steps, 31) << "the world stood still while paused\n" << errors;
}
