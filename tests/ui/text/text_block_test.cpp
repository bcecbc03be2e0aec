// Text blocks: measuring, fitting and sizing, wrapping, alignment, reveal,
// the glyph quads the draw hands over, and what happens without room.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/backend/frame_vertex_buffer.h"
#include "render/backend/pc_primitive.h"
#include "ui/text/test_font.h"
#include "ui/text/text_renderer.h"

namespace {

using qel::PrimitiveVertex;
using qel::UIRect;
using qel::Vector4;

// One glyph as drawn. Here y grows upwards, so y1, the top, is the larger value, unlike the pixel
// rows of the screen text.
struct Quad {
    float x0, x1, y0, y1;  // left, right, bottom, top
    float uLeft, uRight;
    uint32_t colour;
};
std::vector<Quad> g_quads;
std::vector<uint32_t> g_flags;
// Raw vertex bytes, for the test that compares two draws bit for bit. They live out here because
// the sink lambda that fills them captures nothing.
std::vector<uint8_t> g_bytes;

// Flags are stored once for a call and quads once for a glyph, so the two lists do not share
// indices. Vertex 0 is the top left corner, 1 gives the right edge and 3 the bottom.
void Sink(const qel::PCTexture*, const PrimitiveVertex* v, int32_t count, uint32_t flags, float) {
    g_flags.push_back(flags);
    for (int32_t i = 0; i < count; ++i, v += 4)
        g_quads.push_back(Quad{v[0].x, v[1].x, v[3].y, v[0].y, v[0].u, v[1].u, v[0].color});
}

constexpr float kCell = 16.0f;          // the demo font's line height
// A size of 20 is 20 of 448 screen rows on a screen 20 units high, about 0.893 units. Divided by
// the cell height of 16 this gives about 0.0558 units for each font unit, the factor for every
// sized expectation below.
constexpr float kSize20 = 20.0f / 448.0f * 20.0f / kCell;  // the scale of size 20

UIRect Rect(float x0, float y0, float x1, float y1) {
    UIRect r;
    r.min = Vector4(x0, y0, 20.0f, 0.0f);
    r.max = Vector4(x1, y1, 20.0f, 0.0f);
    return r;
}

// The fixture installs no font. Each test that needs one makes it a local, so that it can choose
// the glyph widths or do without, and that font is released before TearDown runs.
class TextBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_quads.clear();
        g_flags.clear();
        TEXT_SetQuadSink(Sink);
    }
    // Empties the queue while the sink is still set, so that blocks a test queued but did not draw
    // are not left for the next one.
    void TearDown() override {
        DrawTextBlocks();
        TEXT_SetQuadSink(nullptr);
    }
    // Clears the quads first, so that index 0 is the first glyph of this draw. The flags are
    // cleared in SetUp alone and pile up over a test's draws.
    static void Draw() {
        g_quads.clear();
        DrawTextBlocks();
    }
    // Backslash 9 and slash 5 wide, so the quads show which glyph was drawn.
    static datagen::FontSpec Spec() {
        // The glyph table starts at the space, code 32, so a character's index is its code less
        // 32: 60 for the backslash and 15 for the slash.
        datagen::FontSpec spec = datagen::DemoFontSpec(0);
        spec.glyphs['\\' - 32].width = 9.0f;
        spec.glyphs['/' - 32].width = 5.0f;
        return spec;
    }
};

