// Fonts: the glyph lookup with its fallback and replacement, the ASCII
// cache, and the check a font record passes before a font is made of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "data/objects/loaded_section.h"
#include "data/res/dtp_data_section.h"
#include "datagen/font_writer.h"
#include "ui/text/font.h"
#include "ui/text/screen_text.h"
#include "ui/text/test_font.h"
#include "ui/text/text_renderer.h"

namespace {

datagen::FontSpec SpecOf(const std::vector<uint32_t>& codes) {
    datagen::FontSpec spec;
    for (size_t i = 0; i < codes.size(); ++i)
        spec.glyphs.push_back(FontGlyphRecord{codes[i], 10.0f + static_cast<float>(i), 16.0f * i, 0.0f});
    return spec;
}

TEST(Font, LookupFallsBackToTheSecondRecordThenTheReplacementThenTheFirstGlyph) {
    TestFont primary(SpecOf({32, 'a', 'b', 'r', kFontReplacementCode}));
    TestFont second(SpecOf({'z', 0x3042}));
    ASSERT_NE(primary.Record(), nullptr);
    ASSERT_NE(second.Record(), nullptr);
    const Font font(primary.Record(), second.Record());
    bool fallback = true;
    EXPECT_EQ(font.Lookup(160, &fallback)->code, 32u) << "no-break space is a space";
    EXPECT_FALSE(fallback);
    EXPECT_EQ(font.Lookup(0x3042, &fallback)->code, 0x3042u);
    EXPECT_TRUE(fallback) << "present only in the fallback";
    EXPECT_EQ(font.Lookup(0x4E00, &fallback)->code, kFontReplacementCode);
    EXPECT_FALSE(fallback);
    EXPECT_EQ(font.Ascii('q')->code, uint32_t{'r'}) << "a missing letter caches the next glyph";
    EXPECT_EQ(font.Ascii('a')->code, uint32_t{'a'});

    TestFont plain(SpecOf({'A', 'B', 'C'}));
    const Font noReplacement(plain.Record(), nullptr);
    EXPECT_EQ(noReplacement.Lookup(0x4E00, nullptr)->code, uint32_t{'A'}) << "no replacement glyph: the first";
    EXPECT_EQ(noReplacement.Ascii('z')->code, uint32_t{'A'}) << "past the table's end";
    EXPECT_EQ(noReplacement.Ascii(10)->code, uint32_t{'A'});
}

TEST(Font, ARecordThatCannotBeReadMakesNoFont) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        datagen::FontSpec spec;
        size_t cut;
    };
    std::vector<Case> cases;
    cases.push_back({"no glyphs", SpecOf({}), 0});
    cases.push_back({"glyph table cut off", SpecOf({'a', 'b', 'c'}), 8});
    cases.push_back({"record cut off", SpecOf({'a'}), 16 + 40});
    cases.push_back({"codes out of order", SpecOf({'b', 'a'}), 0});
    datagen::FontSpec badMetric = SpecOf({'a'});
    badMetric.lineHeight = nan;
    cases.push_back({"a metric not a number", badMetric, 0});
    datagen::FontSpec badGlyph = SpecOf({'a'});
    badGlyph.glyphs[0].width = std::numeric_limits<float>::infinity();
    cases.push_back({"a glyph width not a number", badGlyph, 0});
    for (const Case& c : cases) {
        const LoadedSection section(datagen::BuildFontSection(1, c.spec), c.cut);
        const char* why = nullptr;
        EXPECT_EQ(FONT_CheckRecord(section.As<void>(), section.Size(), &why), nullptr) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
    }
    const LoadedSection good(datagen::BuildFontSection(1, SpecOf({'a', 'a', 'b'})));
    EXPECT_NE(FONT_CheckRecord(good.As<void>(), good.Size()), nullptr) << "equal codes are in order";
}

TEST(Font, TheTextSystemTakesItsFontsFromDataItemsAndRefusesBadOnes) {
    DTP_ClearStore();
    DTPDataSection dtp;
    LoadFontItem(dtp, 5, datagen::DemoFontSpec(0));
    LoadFontItem(dtp, 6, SpecOf({'b', 'a'}));
    InitTextSystemFromItems(5, -1);
    ASSERT_NE(TextRenderer::Main(), nullptr);
    EXPECT_EQ(TextRenderer::Alternate(), nullptr);
    EXPECT_GT(TextRenderer::MeasureStringWidth("abc"), 0.0f);
    InitTextSystemFromItems(6, -1);
    EXPECT_EQ(TextRenderer::Main(), nullptr) << "a bad record makes no font";
    EXPECT_EQ(TextRenderer::MeasureStringWidth("abc"), 0.0f);
    QueueScreenText("abc", false);
    EXPECT_TRUE(ScreenText_Queued().empty()) << "without a font text does nothing";
    InitTextSystemFromItems(7, -1);
    EXPECT_EQ(TextRenderer::Main(), nullptr) << "a missing item";
    InitTextSystemFromItems(5, 6);
    ASSERT_NE(TextRenderer::Main(), nullptr);
    EXPECT_EQ(TextRenderer::Alternate(), nullptr) << "the unreadable second record counts as none";
    ReleaseTextSystem();
    DTP_ClearStore();
}

}  // namespace
