// The game camera as a player sees it in the running game: it follows the
// hero and, left alone, settles behind it again after the hero turns.
#include "game_run_fixture.h"

#include "datagen/hero_writer.h"
#include "datagen/yard_traversal.h"

namespace {

// One main-loop pass: the hero's place and yaw from the player trace, with
// the camera line traced in the same pass (it comes just before).
struct FollowSample {
    unsigned pass = 0;
    float hero[3] = {}, yaw = 0.0f;
    CameraTraceLine camera;
};
std::vector<FollowSample> FollowTrace(const std::string& errors) {
    std::vector<FollowSample> out;
    std::istringstream lines(errors);
    std::vector<CameraTraceLine> camera;
    bool haveCamera = false;
    CameraTraceLine last;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("trace camera ", 0) == 0) {
            camera = CameraTrace(line);
            haveCamera = camera.size() == 1;
            if (haveCamera) last = camera[0];
            continue;
        }
        FollowSample s;
        int player = -1;
        if (!haveCamera || std::sscanf(line.c_str(), "trace player pass %u player %d pos %f %f %f yaw %f", &s.pass, &player,
                                       &s.hero[0], &s.hero[1], &s.hero[2], &s.yaw) != 6 ||
            player != 0)
            continue;
        s.camera = last;
        out.push_back(s);
        haveCamera = false;
    }
    return out;
}

// How far (radians, -pi..pi) the camera stands from straight behind the hero,
// seen from above. The hero at yaw r faces (sin r, -cos r): behind it lies
// the bearing r + pi/2.
float OffBehind(const FollowSample& s) {
    const float bearing = std::atan2(s.camera.pos[1] - s.hero[1], s.camera.pos[0] - s.hero[0]);
    return std::remainder(bearing - (s.yaw + 1.5707964f), 6.2831853f);
}

}  // namespace

// The hero turns left in place a quarter turn (the stick held for four
// passes from pass 130, once the demo cinematic, about frames 29 to 89, has
// given the game camera back and the demo shake after it has ended). The
// camera follows the hero throughout; it does not turn with it at once, but
// swings after it at the demo's 180 degrees a second (a quarter turn in half
// a second) and stands behind it again well within two thirds of a second
// of the turn's start, and stays there.
TEST_F(GameRunTest, AfterAQuarterTurnTheGameCameraSettlesBehindTheHero) {
    const fs::path script = dir.Path() / "turn.txt";
    std::ofstream(script) << "130 axis0 -1\n134 axis0 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "200"}, {"VEMRA_TRACE", "player,camera"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    const std::vector<int> cinematic = CinematicCameraFrames(errors);
    ASSERT_FALSE(cinematic.empty()) << errors;
    ASSERT_LT(cinematic.back(), 120) << "the game camera back before the turn";
    const std::vector<FollowSample> trace = FollowTrace(errors);
    ASSERT_GT(trace.size(), 100u) << errors;
    const float degree = 3.14159265f / 180.0f;
    const FollowSample* before = nullptr;
    const FollowSample* during = nullptr;
    for (const FollowSample& s : trace) {
        EXPECT_EQ(s.camera.mode, 11) << "pass " << s.pass;
        // What the camera follows is the hero's own place.
        EXPECT_NEAR(Length3(s.camera.target, s.hero), 0.0f, 1.0f) << "pass " << s.pass;
        if (s.pass == 128) before = &s;
        if (s.pass == 136) during = &s;
        if (s.pass >= 150) EXPECT_LT(std::fabs(OffBehind(s)), 3.0f * degree) << "pass " << s.pass;
    }
    ASSERT_NE(before, nullptr);
    ASSERT_NE(during, nullptr);
    EXPECT_LT(std::fabs(OffBehind(*before)), 1.0f * degree) << "behind the hero at the start";
    EXPECT_GT(std::fabs(OffBehind(*during)), 20.0f * degree) << "the camera swings after the hero, not with it";
    EXPECT_NEAR(std::remainder(trace.back().yaw - before->yaw, 6.2831853f), 90.0f * degree, 1.0f * degree)
        << "a quarter turn left";
}
