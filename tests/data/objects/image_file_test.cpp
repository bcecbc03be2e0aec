// Pictures of the data folder: "image\<name>.raw" read through the game's
// file stack into a render image, and the files that are refused with
// "Cannot open image" (missing, short of their texels, no size, no known
// format), leaving no image behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "data/objects/image_file.h"
#include "data/res/resolve_section.h"
#include "datagen/demo_ui_images.h"
#include "datagen/texture_writer.h"
#include "render/backend/formats/render_image_format.h"
#include "render/backend/pc_render_image.h"
#include "../res/res_test_support.h"

namespace {

using namespace qel;

// The debug sink is a plain function without a context argument, so the captured text has to live
// outside the fixture. It is emptied in SetUp and before each refused file.
std::string g_log;
void Capture(const DebugChannel*, const char* text) { g_log += text; }

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitResolveSections("");
        // The sink and the threshold are process-wide. The old values are kept here and put back
        // in TearDown, so later tests log as before.
        m_sink = SetDebugSink(&Capture);
        m_threshold = GetDebugLogThreshold();
        SetDebugLogThreshold(100);
        g_log.clear();
    }
    void TearDown() override {
        SetDebugLogThreshold(m_threshold);
        SetDebugSink(m_sink);
        ShutdownResolveSections();
    }
    restest::FsStack m_stack;
    DebugSink m_sink = nullptr;
    int32_t m_threshold = 0;
};

TEST_F(ImageFileTest, AWholeFileBecomesAnImageOfItsHeadersSize) {
    // The loader takes the bare name and adds the folder and the extension itself.
    m_stack.Write("image/title.raw", datagen::BuildSolidRenderImage(6, 4, 0x28C878));
    IRenderImage* image = LoadImageFile("title", 0);
    ASSERT_NE(image, nullptr) << g_log;
    uint32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    EXPECT_EQ(w, 6u);
    EXPECT_EQ(h, 4u);
    EXPECT_NE(static_cast<PCRenderImage*>(image)->GetTexture(), nullptr);
    // The test holds the reference that LoadImageFile returned, so the texture is looked at before
    // this release.
    image->Release();
    EXPECT_EQ(g_log.find("Cannot open image"), std::string::npos) << g_log;
}

TEST_F(ImageFileTest, FilesThatCannotBeAWholeImageAreRefusedByPath) {
    const std::vector<uint8_t> whole = datagen::BuildSolidRenderImage(4, 2, 0xC82828);
    // The header still gives 4 by 2, so only the missing last byte can cause the refusal.
    std::vector<uint8_t> shortByOne = whole;
    shortByOne.pop_back();
    const std::vector<uint8_t> headerOnly(whole.begin(), whole.begin() + 100);
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;  // empty: no file at all
    } cases[] = {
        {"missing", {}},
        {"short", shortByOne},
        {"header_cut", headerOnly},
        {"no_width", datagen::BuildRenderImage(3, 0, 2, std::vector<uint8_t>(32, 0xFF))},
        {"no_height", datagen::BuildRenderImage(3, 4, 0, std::vector<uint8_t>(32, 0xFF))},
        {"unknown_format", datagen::BuildRenderImage(kRenderImageFormatCount, 4, 2, std::vector<uint8_t>(32, 0xFF))},
    };
    for (const Case& c : cases) {
        // The label is also the file name: each case has its own path, and the missing one is
        // never written.
        if (!c.bytes.empty()) m_stack.Write(std::string("image/") + c.label + ".raw", c.bytes);
        g_log.clear();
        EXPECT_EQ(LoadImageFile(c.label, 0), nullptr) << c.label;
        // The file is written with a forward slash, but the message names it with a backslash.
        const std::string message = std::string("Cannot open image: image\\") + c.label + ".raw";
        EXPECT_NE(g_log.find(message), std::string::npos) << c.label << "\n" << g_log;
    }
}

}  // namespace
