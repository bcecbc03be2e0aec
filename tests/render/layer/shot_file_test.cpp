// The picture file of VEMRA_SHOT: PPM by default, JPEG by the name's extension.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "render/layer/shot_file.h"

namespace {

// Writes a small two-colour picture to the temporary directory and reads it back, the PPM byte by
// byte and the JPEG through libjpeg. File names carry the process id, so test processes running
// side by side do not overwrite each other's files. The two tests that write a picture remove it
// at the end, and the last one checks calls that must fail.
std::string TempPath(const char* name) {
    return std::string(testing::TempDir()) + "/shot_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened gives an empty vector, because the iterator of a failed stream
// equals the end at once. The last test relies on this.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// 32 x 16 pixels: the left half red, the right half blue (blocks wide enough
// for the JPEG's colour subsampling).
std::vector<uint8_t> TwoColours() {
    // Four bytes a pixel in the order blue, green, red and an unused one, rows packed without
    // padding.
    std::vector<uint8_t> pixels(32 * 16 * 4);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            uint8_t* p = &pixels[(y * 32 + x) * 4];
            const bool left = x < 16;
            p[0] = left ? 0 : 255;   // blue
            p[1] = 0;
            p[2] = left ? 255 : 0;   // red
            p[3] = 0;
        }
    return pixels;
}

TEST(ShotFile, APpmHoldsTheBackBuffersPixelsAsRgb) {
    const std::string path = TempPath("a.ppm");
    const std::vector<uint8_t> pixels = TwoColours();
    ASSERT_TRUE(RENDER_WriteShotFile(path.c_str(), pixels.data(), 32, 16));
    const std::vector<uint8_t> bytes = ReadAll(path);
    const std::string header = "P6\n32 16\n255\n";
    // Three bytes a pixel, as the fourth is dropped. The size must hold before the fixed offsets
    // below are read.
    ASSERT_EQ(bytes.size(), header.size() + 32 * 16 * 3);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(header.size())), header);
    const uint8_t* first = &bytes[header.size()];
    EXPECT_EQ(first[0], 255);
    EXPECT_EQ(first[2], 0);
    // The last pixel of the top row, in the blue half.
    const uint8_t* right = first + 31 * 3;
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[2], 255);
    std::remove(path.c_str());
}

TEST(ShotFile, AJpegNameGivesAJpegThatDecodesToThePicture) {
    EXPECT_TRUE(RENDER_ShotIsJpeg("yard.JPG"));
    EXPECT_TRUE(RENDER_ShotIsJpeg("a/b.jpeg"));
    EXPECT_FALSE(RENDER_ShotIsJpeg("yard.ppm"));
    // The letters alone are no extension without a dot before them.
    EXPECT_FALSE(RENDER_ShotIsJpeg("jpg"));

    const std::string path = TempPath("a.jpg");
    const std::vector<uint8_t> pixels = TwoColours();
    ASSERT_TRUE(RENDER_WriteShotFile(path.c_str(), pixels.data(), 32, 16));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    // The error manager must be in place before the decompressor is created. The standard one ends
    // the process on a fatal error, so a broken file stops the run rather than failing one check.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&info);
    EXPECT_EQ(info.output_width, 32u);
    EXPECT_EQ(info.output_height, 16u);
    ASSERT_EQ(info.output_components, 3);
    std::vector<uint8_t> row(32 * 3);
    JSAMPROW rows[1] = {row.data()};
    std::vector<uint8_t> middle;
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, rows, 1);
        // The counter has already moved on after a read, so at 8 the buffer holds row 7.
        if (info.output_scanline == 8) middle = row;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    ASSERT_EQ(middle.size(), row.size());
    // JPEG is lossy, so the checks use wide limits and columns 4 and 27, well away from the colour
    // edge at 16.
    EXPECT_GT(middle[4 * 3 + 0], 200);   // red on the left
    EXPECT_LT(middle[4 * 3 + 2], 60);
    EXPECT_LT(middle[27 * 3 + 0], 60);   // blue on the right
    EXPECT_GT(middle[27 * 3 + 2], 200);
    std::remove(path.c_str());
}

TEST(ShotFile, AFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
    const std::vector<uint8_t> pixels = TwoColours();
    // The directory is never made, so the file cannot be opened.
    const std::string missingDir = TempPath("no_such_dir") + "/s.jpg";
    EXPECT_FALSE(RENDER_WriteShotFile(missingDir.c_str(), pixels.data(), 32, 16));
    const std::string path = TempPath("empty.ppm");
    EXPECT_FALSE(RENDER_WriteShotFile(path.c_str(), pixels.data(), 0, 16));
    EXPECT_FALSE(RENDER_WriteShotFile(path.c_str(), nullptr, 32, 16));
    // Empty here covers a missing file as well as one of no length.
    EXPECT_TRUE(ReadAll(path).empty());
}

}  // namespace
