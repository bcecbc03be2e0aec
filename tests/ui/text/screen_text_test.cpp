// Screen text: the cursor it moves, the nodes it queues, centred lines on
// their box, and the quads the draw hands over on the 512 x 448 screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell/shell_services.h"
#include "core/string/utf8_string.h"
#include "render/backend/pc_primitive.h"
#include "ui/text/button_icons.h"
#include "ui/text/screen_text.h"
#include "ui/text/test_font.h"
#include "ui/text/text_renderer.h"

namespace {

// One call of the quad sink. A test that queues a box and text gets several of these, in the order
// they were drawn.
struct Batch {
    uint32_t flags;
    float depth;
    std::vector<qel::PrimitiveVertex> vertices;
};
std::vector<Batch> g_batches;

// The count is in quads of four vertices, hence count * 4. The vertices are copied so that a test
// can read them after the draw has returned.
void Sink(const qel::PCTexture*, const qel::PrimitiveVertex* v, int32_t count, uint32_t flags, float depth) {
    g_batches.push_back(Batch{flags, depth, std::vector<qel::PrimitiveVertex>(v, v + count * 4)});
}

class ScreenTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        TEXT_SetQuadSink(Sink);
        g_batches.clear();
        // A draw without a view measures for a 4:3 screen: advance factor 1.
        DrawScreenText();
    }
    // Draws whatever the test left queued while the recording sink is still in place, so that no
    // node carries over into the next test.
    void TearDown() override {
        DrawScreenText();
        TEXT_SetQuadSink(nullptr);
    }
    // As a member the font is built before SetUp and destroyed after TearDown, so the draws in
    // both have a text system to work with.
    InstalledTestFont font;
};

TEST_F(ScreenTextTest, TwoLinesLeaveTheCursorAfterTheSecondAndDrawFromTheOrigin) {
    ScreenText_SetOrigin(10.0f, 0.0f);
    ScreenText_SetOffset(100.0f, 50.0f);
    QueueScreenText("x\ny", false);
    const float step = TextRenderer::GetLineHeight();
    // The line step is 17, one more than the 16 high glyph cell, so the vertex heights below are
    // compared with 16 and the line positions with 17.
    EXPECT_FLOAT_EQ(step, 16.0f - 1.0f + 2.0f);
    float x = 0.0f, y = 0.0f;
    ScreenText_GetOffset(&x, &y);
    // The line feed set x back to 0 rather than to the starting offset of 100, so only the advance
    // of 'y', 10, is left.
    EXPECT_FLOAT_EQ(x, TextRenderer::GlyphAdvance('y'));
    EXPECT_FLOAT_EQ(x, 11.0f - 1.0f);
    EXPECT_FLOAT_EQ(y, 50.0f + step);
    const std::vector<ScreenTextEntry> queued = ScreenText_Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_FLOAT_EQ(queued[0].offsetX, 100.0f);
    EXPECT_EQ(queued[0].colour, 0x80FFFFFFu);
    DrawScreenText();
    ASSERT_EQ(g_batches.size(), 1u);
    const Batch& b = g_batches[0];
    EXPECT_EQ(b.flags, 0x10619644u);
    ASSERT_EQ(b.vertices.size(), 8u);
    // Positions are origin plus offset, divided by the 512 x 448 screen: x is 10 + 100 = 110.
    // Vertex 4 opens the second quad, whose offset is 0 and whose x is therefore the origin's 10
    // alone.
    EXPECT_FLOAT_EQ(b.vertices[0].x, 110.0f / 512.0f);
    EXPECT_FLOAT_EQ(b.vertices[0].y, 50.0f / 448.0f);
    EXPECT_FLOAT_EQ(b.vertices[4].x, 10.0f / 512.0f) << "a line feed goes back to the origin";
    EXPECT_FLOAT_EQ(b.vertices[4].y, (50.0f + step) / 448.0f);
    EXPECT_FLOAT_EQ(b.vertices[2].y - b.vertices[0].y, 16.0f / 448.0f);
    ScreenText_GetOffset(&x, &y);
    EXPECT_EQ(x, 0.0f) << "the draw resets the cursor";
    // The origin is shared by all screen text, so it is put back by hand for the tests that
    // follow.
    ScreenText_SetOrigin(0.0f, 0.0f);
}

