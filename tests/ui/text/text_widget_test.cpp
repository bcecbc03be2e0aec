// The text widgets: the block each draw queues (text, fit, size, alignment,
// colour, transform, reveal), the extent they measure and what a copy takes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/shell/shell_services.h"
#include "ui/text/screen_text.h"
#include "ui/text/test_font.h"
#include "ui/text/text_renderer.h"
#include "ui/text/text_widget.h"
#include "ui/widgets/widget_tree.h"

namespace {

using namespace qel;

// Each test draws into the renderer's queue and reads the last block back, so the queue has to be
// empty when a test starts. The font member is built before SetUp and destroyed after TearDown, so
// the flush there still has a font installed.
class TextWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { UI_SetScreenAspect(false); }
    // Empties the queue. Without it a block left by one test would still be the last one in the
    // next, and a check for a null block would fail.
    void TearDown() override { DrawScreenText(); }
    // The caller owns the widget and deletes it. The size of 0.5 by 0.2 comes out as 10 by 4
    // units, so a size of 1 is 20 units.
    static UIDebugText* Make() {
        auto* t = new UIDebugText();
        t->SetSize(0.5f, 0.2f, 0.0f);
        return t;
    }
    InstalledTestFont font;
};

TEST_F(TextWidgetTest, ANewDebugTextShowsNullFittedToItsHeight) {
    UIDebugText* t = Make();
    t->Draw();
    const TextBlock* b = TextRenderer::GetLastBlock();
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->text, "null");
    EXPECT_EQ(b->fitHeight, 1);
    EXPECT_EQ(b->fitWidth, 0);
    EXPECT_EQ(b->size, 0);
    // The flipped screen rectangle: 10 x 4 units about the root's centre.
    EXPECT_FLOAT_EQ(b->rect.max.x - b->rect.min.x, 10.0f);
    EXPECT_FLOAT_EQ(b->rect.max.y - b->rect.min.y, 4.0f);
    EXPECT_EQ(b->colour, 0xFFFFFFFFu) << "the current colour with the effective alpha";
    EXPECT_EQ(GetTextColor(), 0x80FFFFFFu) << "the text colour is put back";
    delete t;
}

TEST_F(TextWidgetTest, ASizeOverridesTheFitAndAFitSetterResetsIt) {
    UIDebugText* t = Make();
    t->SetTextSize(20);
    t->SetAlignmentFlags(kTextAlignCentreX | kTextAlignCentreY);
    t->SetClip(true, false);
    t->wrap = 1;
    t->Draw();
    const TextBlock* b = TextRenderer::GetLastBlock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size, 20);
    EXPECT_EQ(b->fitHeight, 0) << "sized text is not fitted";
    EXPECT_EQ(b->alignment, kTextAlignCentreX | kTextAlignCentreY);
    EXPECT_EQ(b->clipX, 1);
    EXPECT_EQ(b->wrap, 1);
    const struct {
        void (UIDebugText::*set)();
        bool height, width;
    } setters[] = {{&UIDebugText::SetFitHeight, true, false},
                   {&UIDebugText::SetFitWidth, false, true},
                   {&UIDebugText::SetFitInside, true, true},
                   {&UIDebugText::SetNoFit, false, false}};
    for (const auto& s : setters) {
        // Set again on each pass, so the zero below comes from this setter and not from the one
        // before it.
        t->SetTextSize(20);
        (t->*s.set)();
        EXPECT_EQ(t->TextSize(), 0);
        EXPECT_EQ(t->FitHeight().Value(), s.height);
        EXPECT_EQ(t->FitWidth().Value(), s.width);
    }
    delete t;
}

TEST_F(TextWidgetTest, AHiddenTextQueuesNothingAndATransparentOneStillQueues) {
    UIDebugText* t = Make();
    t->Hide();
    t->Draw();
    EXPECT_EQ(TextRenderer::GetLastBlock(), nullptr);
    t->Show();
    // The colour packs alpha in the top byte, then red, green and blue: alpha 0 gives 00, red 1
    // gives FF, and green 0.5 is 127.5 of 255, kept as 80 hex.
    t->SetColor(1.0f, 0.5f, 0.0f, 0.0f);
    t->Draw();
    const TextBlock* b = TextRenderer::GetLastBlock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->colour, 0x00FF8000u) << "drawn invisible";
    // Flushes the block of the plain Draw, so the null below can only mean that DrawLayer0 queued
    // nothing.
    DrawScreenText();
    t->DrawLayer0();
    EXPECT_EQ(TextRenderer::GetLastBlock(), nullptr) << "the layer pass skips a widget without alpha";
    delete t;
}

