// The running game's cinematic: the demo globals script plays the start
// unit's cinematic 0 from its stream, headless on the demo data.
#include "game_run_fixture.h"

#include <regex>

TEST_F(GameRunTest, TheDemoCinematicPlaysItsSixtyFramesInStepWithItsStreamAndFiresItsEventOnce) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "150"}, {"VEMRA_TRACE", "cine,stream"}, {"VEMRA_LOG", "1"}}, &errors), 0)
        << errors;
    EXPECT_NE(errors.find(", cinematic frames 60,"), std::string::npos) << errors;
    // Frames 0 to 59, each once and in order, none decoded before the stream plays.
    const std::regex frame("trace cine ([0-9]+) frame ([0-9]+) fraction ([0-9.]+)\n");
    int32_t expected = 0, playingPass = -1, firstPass = -1;
    const std::regex playing("trace stream ([0-9]+) demo_cine state 4 ");
    std::smatch m;
    if (std::regex_search(errors, m, playing)) playingPass = std::stoi(m[1]);
    for (auto it = std::sregex_iterator(errors.begin(), errors.end(), frame); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(std::stoi((*it)[2]), expected) << errors;
        const float fraction = std::stof((*it)[3]);
        EXPECT_TRUE(fraction >= 0.0f && fraction < 1.0f) << fraction;
        if (expected == 0) firstPass = std::stoi((*it)[1]);
        ++expected;
    }
    EXPECT_EQ(expected, 60);
    ASSERT_GE(playingPass, 0) << errors;
    EXPECT_GE(firstPass, playingPass);
    // Event 7 rises on frame 10 and stays up: it fires once, and the demo
    // globals' event receiver hears it once.
    const auto count = [&](const std::regex& line) {
        return std::distance(std::sregex_iterator(errors.begin(), errors.end(), line), std::sregex_iterator());
    };
    EXPECT_EQ(count(std::regex("trace cine [0-9]+ event 7\n")), 1) << errors;
    EXPECT_EQ(count(std::regex("demo: cine event 7\n")), 1) << errors;
}
