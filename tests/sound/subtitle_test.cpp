// Subtitle files, their cues and the on-screen display they feed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "sound/subtitle_display.h"
#include "sound/subtitle_file.h"

namespace {

struct Shown {
    std::vector<std::string> lines;
    std::vector<float> times;
};

// Copies the text, so nothing depends on how long the passed pointer stays valid. The context is
// the Shown that the caller gave along with this function.
void Collect(const char* line, float time, void* context) {
    auto* shown = static_cast<Shown*>(context);
    shown->lines.emplace_back(line);
    shown->times.push_back(time);
}

// Wraps the text in the quoted line of language 0. A failed load is reported but does not stop the
// test, which then works on whatever was loaded.
SubtitleFile Cues(const std::string& text) {
    const std::string file = "lang_english \"" + text + "\"\n";
    SubtitleFile f;
    EXPECT_TRUE(SubtitleFile_Load(f, file.data(), file.size(), 0)) << text;
    return f;
}

// Showing a cue also uses it up, so calls with rising times give each cue once. The display times
// are dropped here.
std::vector<std::string> ShowDue(SubtitleFile& f, float seconds) {
    Shown shown;
    SubtitleFile_ShowDue(f, seconds, &Collect, &shown);
    return shown.lines;
}

TEST(SubtitleFile, TakesTheLanguagesLineByKeyWithoutCaseBetweenItsFirstAndLastQuote) {
    // The three lines differ in separator, key case and line ending. The German text runs from the
    // first quote to the last one, so the inner quotes stay and the trailing word goes.
    const std::string file =
        "lang_french = \"\\(0)Bonjour\"\r\n"
        "LANG_GERMAN: \"\\(0)Hallo \"Welt\" !\"  trailing\r\n"
        "lang_ukenglish \"\\(0)Cheers\"\n";
    const struct {
        int32_t language;
        bool found;
        // Languages 0 and 3 have no line in this file, and 13 and -1 are outside the languages;
        // each gives false and empty data. The escapes stay unread in data.
        std::string text;
    } cases[] = {{1, true, "\\(0)Bonjour"}, {2, true, "\\(0)Hallo \"Welt\" !"}, {8, true, "\\(0)Cheers"},
                 {0, false, ""}, {3, false, ""}, {13, false, ""}, {-1, false, ""}};
    for (const auto& c : cases) {
        SubtitleFile f;
        EXPECT_EQ(SubtitleFile_Load(f, file.data(), file.size(), c.language), c.found) << c.language;
        EXPECT_EQ(std::string(f.data.begin(), f.data.end()), c.text) << c.language;
    }
}

// The last text ends the file without a quote or a newline, so the search for the closing quote
// must stop at the given size.
TEST(SubtitleFile, ALineWithoutClosingQuoteOrWithEmptyTextGivesNoSubtitles) {
    for (const std::string file : {"lang_english \"\\(0)never closed\n", "lang_english \"\"\n", "lang_english no quotes\n",
                                   "lang_english \"\\(0)cut at the end"}) {
        SubtitleFile f;
        EXPECT_FALSE(SubtitleFile_Load(f, file.data(), file.size(), 0)) << file;
        EXPECT_FALSE(f.HasCues());
    }
}

// A cue is due once the time is equal to or past its own: 2.4 shows nothing and 2.5 shows it. The
// escaped n splits the text into two callback calls, each with the full 90.
TEST(SubtitleCues, ACueWithALineBreakShowsBothLinesOnceItsTimeHasCome) {
    SubtitleFile f = Cues("\\(2.5)first\\nsecond\\(4)third");
    EXPECT_TRUE(ShowDue(f, 2.4f).empty());
    Shown shown;
    SubtitleFile_ShowDue(f, 2.5f, &Collect, &shown);
    EXPECT_EQ(shown.lines, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(shown.times, (std::vector<float>{90.0f, 90.0f}));
    EXPECT_TRUE(ShowDue(f, 3.0f).empty());
    EXPECT_EQ(ShowDue(f, 10.0f), (std::vector<std::string>{"third"}));
    EXPECT_FALSE(f.HasCues());
}

// At 1.2 the cues of 0.5 and 1 have come due and the one of 1.5 has not, so a long frame skips no
// cue.
TEST(SubtitleCues, EveryCueDueByALateTimeIsShownInOrder) {
    SubtitleFile f = Cues("\\(0.5)a\\(1)b\\(1.5)c");
    EXPECT_EQ(ShowDue(f, 1.2f), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ShowDue(f, 2.0f), (std::vector<std::string>{"c"}));
}

// Only two escapes have a meaning of their own: an opening bracket starts a cue and n breaks the
// line. Others give the character itself, so an escaped x is just x.
TEST(SubtitleCues, BackslashesStandForTheCharacterAfterThem) {
    SubtitleFile f = Cues("\\(0)say \\\"hi\\\" \\\\ \\[x\\)\\n\\x");
    EXPECT_EQ(ShowDue(f, 0.0f), (std::vector<std::string>{"say \"hi\" \\ [x)", "x"}));
}

// The load itself succeeds in each case, as the time is read only when cues are taken. The cue
// before the bad one is still shown and the rest is dropped. Refused are a missing bracket, no
// number, an empty time, a value too large for a float and a 35-digit number.
TEST(SubtitleCues, CuesThatCannotBeReadEndTheCuesThere) {
    const struct {
        const char* text;
        std::vector<std::string> shown;
    } cases[] = {{"\\(0)ok\\(1.5 never closed", {"ok"}},
                 {"\\(0)ok\\(soon)late", {"ok"}},
                 {"\\(0)ok\\()empty", {"ok"}},
                 {"\\(0)ok\\(1e999)huge", {"ok"}},
                 {"\\(0)ok\\(12345678901234567890123456789012345)long", {"ok"}},
                 {"\\(", {}}};
    for (const auto& c : cases) {
        SubtitleFile f = Cues(c.text);
        EXPECT_EQ(ShowDue(f, 100.0f), c.shown) << c.text;
        EXPECT_FALSE(f.HasCues()) << c.text;
    }
}

// The characters past the limit are thrown away, not carried to the next line: of 300, 46 are
// lost.
TEST(SubtitleCues, LinesAreCutAt254Characters) {
    SubtitleFile f = Cues("\\(0)" + std::string(300, 'a') + "\\n" + std::string(10, 'b'));
    const std::vector<std::string> shown = ShowDue(f, 0.0f);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::string(254, 'a'));
    EXPECT_EQ(shown[1], std::string(10, 'b'));
}

// The display and gGT are shared by the whole program, so both are reset before and after each
// test. A paused mode left behind would make Show do nothing.
class SubtitleDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        gGT.gameMode = 0;
        SubtitleDisplay::Get().Clear();
    }
    void TearDown() override {
        gGT.gameMode = 0;
        SubtitleDisplay::Get().Clear();
    }
};

