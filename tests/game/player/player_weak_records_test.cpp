// The player's weak-reference records: the slot table exists before any of
// them is used, they start empty, and an existing table is left alone.
#include "game/player/player_weak_records.h"

#include <gtest/gtest.h>

namespace {

TEST(StartStateWeakRecords, TheSlotTableExistsAndTheRecordsStartEmpty) {
    EXPECT_TRUE(qel::WeakRef::IsSlotTableReady());
    for (int32_t i = 0; i < kPlayerWeakRecordCount; ++i) {
        PlayerWeakRecord* r = PLAYER_GetWeakRecord(i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->target.Get(), nullptr);
        EXPECT_EQ(r->words[0] | r->words[1] | r->words[2] | r->words[3] | r->word, 0u);
        EXPECT_EQ(r->values[0], 0.0f);
        EXPECT_EQ(r->values[1], 0.0f);
    }
    EXPECT_EQ(PLAYER_GetWeakRecord(-1), nullptr);
    EXPECT_EQ(PLAYER_GetWeakRecord(kPlayerWeakRecordCount), nullptr);
}

TEST(StartStateWeakRecords, AnExistingSlotTableIsLeftAlone) {
    const qel::WeakRefSlot* before = qel::WeakRef::GetSlot(1);
    EXPECT_FALSE(PLAYER_EnsureWeakRefTable());
    EXPECT_EQ(qel::WeakRef::GetSlot(1), before);
}

TEST(StartStateWeakRecords, ARecordFollowsItsTargetAndForgetsItWhenItDies) {
    PlayerWeakRecord* r = PLAYER_GetWeakRecord(2);
    {
        qel::WeakRefTarget target;
        r->target.Assign(&target);
        EXPECT_EQ(r->target.Get(), &target);
    }
    EXPECT_EQ(r->target.Get(), nullptr);
}

}  // namespace
