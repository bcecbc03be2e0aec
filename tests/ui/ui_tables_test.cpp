/*
 * Exercises UI state that is shared through accessor functions: the button configurations, the
 * reader position, the listing texts and the start tables. The tests change that state in place,
 * so those that write to it put it back before they end. The last part reads the start values of
 * the tables and then ends a child process to check how the array records are destroyed.
 */
#include "ui/ui_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "input/input_devices.h"
#include "ui/button_config.h"

namespace {

// There are configurations for players 0 and 1, and actions run from 0 to kButtonConfigActions -
// 1. Anything else is ignored, so player 0 must still hold 0 after the four calls just outside
// those limits.
TEST(ButtonConfig, MapButtonSetsThePlayersPendingActionAndIgnoresOtherPlayersAndActions) {
    UI_GetButtonConfiguration(0)->pendingAction = 0;
    NtUIWinButtonConfig::MapButton(1, 12);
    EXPECT_EQ(UI_GetButtonConfiguration(1)->pendingAction, 12);
    EXPECT_EQ(UI_GetButtonConfiguration(0)->pendingAction, 0);
    NtUIWinButtonConfig::MapButton(2, 5);
    NtUIWinButtonConfig::MapButton(-1, 5);
    NtUIWinButtonConfig::MapButton(0, kButtonConfigActions);
    NtUIWinButtonConfig::MapButton(0, -1);
    EXPECT_EQ(UI_GetButtonConfiguration(2), nullptr);
    EXPECT_EQ(UI_GetButtonConfiguration(0)->pendingAction, 0);
    // Puts player 1's pending action back to 0 for later tests.
    NtUIWinButtonConfig::MapButton(1, 0);
}

TEST(UiTables, ReaderPositionGoesBackToItsBufferStart) {
    const uint8_t buffer[8] = {};
    UiReaderPosition& r = UI_GetReaderPosition();
    r.buffer = buffer;
    // The cursor stands 5 bytes into the buffer, so going back to the start is a visible change.
    r.cursor = buffer + 5;
    r.index = 3;
    r.flag = 1;
    UI_ResetReaderPosition();
    EXPECT_EQ(r.cursor, buffer);
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(r.flag, 0);
    // The shared position still points into this test's local buffer and must let go of it before
    // the buffer ends.
    r = UiReaderPosition{};
}

TEST(UiTables, ListingTextsAreCopiedAndReleasedWithTheirStorage) {
    UI_ReleaseListingTexts();  // empty: nothing to free
    EXPECT_EQ(UI_GetListingTexts().Capacity(), 0);
    char text[] = "lobby one";
    UI_AddListingText(text);
    // A null text adds no entry, so the count below stays at 1.
    UI_AddListingText(nullptr);
    // Changing the caller's array after the call shows that the list holds its own copy.
    text[0] = 'X';
    ASSERT_EQ(UI_GetListingTexts().Count(), 1);
    EXPECT_STREQ(UI_GetListingTexts()[0], "lobby one");
    UI_ReleaseListingTexts();
    EXPECT_EQ(UI_GetListingTexts().Count(), 0);
    EXPECT_EQ(UI_GetListingTexts().Capacity(), 0);
}

}  // namespace

namespace {

TEST(StartStateUiTables, TablesAndRecordsHoldTheirStartFields) {
    const UiFirstTable& first = UI_GetFirstTable();
    const UiSecondTable& second = UI_GetSecondTable();
    for (int32_t i = 0; i < UiFirstTable::kEntryCount; ++i) {
        // The OR of the three fields is 0 only when each of them is 0.
        EXPECT_EQ(first.entries[i].word | first.entries[i].half | first.entries[i].byte, 0u) << i;
        EXPECT_EQ(second.entries[i].word | second.entries[i].half | second.entries[i].byte, 0u) << i;
    }
    EXPECT_EQ(first.entryCount, 21u);
    EXPECT_EQ(first.word | first.byte | first.bytes[0] | first.bytes[1] | first.tail, 0u);
    EXPECT_EQ(second.word, 1u);
    EXPECT_EQ(second.byte, 0u);
    for (int32_t i = 0; i < UiArrayRecords::kCount; ++i) {
        const qel::DynArray<uint32_t>& a = UI_GetArrayRecords().records[i].entries;
        EXPECT_EQ(a.Count(), 0) << i;
        EXPECT_EQ(a.Capacity(), 0) << i;
        // An array that has not grown keeps its memory tag in the word that later holds its
        // storage, so the word is not a pointer to free.
        EXPECT_EQ(a.DataWord(), qel::kMemTagContainer) << i;
    }
}

// The records' storage goes at exit, last record first: a record whose array
// grew frees its block, and one that never grew must not free its tag word
// (the sanitizer build turns a bad free into a failed exit).
TEST(StartStateUiTablesDeathTest, ArrayRecordsThatNeverGrewFreeNothingAtExit) {
    // The statement runs in a child process, where std::exit runs the static destructors. Only the
    // first and last records have grown, so destruction meets both kinds, and the parent's records
    // stay empty.
    EXPECT_EXIT(
        {
            UI_GetArrayRecords().records[0].entries.Append(7);
            UI_GetArrayRecords().records[UiArrayRecords::kCount - 1].entries.Append(9);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
