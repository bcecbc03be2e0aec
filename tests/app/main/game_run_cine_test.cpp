// The running game's cinematic: the demo globals script plays the start
// unit's cinematic 0 from its stream, headless on the demo data.
#include "game_run_fixture.h"

#include <regex>

TEST_F(GameRunTest, TheDemoCinematicPlaysItsSixtyFramesInStepWithItsStreamAndFiresItsEventOnce) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "150"}, {"VEMRA_TRACE", "cine,stream,camera"}, {"VEMRA_LOG", "1"}}, &errors),
              0)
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
    // Its camera track holds player 0's camera for its frames: the cinematic
    // camera in one run of frames, its first at the pass of frame 0 (camera
    // frames count from pass 1), then the game camera again, following the
    // hero 900 from the point 150 above it.
    const std::vector<int> cinematic = CinematicCameraFrames(errors);
    ASSERT_GE(cinematic.size(), 60u) << errors;
    EXPECT_LE(cinematic.size(), 62u);
    EXPECT_EQ(cinematic.back() - cinematic.front() + 1, static_cast<int>(cinematic.size())) << "one run of frames";
    EXPECT_EQ(cinematic.front() + 1, firstPass);
    int after = 0;
    for (const CameraTraceLine& t : CameraTrace(errors)) {
        EXPECT_TRUE(t.frame < cinematic.front() || t.frame > cinematic.back()) << "frame " << t.frame;
        EXPECT_EQ(t.mode, 11) << "frame " << t.frame;
        if (t.frame < cinematic.back()) continue;
        ++after;
        const float raised[3] = {t.target[0], t.target[1], t.target[2] + 150.0f};
        EXPECT_NEAR(Length3(t.look, raised), 0.0f, 3.0f) << "frame " << t.frame;
        EXPECT_NEAR(Length3(t.pos, t.look), 900.0f, 1.0f) << "frame " << t.frame;
        EXPECT_NEAR(t.fov, 1.0472f, 1e-4f) << "frame " << t.frame;
    }
    EXPECT_GT(after, 40) << errors;
    EXPECT_NE(errors.find(", camera mode 11"), std::string::npos) << errors;
}
