// The full-screen picture of the running game: the main menu's screen
// acquires its render image as it opens and, on a display wider than 4:3,
// takes the 16:9 variant of the picture, which fills the front end's
// picture behind the screen's bitmap.
#include "game_run_fixture.h"

#include "datagen/demo_ui_images.h"

namespace game_run {
namespace {

TEST_F(GameRunTest, TheMainMenuShowsTheWideVariantOfItsPictureOnAWideDisplay) {
    // A store the gl device accepts, then a 16:9 display without the
    // full-screen effects (they would swap red and blue).
    std::string errors;
    ASSERT_EQ(RunToEnd({"-main_menu"}, {{"VEMRA_GFX", "gl"}, {"VEMRA_FRAMES", "1"}}, &errors), 0) << errors;
    {
        qel::SettingsStore store;
        ASSERT_TRUE(store.Load((config / "settings.txt").string()));
        const char* graphics = "SOFTWARE\\Vantorel\\Quarrystone\\Graphics";
        store.WriteDword(graphics, "AspectRatio", 17778);
        store.WriteDword(graphics, "EnableFullscreenEffects", 0);
        store.WriteDword(graphics, "EnableDepthOfField", 0);
        ASSERT_TRUE(store.Save());
    }
    const fs::path shot = dir.Path() / "picture.ppm";
    ASSERT_EQ(RunToEnd({"-main_menu"},
                       {{"VEMRA_GFX", "gl"}, {"VEMRA_LOG", "1"}, {"VEMRA_FRAMES", "1"}, {"VEMRA_SHOT", shot.string()}},
                       &errors),
              0)
        << errors;
    EXPECT_NE(errors.find(std::string("[UILOG] Render image ") + datagen::kDemoTitleWideImage + " acquired\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find(std::string("Render image ") + datagen::kDemoTitleImage + " acquired"), std::string::npos);

    // The picture covers the screen; the menu's bitmap stands in front of it
    // at the centre, so it is judged about the corners.
    const Picture picture = ReadPicture(shot);
    ASSERT_GT(picture.width, 0u);
    const uint32_t c = datagen::kDemoTitleWideColor;
    const std::array<int, 3> wide = {static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                                     static_cast<int>(c & 0xFF)};
    for (double fx : {0.1, 0.9})
        for (double fy : {0.1, 0.9})
            EXPECT_EQ(picture.At(static_cast<unsigned>(picture.width * fx), static_cast<unsigned>(picture.height * fy)),
                      wide)
                << fx << " " << fy;
}

}  // namespace
}  // namespace game_run
