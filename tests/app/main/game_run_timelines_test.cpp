// The running game's HUD timeline: the level's hint starts a float timeline
// bound by its binding path to a property member, and the string factory
// builds its text; half a second of UI clock later the timeline ends and the
// screen hears of it once, with the property at the last key's value.
#include "game_run_fixture.h"

TEST_F(GameRunTest, TheHudsTimelineEndsOnItsLastKeyAndItsFactoryBuildsItsText) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "150"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    const std::string factory = "[ScriptLog] demo: factory 1.25-7\n";
    const std::string done = "[ScriptLog] demo: timeline done 1.000000\n";
    const size_t built = errors.find(factory);
    ASSERT_NE(built, std::string::npos) << errors;
    EXPECT_EQ(errors.find(factory, built + 1), std::string::npos) << "once";
    const size_t ended = errors.find(done, built);
    ASSERT_NE(ended, std::string::npos) << "the timeline starts with the factory's text\n" << errors;
    EXPECT_EQ(errors.find(done, ended + 1), std::string::npos) << "once";
}