TEST_F(TextWidgetTest, ARotatedTextTurnsItsGlyphsAndTheRevealCountGoesWithTheBlock) {
    UIDebugText* t = Make();
    t->SetRotation(0.0f, 0.0f, 90.0f);
    t->SetRevealCount(2.5f);
    t->Draw();
    const TextBlock* b = TextRenderer::GetLastBlock();
    ASSERT_NE(b, nullptr);
    Matrix4 expected;
    t->ComputeTransform(expected);
    // Compared bit for bit, as the block must carry the very matrix the widget computes; the sine
    // of 90 degrees below only needs to be near 1.
    EXPECT_EQ(std::memcmp(&b->transform, &expected, sizeof expected), 0);
    EXPECT_NEAR(b->transform.m[0][1], 1.0f, 1e-6f) << "a quarter turn";
    EXPECT_EQ(b->revealCount, 2.5f);
    delete t;
}

TEST_F(TextWidgetTest, TheExtentIsTheMeasuredBlocksSize) {
    UIDebugText* t = Make();
    t->SetText("");
    t->SetTextSize(20);
    t->UpdateExtent();
    // 16 * 20 / 448 is about 0.714, and times 20 / 16 that gives about 0.893 units for one line at
    // size 20.
    const float line = 16.0f * 20.0f / 448.0f * 20.0f / 16.0f;
    EXPECT_NEAR(t->Extent().Value().y, line, 1e-5f) << "one line high";
    EXPECT_EQ(t->Extent().Value().x, 0.0f);
    const TextBlock* b = TextRenderer::GetLastBlock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->colour, 0u) << "measured invisibly";
    delete t;
}

TEST_F(TextWidgetTest, ALocalisedTextReadsTheTableAndCopiesKeepTheirOwnFlags) {
    SetLocalTextLookup([](int id) -> const char* { return id == 42 ? "answer" : nullptr; });
    auto* text = new UIText();
    text->SetText(42);
    EXPECT_STREQ(text->GetText(), "answer");
    char* copy = text->GetTextCopy();
    EXPECT_STREQ(copy, "answer");
    UIHeap_Free(copy);
    text->SetSize(0.5f, 0.2f, 0.0f);
    text->Draw();
    ASSERT_NE(TextRenderer::GetLastBlock(), nullptr);
    EXPECT_STREQ(TextRenderer::GetLastBlock()->text, "answer");
    auto* debug = new UIDebugText();
    // Takes the resolved string, not the id: the lookup is removed right after this, and the clone
    // made later still reads "answer".
    debug->SetTextFromProperty(&text->Text());
    EXPECT_STREQ(debug->GetTextValue(), "answer");
    SetLocalTextLookup(nullptr);

    debug->SetTextSize(12);
    debug->SetClip(true, true);
    debug->wrap = 1;
    debug->secondFont = 1;
    // Set away from the 1 expected of the clone, so a copied flag would show. The reveal count of
    // 3 does the same against -1.
    debug->buttonIcons = 0;
    debug->player = 1;
    debug->SetPixelSize(true);
    debug->SetAlignmentFlags(kTextAlignRight);
    debug->SetRevealCount(3.0f);
    auto* clone = dynamic_cast<UIDebugText*>(debug->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetTextValue(), "answer");
    EXPECT_EQ(clone->TextSize(), 12);
    EXPECT_EQ(clone->wrap, 1);
    EXPECT_EQ(clone->secondFont, 1);
    EXPECT_EQ(clone->player, 1);
    EXPECT_TRUE(clone->IsPixelSize());
    EXPECT_EQ(clone->Alignment().Value(), kTextAlignRight);
    EXPECT_EQ(clone->buttonIcons, 1) << "not copied";
    EXPECT_EQ(clone->GetRevealCount(), -1.0f) << "not copied";
    // Given a property of the source, FindIntProperty must return the matching one inside the
    // clone, so addresses are compared and not values.
    EXPECT_EQ(debug->FindIntProperty(&debug->Alignment(), clone), &clone->Alignment());
    EXPECT_EQ(debug->FindIntProperty(&debug->Flags(), clone), &clone->Flags());
    auto* textClone = dynamic_cast<UIText*>(text->Clone());
    ASSERT_NE(textClone, nullptr);
    // The copy of a UIText holds the id, so this needs no lookup installed.
    EXPECT_EQ(textClone->GetTextValue(), 42);
    delete textClone;
    delete clone;
    delete debug;
    delete text;
}

}  // namespace
