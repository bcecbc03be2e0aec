#include "ui/ui_tables.h"

#include <gtest/gtest.h>

#include "input/input_devices.h"
#include "ui/button_config.h"

namespace {

TEST(ButtonConfig, MapButtonStoresThePlayersWordAndIgnoresOtherPlayers) {
    NtUIWinButtonConfig::MapButton(1, 42);
    EXPECT_EQ(UI_GetButtonConfigRecord(1)->mapButton, 42);
    EXPECT_EQ(UI_GetButtonConfigRecord(0)->mapButton, 0);
    NtUIWinButtonConfig::MapButton(2, 5);
    NtUIWinButtonConfig::MapButton(-1, 5);
    EXPECT_EQ(UI_GetButtonConfigRecord(2), nullptr);
    EXPECT_EQ(UI_GetButtonConfigRecord(0)->mapButton, 0);
    NtUIWinButtonConfig::MapButton(1, 0);
}

TEST(UiTables, ReaderPositionGoesBackToItsBufferStart) {
    const uint8_t buffer[8] = {};
    UiReaderPosition& r = UI_GetReaderPosition();
    r.buffer = buffer;
    r.cursor = buffer + 5;
    r.index = 3;
    r.flag = 1;
    UI_ResetReaderPosition();
    EXPECT_EQ(r.cursor, buffer);
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(r.flag, 0);
    r = UiReaderPosition{};
}

TEST(UiTables, ListingTextsAreCopiedAndReleasedWithTheirStorage) {
    UI_ReleaseListingTexts();  // empty: nothing to free
    EXPECT_EQ(UI_GetListingTexts().Capacity(), 0);
    char text[] = "lobby one";
    UI_AddListingText(text);
    UI_AddListingText(nullptr);
    text[0] = 'X';
    ASSERT_EQ(UI_GetListingTexts().Count(), 1);
    EXPECT_STREQ(UI_GetListingTexts()[0], "lobby one");
    UI_ReleaseListingTexts();
    EXPECT_EQ(UI_GetListingTexts().Count(), 0);
    EXPECT_EQ(UI_GetListingTexts().Capacity(), 0);
}

}  // namespace
