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
// passes from pass 30). The camera follows the hero throughout; it does not
// turn with it at once, but swings after it at the demo's 180 degrees a
// second (a quarter turn in half a second) and stands behind it again well
// within two thirds of a second of the turn's start, and stays there.
TEST_F(GameRunTest, AfterAQuarterTurnTheGameCameraSettlesBehindTheHero) {
    const fs::path script = dir.Path() / "turn.txt";
    std::ofstream(script) << "30 axis0 -1\n34 axis0 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_TRACE", "player,camera"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    const std::vector<FollowSample> trace = FollowTrace(errors);
    ASSERT_GT(trace.size(), 100u) << errors;
    const float degree = 3.14159265f / 180.0f;
    const FollowSample* before = nullptr;
    const FollowSample* during = nullptr;
    for (const FollowSample& s : trace) {
        EXPECT_EQ(s.camera.mode, 11) << "pass " << s.pass;
        // What the camera follows is the hero's own place.
        EXPECT_NEAR(Length3(s.camera.target, s.hero), 0.0f, 1.0f) << "pass " << s.pass;
        if (s.pass == 28) before = &s;
        if (s.pass == 36) during = &s;
        if (s.pass >= 50) EXPECT_LT(std::fabs(OffBehind(s)), 3.0f * degree) << "pass " << s.pass;
    }
    ASSERT_NE(before, nullptr);
    ASSERT_NE(during, nullptr);
    EXPECT_LT(std::fabs(OffBehind(*before)), 1.0f * degree) << "behind the hero at the start";
    EXPECT_GT(std::fabs(OffBehind(*during)), 20.0f * degree) << "the camera swings after the hero, not with it";
    EXPECT_NEAR(std::remainder(trace.back().yaw - before->yaw, 6.2831853f), 90.0f * degree, 1.0f * degree)
        << "a quarter turn left";
}

// Pictures of the walkthrough as the game draws it (OpenGL, full-screen
// effects and depth of field off), each the last picture of a walkthrough
// run cut at its point by VEMRA_FRAMES: standing at the start once the
// camera has settled behind the hero after its first quarter turn, at the
// first route's end past the platform, hanging from the ledge, and swimming
// across the pool after its dive. In each the
// hero (drawn unlit in its own colours) covers at least 1 % of the picture's
// middle third in its front or back colour and the camera stands outside the
// ledge wall; at the start the yard's floor fills most of the lower half;
// hanging, the camera looks at the wall from the hero's side and the wall's
// light stone covers at least 5 % of the middle third about the hero (the
// hero hangs near the wall's north corner, so the wall fills the picture's
// left, the yard beyond the corner its right); and the pictures
// differ from one another. On the way to the ledge the push block comes
// between hero and camera and pulls the camera in to within 200 of the
// hero; once past it, the camera goes back out (at the settings' distance
// rate) to more than 600 by the time the hero hangs.
TEST_F(GameRunTest, TheWalkthroughsPicturesShowTheHeroInTheYard) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "gl"}}, &errors), 0) << errors;
    WriteShadowSettings(config / "settings.txt", false);
    auto rgb = [](uint32_t argb) {
        return std::array<int, 3>{static_cast<int>(argb >> 16 & 0xFF), static_cast<int>(argb >> 8 & 0xFF),
                                  static_cast<int>(argb & 0xFF)};
    };
    const std::array<int, 3> front = rgb(datagen::kHeroFrontColour), back = rgb(datagen::kHeroBackColour);
    const std::array<int, 3> floor = rgb(datagen::kYardFloorColour);
    const std::array<int, 3> stone = rgb(datagen::kYardStructureColour);
    const float* wall = datagen::kYardLedgeWall;
    struct Point {
        const char* what;
        int frames;
        bool floorBelow, wallBehind;
    } points[] = {
        {"standing at the start", 44, true, false},
        {"at the route's end", 300, false, false},
        {"hanging from the ledge", 450, false, true},
        {"swimming across the pool", 1710, false, false},
    };
    const unsigned pulledFrom = 360, pulledTo = 380;
    std::vector<Picture> pictures;
    for (const Point& p : points) {
        const fs::path shot = dir.Path() / ("walk-" + std::to_string(p.frames) + ".ppm");
        ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "gl"}, {"VEMRA_FRAMES", std::to_string(p.frames)},
                                {"VEMRA_INPUT", (data / "walkthrough.txt").string()}, {"VEMRA_SHOT", shot.string()},
                                {"VEMRA_TRACE", "camera"}},
                           &errors),
                  0)
            << p.what << "\n" << errors;
        const std::vector<CameraTraceLine> camera = CameraTrace(errors);
        ASSERT_FALSE(camera.empty()) << p.what;
        const float* eye = camera.back().pos;
        EXPECT_FALSE(eye[0] > wall[0] && eye[0] < wall[2] && eye[1] > wall[1] && eye[1] < wall[3] &&
                     eye[2] < datagen::kYardLedgeWallHeight)
            << p.what << ": the camera at " << eye[0] << " " << eye[1] << " " << eye[2] << " is inside the ledge wall";
        if (p.wallBehind) {
            EXPECT_GT(eye[0], wall[2]) << p.what << ": the camera looks at the wall from the hero's side";
            float nearest = 1e9f;
            for (const CameraTraceLine& t : camera)
                if (t.frame >= static_cast<int>(pulledFrom) && t.frame <= static_cast<int>(pulledTo))
                    nearest = std::min(nearest, Length3(t.pos, t.look));
            EXPECT_LT(nearest, 200.0f) << p.what << ": the push block pulls the camera in";
            EXPECT_GT(Length3(eye, camera.back().look), 600.0f) << p.what << ": and it goes back out";
        }
        const Picture picture = ReadPicture(shot);
        ASSERT_GT(picture.width * picture.height, 0u) << p.what;
        const unsigned w = picture.width, h = picture.height;
        size_t hero = 0, wallSeen = 0, middle = 0;
        for (unsigned y = h / 3; y < 2 * h / 3; ++y)
            for (unsigned x = w / 3; x < 2 * w / 3; ++x) {
                const std::array<int, 3> c = picture.At(x, y);
                hero += c == front || c == back;
                wallSeen += c == stone;
                ++middle;
            }
        EXPECT_GE(hero * 100, middle) << p.what << ": the hero covers " << hero << " of " << middle;
        if (p.wallBehind)
            EXPECT_GE(wallSeen * 20, middle) << p.what << ": the ledge wall covers " << wallSeen << " of " << middle;
        if (p.floorBelow) {
            size_t floorSeen = 0, lower = 0;
            for (unsigned y = h / 2; y < h; ++y)
                for (unsigned x = 0; x < w; ++x) {
                    floorSeen += picture.At(x, y) == floor;
                    ++lower;
                }
            EXPECT_GE(floorSeen * 4, lower * 3) << p.what << ": the floor covers " << floorSeen << " of " << lower;
        }
        pictures.push_back(picture);
    }
    ASSERT_EQ(pictures.size(), std::size(points));
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b) {
            ASSERT_EQ(pictures[a].rgb.size(), pictures[b].rgb.size());
            size_t differ = 0;
            for (size_t i = 0; i + 2 < pictures[a].rgb.size(); i += 3)
                differ += pictures[a].rgb.compare(i, 3, pictures[b].rgb, i, 3) != 0;
            EXPECT_GT(differ * 4, pictures[a].rgb.size() / 3)
                << points[a].what << " and " << points[b].what << ": more than a quarter of the pixels differ";
        }
}