TEST_F(SubtitleDisplayTest, ANewLineMovesTheBottomLineUpAndKeepsTheLongerTime) {
    SubtitleDisplay& d = SubtitleDisplay::Get();
    d.Show("one", 90.0f);
    EXPECT_STREQ(d.TopLine(), "");
    EXPECT_STREQ(d.BottomLine(), "one");
    EXPECT_FLOAT_EQ(d.bottomTime, 90.0f);
    // Stands for a line that has been on screen for a while, with 50 of its 90 used up.
    d.bottomTime = 40.0f;
    d.Show("two", 30.0f);
    EXPECT_STREQ(d.TopLine(), "one");
    EXPECT_STREQ(d.BottomLine(), "two");
    // The moved line gets its 90 back, neither the 40 it had left nor the 30 of the new line.
    EXPECT_FLOAT_EQ(d.topValue, 90.0f);
    EXPECT_FLOAT_EQ(d.bottomTime, 30.0f) << "the moved line's time starts again";
    // There is room for two lines, so a third pushes out the top one and lineCount stays at 2.
    d.Show("three", 10.0f);
    EXPECT_STREQ(d.TopLine(), "two");
    EXPECT_STREQ(d.BottomLine(), "three");
    EXPECT_EQ(d.lineCount, 2);
    d.Clear();
    EXPECT_STREQ(d.TopLine(), "");
    EXPECT_STREQ(d.BottomLine(), "");
    EXPECT_FLOAT_EQ(d.bottomTime, 0.0f);
    EXPECT_EQ(d.lineCount, 0);
}

TEST_F(SubtitleDisplayTest, ShowingWhilePausedDoesNothing) {
    for (uint8_t mode : {kGameModePausedMenu, kGameModeTimeStopped}) {
        gGT.gameMode = mode;
        SubtitleDisplay::Get().Show("hidden", 90.0f);
        EXPECT_STREQ(SubtitleDisplay::Get().BottomLine(), "") << int(mode);
    }
    // Back in normal play, the same call works again.
    gGT.gameMode = 0;
    SubtitleDisplay::Get().Show(std::string(400, 'x').c_str(), 90.0f);
    // The display has its own limit of 255 characters, separate from the 254 of the cue reader.
    EXPECT_EQ(std::string(SubtitleDisplay::Get().BottomLine()), std::string(255, 'x'));
}

}  // namespace