TEST_F(TextBlockTest, BackslashIsDrawnAsASlashAndEscSwitchesTheAccentWithoutTakingRoom) {
    InstalledTestFont font(Spec());
    TextRenderer::Main()->AddText("a\\b", Rect(-10, -10, 10, 10), 20, false);
    Draw();
    ASSERT_EQ(g_quads.size(), 3u);
    EXPECT_NEAR(g_quads[1].x1 - g_quads[1].x0, 5.0f * kSize20, 1e-5f) << "the slash's width";
    EXPECT_EQ(g_flags[0], 0x10044u);
    // The first ESC turns the accent colour on and the second turns it off, so five characters
    // give three quads and only the middle one is coloured. The literal is split to keep 'b' and
    // 'c' out of the hex escapes.
    TextRenderer::Main()->AddText("a\x1b" "b\x1b" "c", Rect(-10, -10, 10, 10), 20, false);
    Draw();
    ASSERT_EQ(g_quads.size(), 3u);
    EXPECT_EQ(g_quads[0].colour, 0x80FFFFFFu);
    EXPECT_EQ(g_quads[1].colour, 0x80F9CE14u);
    EXPECT_EQ(g_quads[2].colour, 0x80FFFFFFu);
    // The distance is one plain advance, the 11 wide cell less 1, just as if no ESC stood between
    // the letters.
    EXPECT_NEAR(g_quads[1].x0 - g_quads[0].x0, 10.0f * kSize20, 1e-5f) << "ESC takes no room";
}

TEST_F(TextBlockTest, AnEmptyTextMeasuresNothingAndIsOneLineHigh) {
    InstalledTestFont font;
    EXPECT_EQ(TextRenderer::MeasureStringWidth(""), 0.0f);
    EXPECT_EQ(TextRenderer::MeasureStringWidth(nullptr), 0.0f);
    TextRenderer::Main()->AddText("", Rect(-10, -10, 10, 10), 20, false);
    const TextBlock* b = TextRenderer::GetLastBlock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->lineCount, 1);
    EXPECT_NEAR(b->extents.max.y - b->extents.min.y, kCell * kSize20, 1e-5f);
    // Unsized and fitted, an empty text has no scale rather than an infinite one.
    TextRenderer::Main()->AddText("", Rect(-10, -10, 10, 10), 0, false);
    // A fit divides the rectangle by the text's size, and the width here is 0. Both scales must
    // come out as 0, since an infinite one would spread into the bounds checked below.
    TextRenderer::SetFitInside();
    b = TextRenderer::GetLastBlock();
    EXPECT_EQ(b->heightFit, 0.0f);
    EXPECT_EQ(b->widthFit, 0.0f);
    UIRect bounds;
    b->GetBounds(bounds);
    EXPECT_TRUE(std::isfinite(bounds.min.y) && std::isfinite(bounds.max.x));
}

TEST_F(TextBlockTest, SizeTwentyDrawsCellsTwentyPixelsOfThe448HighScreen) {
    // With a reference height of 16, equal to the line height, or with 0, the result must be the
    // same: 20 x 20 / 448, about 0.893 units.
    for (float reference : {16.0f, 0.0f}) {
        datagen::FontSpec spec = datagen::DemoFontSpec(0);
        spec.referenceHeight = reference;  // 0: the line height stands in
        InstalledTestFont font(spec);
        TextRenderer::Main()->AddText("H", Rect(-10, -10, 10, 10), 20, false);
        Draw();
        ASSERT_EQ(g_quads.size(), 1u);
        EXPECT_NEAR(g_quads[0].y1 - g_quads[0].y0, 20.0f * 20.0f / 448.0f, 1e-5f) << reference;
        EXPECT_NEAR(g_quads[0].y1, 10.0f, 1e-5f) << "the first line hangs from the top";
    }
}

TEST_F(TextBlockTest, UnsizedTextWithoutFitIsStretchedToTheRectangle) {
    InstalledTestFont font;
    // Size 0 means unsized: the scale then comes from the rectangle, separately for x and y unless
    // a fit is chosen.
    TextRenderer::Main()->AddText("ab", Rect(0, 0, 40, 34), 0, false);
    Draw();
    ASSERT_EQ(g_quads.size(), 2u);
    // Widest line 2 x 10, height 17: x by 40 / 20, y by 34 / 17.
    EXPECT_NEAR(g_quads[0].x1 - g_quads[0].x0, 11.0f * 2.0f, 1e-4f);
    EXPECT_NEAR(g_quads[0].y1 - g_quads[0].y0, 16.0f * 2.0f, 1e-4f);
    TextRenderer::Main()->AddText("ab", Rect(0, 0, 40, 34), 0, false);
    // The setters work on the block added last, so they have to come after its AddText and before
    // the draw that drops it.
    TextRenderer::SetFitHeight();
    Draw();
    EXPECT_NEAR(g_quads[0].x1 - g_quads[0].x0, 11.0f * 2.0f, 1e-4f) << "fitted to the height alone";
    // The width now gives 20 / 20 = 1 and the height 34 / 17 = 2. Fitting inside takes 1 for both
    // axes, so the cell stays 16 high.
    TextRenderer::Main()->AddText("ab", Rect(0, 0, 20, 34), 0, false);
    TextRenderer::SetFitInside();
    Draw();
    EXPECT_NEAR(g_quads[0].y1 - g_quads[0].y0, 16.0f * 1.0f, 1e-4f) << "the smaller of the two";
}

