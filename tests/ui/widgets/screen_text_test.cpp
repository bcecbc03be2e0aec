// The screen text queue's running offset and the least font's measures.
#include <gtest/gtest.h>

#include "ui/widgets/screen_text.h"

namespace {

// Queues texts in global state and checks the position each one starts from, where it leaves the
// offset and what drawing the queue does; the second test measures widths without queueing.
TEST(ScreenText, QueuedTextsCarryTheStateAndMoveTheOffsetPastThemselves) {
    // Empties whatever earlier code left queued, so the size check below counts only this test's
    // texts.
    ScreenText_DrawQueued();
    TextRenderer::SetScale(1.0f, 1.0f);
    ScreenText_SetOffset(10.0f, 20.0f);
    ScreenText_SetColor(0x80102030u);
    ScreenText_Queue("abc", 16);
    float x = 0.0f, y = 0.0f;
    ScreenText_GetOffset(&x, &y);
    EXPECT_FLOAT_EQ(x, 10.0f + 3 * 8.0f);
    EXPECT_FLOAT_EQ(y, 20.0f);
    ScreenText_Queue("one\ntwo!", 16);
    ScreenText_GetOffset(&x, &y);
    EXPECT_FLOAT_EQ(x, 4 * 8.0f) << "a line feed starts again at x 0";
    EXPECT_FLOAT_EQ(y, 36.0f);
    ScreenText_Queue(nullptr, 16);
    ASSERT_EQ(ScreenText_Queued().size(), 2u);
    // The second text starts where "abc" ended: 10 + 24.
    EXPECT_FLOAT_EQ(ScreenText_Queued()[1].offsetX, 34.0f);
    EXPECT_EQ(ScreenText_Queued()[1].colour, 0x80102030u);
    const uint64_t drawn = ScreenText_DrawnCount();
    ScreenText_DrawQueued();
    EXPECT_TRUE(ScreenText_Queued().empty());
    EXPECT_EQ(ScreenText_DrawnCount(), drawn + 2);
}

TEST(ScreenText, WidthsSkipControlCodesAndFollowTheScale) {
    TextRenderer::SetScale(0.5f, 2.0f);
    // At scale 0.5 a character is 4 wide. Several lines give the widest one, and the two-byte
    // UTF-8 character counts once.
    const struct {
        const char* text;
        float width;
    } cases[] = {{"", 0.0f}, {"ab", 8.0f}, {"\x1b" "a\x01\x02", 4.0f}, {"ab\nabcd", 16.0f}, {"\xc3\xa9", 4.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(TextRenderer::MeasureStringWidth(c.text), c.width) << c.text;
    EXPECT_FLOAT_EQ(TextRenderer::MeasureStringWidth(nullptr), 0.0f);
    EXPECT_FLOAT_EQ(TextRenderer::GetLineHeight(), 32.0f);
    TextRenderer::SetScale(1.0f, 1.0f);
}

}  // namespace