TEST_F(ScreenTextTest, CentredLinesShareOneBoxDrawnBehindThem) {
    PrintCentred("HELLO\nHI", 380.0f, true);
    const std::vector<ScreenTextEntry> queued = ScreenText_Queued();
    ASSERT_EQ(queued.size(), 2u);
    // The wider line sets the box's left edge, while each line is centred on its own width.
    const float wide = TextRenderer::MeasureStringWidth("HELLO");
    const float step = TextRenderer::GetLineHeight();
    EXPECT_FLOAT_EQ(queued[0].offsetX, 0.5f * (512.0f - wide));
    EXPECT_FLOAT_EQ(queued[1].offsetY, 380.0f + step);
    EXPECT_FALSE(queued[0].boxFlag);
    ASSERT_TRUE(queued[1].boxFlag) << "the last line carries the box";
    EXPECT_FLOAT_EQ(queued[1].box[0], 0.5f * (512.0f - wide));
    EXPECT_FLOAT_EQ(queued[1].box[1], 380.0f);
    // The box spans both line steps: from 380 to 380 + 2 x 17 = 414.
    EXPECT_FLOAT_EQ(queued[1].box[3], 380.0f + 2.0f * step);
    DrawScreenText();
    ASSERT_GE(g_batches.size(), 2u);
    // The box comes out as the first batch although the last node carries it; otherwise it would
    // cover the text. It is drawn 4 pixels larger above and below, from 376 to 418.
    const Batch& box = g_batches[0];
    EXPECT_EQ(box.flags, 0x10618644u);
    ASSERT_EQ(box.vertices.size(), 4u);
    EXPECT_EQ(box.vertices[0].color, 0x40000000u);
    EXPECT_FLOAT_EQ(box.vertices[0].z, 16.1f);
    EXPECT_FLOAT_EQ(box.vertices[0].y, (380.0f - 4.0f) / 448.0f);
    EXPECT_FLOAT_EQ(box.vertices[2].y, (380.0f + 2.0f * step + 4.0f) / 448.0f);
    EXPECT_FLOAT_EQ(g_batches[1].depth, 16.00003f) << "the draw depth value";
}

TEST_F(ScreenTextTest, PrintfIsCutAt1023Bytes) {
    const std::string text(3000, 'w');
    // The long text goes in as an argument, so the limit is shown to apply to the formatted result
    // and not to the format string.
    ScreenText_Printf("%s", text.c_str());
    const std::vector<ScreenTextEntry> queued = ScreenText_Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text, std::string(1023, 'w'));
}

TEST_F(ScreenTextTest, AFixedAdvanceCentresNarrowGlyphsInItsCells) {
    ScreenText_SetFixedAdvance(20.0f);
    QueueScreenText("ab", false);
    // The advance is set back before the draw, yet the quads still sit in cells of 20: the node
    // keeps the advance it was queued with.
    ScreenText_SetFixedAdvance(0.0f);
    float x = 0.0f;
    ScreenText_GetOffset(&x, nullptr);
    EXPECT_FLOAT_EQ(x, 40.0f);
    DrawScreenText();
    ASSERT_EQ(g_batches.size(), 1u);
    // The second cell starts at 20 and the glyph is 11 wide, so half of the 9 left over puts it at
    // 24.5.
    EXPECT_FLOAT_EQ(g_batches[0].vertices[4].x, (20.0f + (20.0f - 11.0f) * 0.5f) / 512.0f);
}

TEST_F(ScreenTextTest, TheStateAccessorsKeepWhatTheySet) {
    EXPECT_EQ(ScreenText_SetColor(0x11223344u), 0x11223344u);
    TextRenderer::SetColor(0xAA, 0xBB, 0xCC);
    EXPECT_EQ(GetTextColor(), 0x11AABBCCu) << "the alpha stays";
    TextRenderer::SetScale(0.5f, 2.0f);
    float sx = 0.0f, sy = 0.0f;
    ScreenText_GetScale(&sx, &sy);
    EXPECT_EQ(sx, 0.5f);
    // Scaling applies to the whole line step, 17 x 2 = 34, but in the width below the one unit
    // taken off each glyph stays unscaled: 11 x 0.5 - 1 = 4.5.
    EXPECT_FLOAT_EQ(TextRenderer::GetLineHeight(), 17.0f * 2.0f);
    EXPECT_FLOAT_EQ(TextRenderer::MeasureStringWidth("a\x01\x02\x1b"), 11.0f * 0.5f - 1.0f) << "1, 2 and 27 take no room";
    TextRenderer::SetScale(1.0f, 1.0f);
    ScreenText_SetDrawDepth(3.0f);
    EXPECT_EQ(ScreenText_GetDrawDepth(), 3.0f);
    QueueScreenText("a", false);
    EXPECT_EQ(ScreenText_Queued()[0].drawDepth, 3.0f);
    // Depth and colour outlive the test, so both go back to the values the other tests expect.
    ScreenText_SetDrawDepth(16.00003f);
    ScreenText_SetColor(0x80FFFFFFu);
}

TEST(ButtonIcons, IconsWithoutAnActionAreCopiedAndThePauseIconNamesItsKey) {
    qel::Utf8String out;
    // U+1800 (6144) and U+180D (6157) in UTF-8.
    ReplaceButtonIcons("a\xE1\xA0\x80" "b\xE1\xA0\x8D" "c", out, 0);
    // An icon with an action turns into a name in angle brackets between two ESC characters. The
    // literals are split because a hex escape runs on through every hex digit, so a 'b' or 'c'
    // straight after one would become part of it.
    const std::string expected = std::string("a\xE1\xA0\x80" "b") + "\x1b<" + kShellTextOutOfRange + ">\x1b" + "c";
    EXPECT_EQ(std::string(out.CStr()), expected);
    // 0x80 is a UTF-8 continuation byte and cannot start a character. The text before it is kept,
    // the rest is dropped, and the earlier contents of the output are replaced.
    ReplaceButtonIcons("ok\x80tail", out, 0);
    EXPECT_STREQ(out.CStr(), "ok") << "a bad lead byte ends the walk";
}

}  // namespace