TEST_F(TextBlockTest, CentringFlagsCentreEveryLineOnItsOwnWidthAndTheBlockVertically) {
    InstalledTestFont font;
    TextRenderer::Main()->AddText("ab\nabcd", Rect(-10, -10, 10, 10), 20, false);
    TextRenderer::SetAlignment(kTextAlignCentreX | kTextAlignCentreY);
    Draw();
    // The line break draws no quad, so quads 0 and 1 are the first line and quad 2 starts the
    // second.
    ASSERT_EQ(g_quads.size(), 6u);
    const float advance = 10.0f * kSize20, lh = kCell * kSize20;
    // Line widths count advances: two make about 1.116 units and four about 2.232, so the lines
    // start near -0.558 and -1.116.
    EXPECT_NEAR(g_quads[0].x0, -10.0f + (20.0f - 2 * advance) * 0.5f, 1e-4f);
    EXPECT_NEAR(g_quads[2].x0, -10.0f + (20.0f - 4 * advance) * 0.5f, 1e-4f);
    // Each line is about 0.893 high, so the pair reaches from that far above 0 to that far below
    // it.
    EXPECT_NEAR(g_quads[0].y1, lh, 1e-4f) << "two lines centred on 0";
    EXPECT_NEAR(g_quads[2].y0, -lh, 1e-4f);
    TextRenderer::Main()->AddText("ab", Rect(-10, -10, 10, 10), 20, false);
    TextRenderer::SetAlignment(kTextAlignRight | kTextAlignBottom);
    Draw();
    EXPECT_NEAR(g_quads[0].x0, 10.0f - 2 * advance, 1e-4f);
    EXPECT_NEAR(g_quads[0].y0, -10.0f, 1e-4f);
}

// In these cases the character at index i, line breaks included, shows reveal - 1 - i of its
// width, held to 1 at most. With 2.5, A is whole and B gets 0.5. With 3.0, C gets 0 but still has
// a quad of no width. With 2.0, the break uses up index 1 and B falls below 0, so it has no quad.
// A negative count shows the whole text.
TEST_F(TextBlockTest, TheRevealCountShowsWholeGlyphsThenAPartThenNothing) {
    InstalledTestFont font;
    const float width = 11.0f * kSize20;
    const struct {
        const char* text;
        float reveal;
        std::vector<float> widths;
    } cases[] = {
        {"ABC", 2.5f, {width, width * 0.5f}},
        {"ABC", 3.0f, {width, width, 0.0f}},
        {"ABC", -1.0f, {width, width, width}},
        {"A\nBC", 2.0f, {width}},  // the line break counts
    };
    for (const auto& c : cases) {
        TextRenderer::Main()->AddText(c.text, Rect(-10, -10, 10, 10), 20, false);
        TextRenderer::SetRevealCount(c.reveal);
        Draw();
        ASSERT_EQ(g_quads.size(), c.widths.size()) << c.text << " " << c.reveal;
        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_NEAR(g_quads[i].x1 - g_quads[i].x0, c.widths[i], 1e-5f) << c.text << " " << c.reveal << " " << i;
    }
}

