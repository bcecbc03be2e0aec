// Pictures of the running game along the walkthrough, as OpenGL draws them:
// these runs read back real frames (llvmpipe), so they are gl tests, run by
// the ThreadSanitizer build only, as every test that needs an OpenGL context.
#include "../main/game_run_fixture.h"

#include "datagen/hero_writer.h"
#include "datagen/terrain_writer.h"
#include "datagen/yard_traversal.h"

// Pictures of the walkthrough as the game draws it (OpenGL, full-screen
// effects and depth of field off), each the last picture of a walkthrough
// run cut at its point by VEMRA_FRAMES: standing at the start after its
// first quarter turn, as the demo cinematic's shot shows it (the cinematic
// holds the camera from about pass 30 to 90, from where the game camera
// stood behind the hero before the turn), at the first route's end past the
// platform, hanging from the ledge, and swimming
// across the pool after its dive. In each the
// hero (drawn unlit in its own colours) covers at least 1 % of the picture's
// middle third in its front or back colour and the camera stands outside the
// ledge wall; at the start the yard's floor, with the demo terrain's strip
// on it along the picture's bottom (drawn for that view), fills most of the
// lower half;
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
    const std::array<int, 3> strip = rgb(datagen::kDemoTerrainColor);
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
                    floorSeen += picture.At(x, y) == floor || picture.At(x, y) == strip;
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
