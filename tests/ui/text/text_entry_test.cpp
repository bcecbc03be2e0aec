// The text entry: typing and pad entry into the 256-byte buffer, the
// candidate's cycling, Enter and Escape, and the drawn text kept in view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/text/test_font.h"
#include "ui/text/text_entry.h"
#include "ui/text/text_renderer.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_quad.h"
#include "ui/widgets/widget_tree.h"

namespace {

using namespace qel;

// Codes the entry reported to its parent, oldest first.
std::vector<int32_t> g_reported;

// The entry's parent: a focused container that records the codes it gets.
class Parent : public UISuperWidget {
public:
    void OnButtonPressed(int32_t code, int32_t) override { g_reported.push_back(code); }
};

class TextEntryTest : public ::testing::Test {
protected:
    // The order matters for the button tests: the entry reacts to buttons only while it is
    // selected, so its parent goes on the focus stack and then takes it as the focused child. Show
    // is needed too, since a hidden entry ignores typing.
    void SetUp() override {
        g_reported.clear();
        UI_SetScreenAspect(false);
        parent = new Parent();
        entry = new UITextEntry();
        entry->SetSize(0.5f, 0.1f, 0.0f);
        entry->SetSelectable(true);
        parent->AddChild(entry);
        GetWidgetTree().focusStack.FindOrAdd(parent);
        parent->SetFocusedChild(entry);
        entry->Show();
    }
    void TearDown() override {
        // The focus stack refers to the parent, so it is cleared before the parent is deleted.
        GetWidgetTree().focusStack.Clear();
        parent->DestroyChildren();
        delete parent;
    }
    // Sends one call for each code point, so a character of several bytes still arrives as a
    // single key.
    void Type(const std::u32string& text) {
        for (char32_t c : text) entry->OnCharacter(static_cast<uint32_t>(c));
    }
    // Cuts the text at Length, because Text also shows the pad candidate, which is not committed
    // yet.
    std::string Committed() const { return std::string(entry->Text(), static_cast<size_t>(entry->Length())); }
    Parent* parent = nullptr;
    UITextEntry* entry = nullptr;
};

TEST_F(TextEntryTest, TheCommittedTextStaysBelowTheMaximumLength) {
    Type(std::u32string(31, U'a'));
    EXPECT_EQ(entry->Length(), 31);
    Type(U"b");
    EXPECT_EQ(entry->Length(), 31) << "at 31 of 32 a one-byte character is refused";
    entry->OnCharacter(8);
    entry->OnCharacter(8);
    EXPECT_EQ(entry->Length(), 29);
    // The character takes two bytes: 29 + 2 = 31 is still below 32, whereas from 30 it would reach
    // 32 and is refused.
    Type(U"é");
    EXPECT_EQ(entry->Length(), 31);
    entry->OnCharacter(8);
    Type(U"x");
    EXPECT_EQ(entry->Length(), 30);
    Type(U"é");
    EXPECT_EQ(entry->Length(), 30) << "a two-byte character at 30 is refused";
}

TEST_F(TextEntryTest, BackspaceRemovesAWholeSequence) {
    Type(U"a€");
    // One byte for the letter and three for the euro sign; a single backspace takes all three
    // away.
    EXPECT_EQ(entry->Length(), 4);
    entry->OnCharacter(8);
    EXPECT_EQ(Committed(), "a");
    Type(U"#\t\x1f");
    EXPECT_EQ(Committed(), "a") << "'#' and control codes are ignored";
}

TEST_F(TextEntryTest, ThePadCandidateWrapsAtBothEndsOfTheAllowedSet) {
    // The allowed set starts with the space and 'A' and ends with 'z'. Codes 3 and 4 step the
    // candidate back and on, 12 commits it and 11 deletes the last committed character.
    EXPECT_EQ(entry->PreviousCharacter(), 'z') << "from ' ' back to 'z'";
    entry->OnButton(4, 0);
    EXPECT_EQ(entry->Candidate(), ' ') << "from 'z' on to ' '";
    entry->OnButton(4, 0);
    EXPECT_EQ(entry->Candidate(), 'A');
    entry->OnButton(12, 0);
    EXPECT_EQ(Committed(), "A");
    EXPECT_EQ(entry->Candidate(), ' ') << "after committing, the first character again";
    entry->OnButton(3, 0);
    EXPECT_STREQ(entry->Text(), "Az") << "the candidate is shown after the text";
    entry->OnButton(11, 0);
    EXPECT_EQ(entry->Length(), 0);
    parent->ReleaseFocus(entry);
    entry->OnButton(12, 0);
    EXPECT_EQ(entry->Length(), 0) << "buttons only while selected";
}

TEST_F(TextEntryTest, EnterAcceptsTheCommittedTextAndEscapeClearsIt) {
    Type(U"hi");
    entry->OnButton(4, 0);
    EXPECT_STREQ(entry->Text(), "hiA");
    Type(U"\r");
    EXPECT_STREQ(entry->Text(), "hi") << "the candidate goes";
    // Enter reports 105 and hides the entry, and Escape reports 109. The pad step before them
    // reported nothing.
    EXPECT_EQ(g_reported, (std::vector<int32_t>{105}));
    EXPECT_TRUE(entry->Hidden().Value());
    Type(U"x");
    EXPECT_STREQ(entry->Text(), "hi") << "nothing typed while hidden";
    entry->Show();
    Type(U"\x1b");
    EXPECT_EQ(entry->Length(), 0);
    EXPECT_EQ(g_reported, (std::vector<int32_t>{105, 109}));
}

TEST_F(TextEntryTest, ALargeMaximumIsHeldToTheBufferAndTheCandidateNeverOverflowsIt) {
    entry->SetMaximumLength(1000);
    // The buffer has 256 bytes and one is kept for the terminator.
    EXPECT_EQ(entry->MaximumLength(), 255);
    Type(std::u32string(254, U'a'));
    EXPECT_EQ(entry->Length(), 254);
    // 254 + 4 = 258 bytes would not fit, so the candidate is neither shown nor committed by code
    // 12.
    entry->SetAllowedCharacters("\xF0\x9F\x98\x80");  // one four-byte character
    EXPECT_EQ(std::string(entry->Text()).size(), 254u) << "a candidate that does not fit is not shown";
    entry->OnButton(12, 0);
    EXPECT_EQ(entry->Length(), 254);
}

TEST_F(TextEntryTest, ALongTextIsDrawnShiftedLeftSoItsEndShows) {
    InstalledTestFont font;
    std::vector<int32_t> drawn;
    entry->SetTextSize(40);
    Type(std::u32string(30, U'W'));
    // Drawing queues a text block, which needs the font installed above. The block is examined
    // while still queued, since a flush would drop it.
    entry->Draw();
    TextBlock* block = TextRenderer::GetLastBlock();
    ASSERT_NE(block, nullptr);
    UIRect r;
    entry->ComputeScreenRect(r, true);
    // Thirty wide letters at size 40 are longer than the box, so the offset is negative by the
    // part that does not fit, and the newest characters stay visible.
    EXPECT_LT(block->offset[0], 0.0f) << "shifted left by the overhang";
    UIRect b;
    block->GetBounds(b);
    EXPECT_NEAR(b.max.x, r.max.x, 1e-3f) << "the text's end at the box's right edge";
}

}  // namespace