TEST_F(TextBlockTest, WrappingBreaksAtSpacesAndKeepsAWideWordWhole) {
    InstalledTestFont font;
    // Room for three glyphs: advances of 10 and cells of 11 at the size's scale.
    const float right = 32.0f * kSize20;
    const struct {
        const char* text;
        const char* wrapped;
        int32_t lines;
    } cases[] = {
        {"abc def", "abc\ndef", 2},
        {"abcdefgh", "abcdefgh", 1},
        {"abcdefgh ij", "abcdefgh\nij", 2},  // the break waits for the next space
        {"ab\ncd ef", "ab\ncd\nef", 3},
    };
    for (const auto& c : cases) {
        // Three glyphs end at 10 + 10 + 11 = 31, within the 32 units of room; a fourth would end
        // at 41.
        TextRenderer::Main()->AddText(c.text, Rect(0, -10, right, 10), 20, true);
        const TextBlock* b = TextRenderer::GetLastBlock();
        ASSERT_NE(b, nullptr);
        // Wrapping turns a space into a line feed in the block's own text, so the length stays the
        // same. A word too wide for the line is never split.
        EXPECT_EQ(std::string(b->text), c.wrapped) << c.text;
        EXPECT_EQ(b->lineCount, c.lines) << c.text;
    }
    TextRenderer::Main()->AddText("abc def", Rect(0, -10, right, 10), 20, false);
    EXPECT_EQ(std::string(TextRenderer::GetLastBlock()->text), "abc def") << "no wrap flag";
}

TEST_F(TextBlockTest, ClippedGlyphsAreCutAtTheRectangle) {
    InstalledTestFont font;
    const float cell = 11.0f * kSize20;
    TextRenderer::Main()->AddText("abcdef", Rect(0, -10, cell * 1.5f, 10), 20, false);
    // The flags are set separately for width and height. Fixing the width is what makes the draw
    // cut glyphs at the rectangle's sides.
    TextRenderer::SetFixedSize(true, false);
    Draw();
    // a whole, b cut at the edge; c and beyond wholly outside.
    ASSERT_EQ(g_quads.size(), 2u);
    // In font units the edge is at 16.5: b runs from 10 to 21 and is cut there, while c would
    // start at 20 and gets no quad.
    EXPECT_NEAR(g_quads[1].x1, cell * 1.5f, 1e-5f);
    UIRect bounds;
    TextRenderer::Main()->AddText("ab", Rect(0, -10, 5, 10), 20, false);
    // With both flags set the bounds are those of the rectangle, 5 wide, although the two glyphs
    // take only about 1.2.
    TextRenderer::SetFixedSize(true, true);
    TextRenderer::GetLastBlock()->GetBounds(bounds);
    EXPECT_FLOAT_EQ(bounds.max.x, 5.0f) << "a fixed size is the rectangle's";
    EXPECT_FLOAT_EQ(bounds.min.y, -10.0f);
}

TEST_F(TextBlockTest, AFullArenaDropsBlocksAndNoScratchRoomDrawsNothing) {
    InstalledTestFont font;
    const std::string long_(1000, 'x');
    int32_t queued = 0;
    for (int32_t i = 0; i < 100; ++i) {
        TextBlock* before = TextBlocks_Head();
        TextRenderer::Main()->AddText(long_.c_str(), Rect(-10, -10, 10, 10), 20, false);
        // A block that was queued becomes the new head of the list, so an unchanged head means
        // that AddText dropped the text for want of room.
        if (TextBlocks_Head() != before) ++queued;
    }
    EXPECT_GT(queued, 0);
    EXPECT_LT(queued, 100);
    EXPECT_LE(TextArena_Used(), kTextArenaBytes);
    DrawTextBlocks();
    EXPECT_EQ(TextArena_Used(), 0u) << "the draw resets the arena";

    qel::FrameVertexBuffer& scratch = qel::GetFrameVertexBuffer();
    const uint32_t used = scratch.used;
    // Marks the frame's vertex buffer as full, so the draw has nowhere to build its quads. The
    // text arena is separate and was just reset, so the block itself can still be queued.
    scratch.used = qel::FrameVertexBuffer::kBytes;
    TextRenderer::Main()->AddText("abc", Rect(-10, -10, 10, 10), 20, false);
    Draw();
    EXPECT_TRUE(g_quads.empty());
    EXPECT_EQ(TextBlocks_Head(), nullptr) << "the frame's blocks are dropped";
    EXPECT_EQ(scratch.used, qel::FrameVertexBuffer::kBytes) << "the count is put back";
    // The buffer is shared by the whole program, so its old count has to go back or later draws
    // would find no room either.
    scratch.used = used;
}

