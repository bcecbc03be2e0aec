#include <gtest/gtest.h>

#include <cstring>

#include "core/containers/keyed_record_list.h"
#include "core/containers/weak_ref.h"

TEST(KeyedRecordList, ResetFreesEveryIndexAndTakesTheFirstRecordAsHead) {
    uint8_t records[4 * 8];
    std::memset(records, 0xAB, sizeof records);
    int32_t free0[4] = {9, 9, 9, 9};
    int32_t free1[6] = {9, 9, 9, 9, 9, 9};
    KeyedRecordList list;
    list.records = records;
    list.recordSize = 8;
    list.recordCount = 4;
    list.pools[0] = {free0, 1, 4};
    list.pools[1] = {free1, 0, 6};  // larger than the buffer

    KeyedRecordList_Reset(list);
    ASSERT_EQ(list.head, records);
    EXPECT_EQ(std::memcmp(records, "\0\0\0\0", 4), 0);  // header cleared
    EXPECT_EQ(records[4], 0xAB);                       // the rest of the record left alone
    EXPECT_EQ(list.pools[0].count, 3);
    EXPECT_EQ(free0[0], 1);
    EXPECT_EQ(free0[2], 3);
    EXPECT_EQ(list.pools[1].count, 4);  // only records that exist are handed out
    for (int i = 0; i < 6; ++i) EXPECT_EQ(free1[i], i);
}

TEST(KeyedRecordList, ResetWithoutRecordsLeavesNoHead) {
    KeyedRecordList list;
    KeyedRecordList_Reset(list);
    EXPECT_EQ(list.head, nullptr);
    KeyedRecordList_Reset();  // the game's list starts empty too
    EXPECT_EQ(GetKeyedRecordList().head, nullptr);
}

TEST(RCWeakRef, ReleaseReturnsTheSlotAtZeroAndIgnoresAFreeSlot) {
    int object = 0;
    const uint16_t index = qel::WeakRef::AllocSlot(&object);
    auto* slot = const_cast<qel::WeakRefSlot*>(qel::WeakRef::GetSlot(index));
    slot->count = 2;
    qel::RCWeakRef::Release(slot);
    EXPECT_EQ(slot->count, 1);
    qel::RCWeakRef::Release(slot);
    EXPECT_EQ(slot->count, 0);
    EXPECT_EQ(qel::WeakRef::AllocSlot(&object), index);  // back at the front of the free list
    slot->count = 0;
    qel::RCWeakRef::Release(slot);  // nothing held: left alone
    EXPECT_EQ(slot->count, 0);
    qel::RCWeakRef::Release(nullptr);
    slot->count = 1;  // hand the slot back
    qel::RCWeakRef::Release(slot);
}
