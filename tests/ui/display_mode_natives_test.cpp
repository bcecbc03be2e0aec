/*
 * Drives the display-mode and display-settings calls of the options screen and checks the
 * selection, game options and texts they leave behind. The fixture writes the options and then
 * hands over a small mode list, since taking the list is what fills the selection. Step calls move
 * the selection, Apply writes it to the options and starts a confirmation, and Revert or Save ends
 * that confirmation. Antialiasing and quality steps change options 25 and 159 within the device
 * caps a test sets. Selection, options, caps and clock are global, so a test must set what it
 * reads.
 */
#include "ui/display_mode_natives.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/options/game_options.h"
#include "core/shell/shell_services.h"
#include "data/objects/global_banks.h"
#include "platform/os/clock.h"
#include "ui/option_screen_texts.h"

namespace {

qel::PCDeviceManager::Resolution Mode(int32_t w, int32_t h, std::initializer_list<int32_t> rates) {
    qel::PCDeviceManager::Resolution r{w, h, {}};
    // The first number of a mode is w * 1000 + rate, so 1280 at 60 Hz gives 1280060 whatever the
    // height.
    for (int32_t rate : rates) r.modes.push_back({static_cast<uint32_t>(w * 1000 + rate), rate});
    return r;
}

// 800x600 (4:3), 1280x720 (16:9), 1280x800 (16:10), 1280x960 (4:3),
// 1920x1080 (16:9), 1920x1200 (16:10).
DisplayModeList Modes() {
    // Widths ascend, then heights within a width, then rates within a mode. The neighbours and
    // wraps expected below follow from this order.
    return {Mode(800, 600, {60, 75}),     Mode(1280, 720, {60}),       Mode(1280, 800, {50, 60}),
            Mode(1280, 960, {60, 85}),    Mode(1920, 1080, {60, 75}),  Mode(1920, 1200, {60})};
}

class DisplayModeScreen : public ::testing::Test {
protected:
    void SetUp() override { Select(1920, 1080, 75, 1); }
    // The caps tests pass the address of a local, so null goes back here. Options are not
    // restored: SetUp rewrites the four behind the selection, and the tests that read 25 and 159
    // write them first.
    void TearDown() override {
        UI_SetDisplayModeList({});
        UI_SetDisplayCaps(nullptr);
        qel::ClearTestClock();
    }
    // The list again, the selection read from options 29, 30, 31 and 18.
    static void Select(int32_t w, int32_t h, int32_t rate, int32_t aspect) {
        // The options go in before the list, because setting the list reads them; in the other
        // order the selection would come from the previous values.
        SetGameOption(29, static_cast<float>(w), false);
        SetGameOption(30, static_cast<float>(h), false);
        SetGameOption(31, static_cast<float>(rate), false);
        SetGameOption(18, static_cast<float>(aspect), false);
        UI_SetDisplayModeList(Modes());
    }
    static std::string Shown() {
        return std::to_string(DisplayMode_Width()) + "x" + std::to_string(DisplayMode_Height()) + "@" +
               std::to_string(DisplayMode_Refresh());
    }
};

// Option 18 holds the aspect as an index: 0 is 4:3, 1 is 16:9 and 2 is 16:10. SetUp starts at 1.
TEST_F(DisplayModeScreen, TheSelectionStartsFromTheOptionsAndTheAspectStepsRoundItsThreeChoices) {
    EXPECT_EQ(Shown(), "1920x1080@75");
    EXPECT_STREQ(DisplayMode_AspectText(), "16:9");
    DisplayMode_NextAspect();
    EXPECT_STREQ(DisplayMode_AspectText(), "16:10");
    DisplayMode_NextAspect();
    EXPECT_STREQ(DisplayMode_AspectText(), "4:3") << "2 -> 0";
    DisplayMode_PrevAspect();
    EXPECT_STREQ(DisplayMode_AspectText(), "16:10") << "0 -> 2";
}

// A step moves to the neighbouring width, then takes the height whose ratio is closest to the
// chosen aspect. Down from 1920 with 16:10 wanted, 1280/720 is 1.78, 1280/800 is 1.6 and 1280/960
// is 1.33, so 800 wins. The rate is kept if the new mode has it; 75 is not in {50, 60}, so the
// first, 50, is taken.
TEST_F(DisplayModeScreen, ResolutionStepsTakeTheWidthNearestTheAspectAndWrapRound) {
    struct Case {
        int32_t w, h, rate, aspect;
        bool next;
        const char* after;
    } cases[] = {
        // Narrower, nearest 16:10 among the three 1280s; 75 Hz is not there.
        {1920, 1080, 75, 2, false, "1280x800@50"},
        {1280, 800, 60, 0, false, "800x600@60"},
        // From the narrowest round to the widest: the rate option 31 names.
        {800, 600, 75, 2, false, "1920x1200@60"},
        {800, 600, 75, 1, false, "1920x1080@75"},
        {800, 600, 60, 1, true, "1280x720@60"},
        // From the widest round to the narrowest, nearest the aspect.
        {1920, 1080, 75, 0, true, "800x600@75"},
    };
    for (const Case& c : cases) {
        Select(c.w, c.h, c.rate, c.aspect);
        if (c.next) DisplayMode_NextResolution();
        else DisplayMode_PrevResolution();
        EXPECT_EQ(Shown(), c.after) << c.w << "x" << c.h << " aspect " << c.aspect << (c.next ? " next" : " prev");
    }
}

// The rate is carried over by value, not by position: 60 is the first rate of 1280x720 but the
// second of 1280x800.
TEST_F(DisplayModeScreen, HeightAndRefreshStepsWrapWithinTheirLists) {
    Select(1280, 720, 60, 0);
    DisplayMode_NextHeight();
    EXPECT_EQ(Shown(), "1280x800@60") << "the rate follows";
    DisplayMode_NextHeight();
    DisplayMode_NextHeight();
    EXPECT_EQ(Shown(), "1280x720@60") << "after the last of the width, its first";
    DisplayMode_PrevHeight();
    EXPECT_EQ(Shown(), "1280x960@60");
    DisplayMode_NextRefresh();
    EXPECT_EQ(Shown(), "1280x960@85");
    DisplayMode_NextRefresh();
    EXPECT_EQ(Shown(), "1280x960@60");
    DisplayMode_PrevRefresh();
    EXPECT_EQ(Shown(), "1280x960@85");
    EXPECT_EQ(SelectNextDisplayMode(), 0) << "the next height has no 85 Hz";
    EXPECT_EQ(Shown(), "1280x720@60");
}

// The clock is set by hand, so time passes only where the test advances it.
TEST_F(DisplayModeScreen, ApplyHoldsTheSecondsForTenStepsThenCountsDownAndRevertRestoresTheSavedMode) {
    qel::SetTestClockMicroseconds(1'000'000);
    DisplayMode_PrevResolution();
    DisplayMode_Apply(15);
    EXPECT_EQ(GetGameOption(29), 1280.0f);
    EXPECT_EQ(GetGameOption(30), 720.0f);
    EXPECT_EQ(GetGameOption(18), 1.0f);
    for (int step = 0; step < 10; ++step) {
        EXPECT_EQ(DisplayMode_ConfirmSeconds(), 15) << step;
        EXPECT_TRUE(DisplayMode_UpdateConfirm());
    }
    EXPECT_EQ(DisplayMode_ConfirmSeconds(), 15);
    // Of the 15 seconds 12.5 are left, and the fraction is dropped.
    qel::AdvanceTestClockMicroseconds(2'500'000);
    EXPECT_EQ(DisplayMode_ConfirmSeconds(), 12) << "whole seconds left";
    EXPECT_TRUE(DisplayMode_UpdateConfirm());

    DisplayMode_Revert();
    EXPECT_FALSE(DisplayMode_UpdateConfirm());
    EXPECT_EQ(DisplayMode_ConfirmSeconds(), 0);
    EXPECT_EQ(Shown(), "1920x1080@75");
    EXPECT_EQ(GetGameOption(29), 1920.0f);
    EXPECT_EQ(GetGameOption(31), 75.0f);

    // From 1920x1080 the next height is 1200, which has only 60 Hz. Save makes it the mode Revert
    // returns to, so the later step away is undone to it and not to 1080.
    DisplayMode_NextHeight();
    DisplayMode_Apply(5);
    DisplayMode_Save();
    EXPECT_FALSE(DisplayMode_UpdateConfirm());
    DisplayMode_PrevResolution();
    DisplayMode_Revert();
    EXPECT_EQ(Shown(), "1920x1200@60") << "the kept mode is the saved one";
}

// Only the first %d takes the number and %% becomes one percent sign. Other specifiers stay as
// plain characters, and a null format gives an empty string.
TEST_F(DisplayModeScreen, TheCountdownTextTakesTheSecondsWithoutReadingArgumentsItHasNot) {
    EXPECT_EQ(UI_FormatNumberText("Keep? %d s", 7), "Keep? 7 s");
    EXPECT_EQ(UI_FormatNumberText("%s %d%% %n %d", 3), "%s 3% %n %d");
    EXPECT_EQ(UI_FormatNumberText(nullptr, 3), "");
}

// The first caps value is a mask of supported bits, here 1, 4 and 32. Steps go 0, 1, 4, 32 and
// round to 0; 128 is outside the mask with no supported bit above it, so next gives 0.
TEST_F(DisplayModeScreen, AntialiasingStepsOverTheSupportedBits) {
    const DisplayCaps caps{1 | 4 | 32, 10};
    UI_SetDisplayCaps(&caps);
    struct Case {
        int32_t from;
        bool next;
        int32_t to;
        const char* text;
    } cases[] = {
        {0, true, 1, "2x AA"},  {1, true, 4, "6x AA"},   {4, true, 32, "8xQ AA"}, {32, true, 0, nullptr},
        {128, true, 0, nullptr}, {0, false, 32, "8xQ AA"}, {32, false, 4, "6x AA"}, {1, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SetGameOption(25, static_cast<float>(c.from), false);
        if (c.next) DisplaySettings_NextAntialiasing();
        else DisplaySettings_PrevAntialiasing();
        EXPECT_EQ(GetGameOption(25), static_cast<float>(c.to)) << c.from << (c.next ? " next" : " prev");
        // A null text marks the off setting, whose text comes from the general bank that this test
        // does not set.
        if (c.text != nullptr) EXPECT_STREQ(DisplaySettings_AntialiasingText(), c.text);
    }
}

// The second caps value, 6, is the highest level allowed. Stepping up from 6 or beyond gives 0,
// and down from 0 gives 6. A value that is no level, such as 5, moves to its neighbours 6 or 4.
TEST_F(DisplayModeScreen, TheQualityLevelNeverPassesTheDevicesMaximum) {
    const DisplayCaps caps{0, 6};
    UI_SetDisplayCaps(&caps);
    struct Case {
        int32_t from;
        bool next;
        int32_t to;
    } cases[] = {{4, true, 6}, {6, true, 0}, {10, true, 0}, {18, true, 0}, {0, false, 6},
                 {6, false, 4}, {1, false, 0}, {5, true, 6}, {5, false, 4}};
    for (const Case& c : cases) {
        SetGameOption(159, static_cast<float>(c.from), false);
        if (c.next) DisplaySettings_NextQualityLevel();
        else DisplaySettings_PrevQualityLevel();
        EXPECT_EQ(GetGameOption(159), static_cast<float>(c.to)) << c.from << (c.next ? " next" : " prev");
    }
}

TEST_F(DisplayModeScreen, TheQualityTextIsTheBanksTextForTheLevel) {
    GeneralBankRecord bank{};
    for (uint16_t i = 0; i < 8; ++i) bank.qualityLevelTextIds[i] = static_cast<uint16_t>(700 + i);
    bank.antialiasingOffTextId = 690;
    GetGlobalBanks().general.data = &bank;
    SetLocalTextLookup([](int id) -> const char* {
        // The string is static so that the returned pointer outlives the call; the next lookup
        // overwrites it.
        static std::string text;
        text = "text " + std::to_string(id);
        return text.c_str();
    });
    // Level 1 takes the first text id and level 0 the last, 707, which also serves a value that is
    // no level, such as 5.
    const std::pair<int32_t, const char*> cases[] = {{1, "text 700"}, {10, "text 705"}, {18, "text 706"},
                                                     {0, "text 707"}, {5, "text 707"}};
    for (const auto& [level, text] : cases) {
        SetGameOption(159, static_cast<float>(level), false);
        EXPECT_STREQ(DisplaySettings_QualityLevelText(), text) << level;
    }
    SetGameOption(25, 0.0f, false);
    EXPECT_STREQ(DisplaySettings_AntialiasingText(), "text 690");
    // The fixture's TearDown clears neither the lookup nor the bank, and the bank pointer refers
    // to a local of this test.
    SetLocalTextLookup(nullptr);
    GetGlobalBanks().general.data = nullptr;
}

}  // namespace