TEST_F(TextBlockTest, WithoutAFontNothingIsQueued) {
    // Makes sure that no font is installed, whatever ran before. Queries then give null or 0, and
    // the setters find no block to change.
    ReleaseTextSystem();
    EXPECT_EQ(TextRenderer::Main(), nullptr);
    EXPECT_EQ(TextRenderer::GetLineHeight(), 0.0f);
    TextRenderer::SetFitHeight();  // no block: nothing
    EXPECT_EQ(TextBlocks_Head(), nullptr);
}

TEST_F(TextBlockTest, TheBlockTransformCarriesEveryCorner) {
    InstalledTestFont font;
    TextRenderer::Main()->AddText("a", Rect(0, 0, 10, 10), 20, false);
    qel::Matrix4 shift;
    // The translation sits in the last row, so the glyph's left edge moves from 0 to 100.
    shift.m[3][0] = 100.0f;
    TextRenderer::SetBlockTransform(shift);
    Draw();
    ASSERT_EQ(g_quads.size(), 1u);
    EXPECT_NEAR(g_quads[0].x0, 100.0f, 1e-5f);
}

}  // namespace

namespace {

// A block drawn the common way (no transform, clip or reveal, its lines
// measured once while queued) gives the same extents and the same quad bytes
// as the same block measured again and drawn by the general path.
TEST_F(TextBlockTest, TheCommonBlockIsMeasuredAndDrawnExactlyAsTheGeneralPathDoes) {
    InstalledTestFont font;
    struct Case {
        const char* text;
        int32_t alignment;
    };
    // The texts cover what could make the two paths differ: several lines, accent switches and a
    // backslash, two-byte characters, a bad byte, an empty first line and no text at all.
    const Case cases[] = {
        {"The quick\nbrown fox jumps", kTextAlignCentreX | kTextAlignCentreY},
        {"ab\x1b" "cd\x1b" "e\\f/g", kTextAlignRight | kTextAlignBottom},
        {"\xc3\xa9t\xc3\xa9\nA", kTextAlignCentreX},
        {"ab\xff" "cd\nlonger line", kTextAlignCentreX},  // a bad byte ends the first line's measure
        {"\nsecond only", kTextAlignRight},
        {"", kTextAlignCentreX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::vector<uint8_t>> bytes;
        std::vector<UIRect> extents;
        for (const bool general : {false, true}) {
            TextRenderer::Main()->AddText(c.text, Rect(-12, -9, 12, 9), 20, false);
            TextRenderer::SetAlignment(c.alignment);
            if (general) {
                // A count far above any text's length hides nothing, but the block now has a
                // reveal and so leaves the common path.
                TextRenderer::SetRevealCount(1000.0f);
                TextRenderer::SetFitHeight();  // measures the extents again; the size keeps the scale
            }
            // The extents are read before the draw, because drawing drops the queued blocks.
            extents.push_back(TextRenderer::GetLastBlock()->extents);
            TEXT_SetQuadSink([](const qel::PCTexture*, const PrimitiveVertex* v, int32_t count, uint32_t, float) {
                const auto* b = reinterpret_cast<const uint8_t*>(v);
                g_bytes.insert(g_bytes.end(), b, b + count * 4 * sizeof(PrimitiveVertex));
            });
            g_bytes.clear();
            DrawTextBlocks();
            bytes.push_back(g_bytes);
            // The usual sink goes back in each round, as the lambda serves only this comparison.
            TEXT_SetQuadSink(Sink);
        }
        // Compared as bytes and not within a tolerance: the two paths must agree in every bit, so
        // even 0 against -0 would fail.
        EXPECT_EQ(std::memcmp(&extents[0], &extents[1], sizeof(UIRect)), 0);
        EXPECT_EQ(bytes[0], bytes[1]);
    }
}

}  // namespace
