// The options screen in the running game: the demo menu opens it, and its
// open event steps the display mode's aspect round its three values back to
// the one the settings hold (16:9 on the null device), applies the mode and
// prints the aspect option it set, then the save screen's default save
// name, the number 1 on an empty save folder.
#include "game_run_fixture.h"

namespace game_run {
namespace {

TEST_F(GameRunTest, TheOptionsScreenStepsTheAspectAndNamesTheFirstFreeSave) {
    const fs::path saves = dir.Path() / "saves";
    std::string errors;
    ASSERT_EQ(RunToEnd({"-main_menu"}, {{"VEMRA_SAVE_DIR", saves.string()}, {"VEMRA_LOG", "1"}, {"VEMRA_FRAMES", "8"}},
                       &errors),
              0)
        << errors;
    for (const std::string line : {"demo: aspect 1", "demo: default save Saved game 1"})
        EXPECT_NE(errors.find(line + "\n"), std::string::npos) << line << "\n" << errors;
}

}  // namespace
}  // namespace game_run
