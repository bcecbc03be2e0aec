// The picture and gauge widget values in the running game: the first menu's
// screen reads its meter, slider and bitmap members as it is entered, and
// the main menu's bitmap shows its texture in its square at the centre of
// the front end's picture once the intro has played.
#include "game_run_fixture.h"

#include "datagen/demo_ui_pictures.h"
#include "datagen/mesh_writer.h"

namespace game_run {
namespace {

TEST_F(GameRunTest, TheFrontEndReadsItsGaugesAndShowsItsBitmap) {
    const fs::path shot = dir.Path() / "front.ppm";
    std::string errors;
    ASSERT_EQ(RunToEnd({"-main_menu"},
                       {{"VEMRA_LOG", "1"}, {"VEMRA_GFX", "gl"}, {"VEMRA_FRAMES", "40"}, {"VEMRA_SHOT", shot.string()}},
                       &errors),
              0)
        << errors;
    const std::string bitmap = "demo: bitmap " + std::to_string(datagen::DemoBitmapTexture());
    for (const std::string& line : {std::string("demo: meter 100.000000"), std::string("demo: slider 150.000000"), bitmap})
        EXPECT_NE(errors.find(line + "\n"), std::string::npos) << line << "\n" << errors;

    // The square is kDemoBitmapSide of the root square (the picture's
    // height) on a side; its texture is one colour, drawn in white.
    const Picture picture = ReadPicture(shot);
    ASSERT_GT(picture.width, 0u);
    const double side = datagen::kDemoBitmapSide * picture.height;
    const double cx = picture.width * datagen::kDemoBitmapCentre[0], cy = picture.height * datagen::kDemoBitmapCentre[1];
    const uint32_t c = datagen::kDemoModelTextureColor;
    const std::array<int, 3> texture = {static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                                        static_cast<int>(c & 0xFF)};
    for (double f : {-0.4, 0.0, 0.4}) {
        EXPECT_EQ(picture.At(static_cast<unsigned>(cx + f * side), static_cast<unsigned>(cy)), texture) << f;
        EXPECT_EQ(picture.At(static_cast<unsigned>(cx), static_cast<unsigned>(cy + f * side)), texture) << f;
    }
    for (double f : {-0.6, 0.6}) {
        EXPECT_NE(picture.At(static_cast<unsigned>(cx + f * side), static_cast<unsigned>(cy)), texture) << f;
        EXPECT_NE(picture.At(static_cast<unsigned>(cx), static_cast<unsigned>(cy + f * side)), texture) << f;
    }
}

}  // namespace
}  // namespace game_run
