// The running game's screen members: the main menu's property members keep
// the values of their initial-data records, and its bool member under the
// reserved screen-flag symbol sets its root's third byte when it starts.
#include "game_run_fixture.h"

TEST_F(GameRunTest, TheMainMenuReadsItsPropertyMembersAndItsReservedFlag) {
    std::string errors;
    ASSERT_EQ(RunToEnd({"-main_menu"}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    const std::string prop = "demo: prop 0.250000 271\n";
    const size_t opened = errors.find("demo: screen menu2 opened\n");
    ASSERT_NE(opened, std::string::npos) << errors;
    const size_t at = errors.find(prop, opened);
    ASSERT_NE(at, std::string::npos) << "the float record and the OR of the five flag words\n" << errors;
    EXPECT_EQ(errors.find(prop, at + 1), std::string::npos) << "once";
    EXPECT_NE(errors.find("demo: screen flag 1\n", at), std::string::npos) << errors;
}
