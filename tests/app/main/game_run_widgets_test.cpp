// The text and menu widget values in the running game: the first menu's
// screen reads its text, debug-text and entry members as it is entered, and
// its menu, which took its choice item as its one resolvable initial entry.
#include "game_run_fixture.h"

namespace game_run {
namespace {

TEST_F(GameRunTest, TheFirstMenuReadsItsWidgetMembers) {
    std::string errors;
    ASSERT_EQ(RunToEnd({"-main_menu"}, {{"VEMRA_LOG", "1"}, {"VEMRA_FRAMES", "4"}}, &errors), 0) << errors;
    for (const char* line : {"demo: text 12 9", "demo: debug null", "demo: entry 63", "demo: menu entries 1",
                             "demo: choice 2", "demo: option 2"})
        EXPECT_NE(errors.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << errors;
}

}  // namespace
}  // namespace game_run
