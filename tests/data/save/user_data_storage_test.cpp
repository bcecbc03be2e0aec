/*
 * Dirties the user data storage state, the slot type list and the UI reader position, resets them,
 * and checks the values left behind. This state is shared across the process, so the test first
 * frees the remote progress table, which makes the first reset create a new one, and frees it
 * again at the end. The second reset then runs with a live table whose contents must survive.
 */
#include "data/save/user_data_storage.h"

#include <gtest/gtest.h>

#include "data/save/local_save.h"
#include "net/userdata/user_data_slots.h"
#include "ui/ui_tables.h"

namespace {

TEST(UserDataStorage, ResetClearsTheStateButKeepsAnExistingRemoteTable) {
    SAVE_FreeRemoteProgressTable();
    UserDataStorageState& s = USERDATA_GetStorageState();
    s.state = 7;
    s.requestType = 3;
    s.requestStatus = 2;
    s.block[2] = 9;
    s.byteFlag = 1;
    s.word = 4;
    s.registeredKinds = 3;
    SAVE_RegisterSlotTypes();
    const uint8_t buffer[4] = {};
    UI_GetReaderPosition().buffer = buffer;
    UI_GetReaderPosition().cursor = buffer + 2;

    ResetUserDataStorage();
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.requestType, 0);
    EXPECT_EQ(s.requestStatus, 1);
    EXPECT_EQ(s.requestData, nullptr);
    EXPECT_EQ(s.block[2], 0);
    EXPECT_EQ(s.byteFlag, 0);
    EXPECT_EQ(s.word, 0);
    EXPECT_EQ(s.registeredKinds, 0);
    EXPECT_GT(s.startTimeMs, 0u);
    EXPECT_TRUE(USERDATA_GetSlotTypes().empty());
    EXPECT_EQ(UI_GetReaderPosition().cursor, buffer);

    PlayerProgressTable remote = SAVE_GetRemoteProgressTable();
    uint8_t* record = SAVE_GetRemoteProgressRecord();
    ASSERT_TRUE(remote);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(remote.TestFlag(0));
    EXPECT_TRUE(remote.TestFlag(1));
    EXPECT_FALSE(remote.TestFlag(2));
    // A fresh record stores 4 as its last kind and GetLastKind reports that as kKindNone, so the
    // raw load pins the stored value and the accessor its meaning.
    EXPECT_EQ(ProfileLoadU32(record, profile::kLastKind), 4u);
    EXPECT_EQ(remote.GetLastKind(), PlayerProgressTable::kKindNone);
    EXPECT_EQ(remote.LevelRecord(39)[239], 0);
    EXPECT_EQ(record[kProfileRecordSize - 1], 0);

    // A second reset keeps the table and whatever it holds.
    remote.LevelRecord(5)[10] = 0x55;
    remote.SetLastKind(1);
    s.requestType = 8;
    SAVE_RegisterSlotTypes();
    ResetUserDataStorage();
    EXPECT_EQ(SAVE_GetRemoteProgressRecord(), record);
    EXPECT_EQ(remote.LevelRecord(5)[10], 0x55);
    EXPECT_EQ(remote.GetLastKind(), 1);
    EXPECT_EQ(s.requestType, 0);
    EXPECT_TRUE(USERDATA_GetSlotTypes().empty());

    SAVE_FreeRemoteProgressTable();
    // The buffer is local to this test, so the shared reader must drop its pointers before the
    // array goes out of scope.
    UI_GetReaderPosition() = UiReaderPosition{};
}

}  // namespace
