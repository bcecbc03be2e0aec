// The progress table view over a profile record's bytes.
#include "data/save/progress_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The table is a view that writes into the record's bytes. It must be declared after the record,
// because members are initialised in order and it takes the record's address.
struct ProgressRecord : ::testing::Test {
    std::vector<uint8_t> record = std::vector<uint8_t>(kProfileRecordSize, 0);
    PlayerProgressTable table = PlayerProgressTable::OfRecord(record.data());
};

TEST_F(ProgressRecord, FieldsLandAtTheirRecordOffsets) {
    table.SetCarriedItem(0, 92, 1);
    table.SetCarriedItem(31, 0x12345, 0);
    // Item n lives at 12024 + n * 8, with the id in a word and the entry in the byte at 4. Both
    // are stored plus one, so 92 becomes 93 and zeroed bytes mean nothing is stored.
    EXPECT_EQ(ProfileLoadU32(record.data(), 12024u), 93u);
    EXPECT_EQ(record[12028], 2);
    EXPECT_EQ(ProfileLoadU32(record.data(), 12024u + 31 * 8), 0x12346u);
    table.SetOwned(PlayerProgressTable::kKindArtifact, 0);
    table.SetOwned(PlayerProgressTable::kKindWeapon, 9);
    table.SetOwned(PlayerProgressTable::kKindRelic, 19);
    // Bit n of a kind is in byte n / 8 of its set. The sets start at 12001, 12006 and 12011, so
    // relic 19 is bit 3 of byte 12013.
    EXPECT_EQ(record[12001], 0x01);
    EXPECT_EQ(record[12007], 0x02);
    EXPECT_EQ(record[12013], 0x08);
    table.SetCurrentWeaponSlot(3);
    EXPECT_EQ(ProfileLoadU32(record.data(), 12020u), 3u);
    table.SetEquipped(PlayerProgressTable::kKindArtifact, 5, 1);
    table.SetEquipped(PlayerProgressTable::kKindRelic, 2, 0);
    // Equipped slots are 8 bytes apart and hold entry and slot, both plus one. Artifact slot 1 is
    // at 12288 and the relic slot at 12296.
    EXPECT_EQ(ProfileLoadU32(record.data(), 12288u), 6u);
    EXPECT_EQ(record[12292], 2);
    EXPECT_EQ(ProfileLoadU32(record.data(), 12296u), 3u);
    EXPECT_EQ(record[12300], 1);
    table.SetLastAcquired(1, 7);
    table.SetLastKind(PlayerProgressTable::kKindNone);
    EXPECT_EQ(record[12309], 7);
    EXPECT_EQ(record[12312], 4);
    EXPECT_EQ(table.LevelRecord(0), record.data() + 2400);
    // There are 40 level records of 240 bytes from 2400, so they end at 12000, just before the
    // owned bits.
    EXPECT_EQ(table.LevelRecord(39), record.data() + 2400 + 39 * 240);
    EXPECT_EQ(table.LevelRecord(40), nullptr);
    EXPECT_EQ(table.LevelRecord(-1), nullptr);
}

TEST_F(ProgressRecord, CarriedItemsAndSlotsReadBackOnlyWhenBothValuesAreStored) {
    table.SetCarriedItem(4, 40, 2);
    uint32_t id = 0;
    int32_t entry = -1;
    ASSERT_TRUE(table.GetCarriedItem(4, &id, &entry));
    EXPECT_EQ(id, 40u);
    EXPECT_EQ(entry, 2);
    // An id of 0 + 1 with an empty entry byte, an empty id with an entry byte:
    // both absent.
    record[12024 + 5 * 8] = 1;
    record[12024 + 6 * 8 + 4] = 1;
    for (int32_t n : {5, 6, 7, -1, 32}) EXPECT_FALSE(table.GetCarriedItem(n, &id, &entry)) << n;
    table.SetCarriedItem(32, 1, 1);   // outside the table: nothing written
    table.SetCarriedItem(-1, 1, 1);
    // Item 32 would land at 12024 + 32 * 8 = 12280, which is the word of artifact slot 0.
    EXPECT_EQ(ProfileLoadU32(record.data(), 12280u), 0u);

    int32_t slot = -1;
    table.SetEquipped(PlayerProgressTable::kKindArtifact, 3, 0);
    ASSERT_TRUE(table.GetEquipped(PlayerProgressTable::kKindArtifact, 0, &entry, &slot));
    EXPECT_EQ(entry, 3);
    EXPECT_EQ(slot, 0);
    // An empty slot stores id + 1 = 0 and reads back as absent.
    table.SetEquipped(PlayerProgressTable::kKindArtifact, -1, 1);
    EXPECT_FALSE(table.GetEquipped(PlayerProgressTable::kKindArtifact, 1, &entry, &slot));
    // Slots past each kind's count and the weapon kind hold nothing.
    table.SetEquipped(PlayerProgressTable::kKindArtifact, 1, 2);
    table.SetEquipped(PlayerProgressTable::kKindRelic, 1, 1);
    table.SetEquipped(PlayerProgressTable::kKindWeapon, 1, 0);
    EXPECT_FALSE(table.GetEquipped(PlayerProgressTable::kKindRelic, 1, &entry, &slot));
    EXPECT_FALSE(table.GetEquipped(PlayerProgressTable::kKindWeapon, 0, &entry, &slot));
    // An artifact slot 2 would fall on 12296, the relic's slot, so a missing range check would
    // show up here.
    EXPECT_EQ(ProfileLoadU32(record.data(), 12296u), 0u);
    table.SetEquipped(PlayerProgressTable::kKindRelic, 0, 0);
    table.ClearEquipped(PlayerProgressTable::kKindArtifact);
    EXPECT_FALSE(table.GetEquipped(PlayerProgressTable::kKindArtifact, 0, &entry, &slot));
    // Clearing one kind must leave the other kind's slot alone.
    EXPECT_TRUE(table.GetEquipped(PlayerProgressTable::kKindRelic, 0, &entry, &slot));
    table.ClearEquipped(PlayerProgressTable::kKindRelic);
    EXPECT_FALSE(table.GetEquipped(PlayerProgressTable::kKindRelic, 0, &entry, &slot));
}

TEST_F(ProgressRecord, OwnedBitsAndFlagsOutsideTheirSetsChangeNothing) {
    const std::vector<uint8_t> before = record;
    struct Case {
        int32_t kind, bit;
    };
    // The first bit past a set belongs to its neighbour: artifact 40 would be the first weapon bit
    // at 12006. Kinds 3 and -1 have no set.
    for (Case c : {Case{2, 20}, Case{0, 40}, Case{1, 45}, Case{3, 0}, Case{-1, 0}, Case{0, -1}}) {
        table.SetItemBit(c.kind, c.bit, false);
        EXPECT_FALSE(table.TestOwned(c.kind, c.bit)) << c.kind << " " << c.bit;
    }
    for (int32_t n : {-1, -128, 128, 1 << 20}) {
        table.SetFlag(n);
        EXPECT_FALSE(table.TestFlag(n)) << n;
    }
    // The whole record is compared, so a stray write anywhere in it is caught.
    EXPECT_TRUE(before == record);

    table.SetItemBit(1, 39, false);
    // Bit 39 is the last weapon: 39 / 8 is byte 4 and 39 % 8 is bit 7, or 0x80. The third argument
    // clears the bit when true.
    EXPECT_EQ(record[12006 + 4], 0x80);
    EXPECT_TRUE(table.TestOwned(1, 39));
    table.SetItemBit(1, 39, true);
    EXPECT_FALSE(table.TestOwned(1, 39));
    table.SetFlag(0);
    table.SetFlag(13);
    table.SetFlag(127);
    EXPECT_EQ(record[12305], 0x01);
    // Flag 13 is byte 1, bit 5 from 12305, which gives 0x20.
    EXPECT_EQ(record[12306], 0x20);
    EXPECT_EQ(record[12305 + 15], 0x80);
    table.SetFlag(13, false);
    EXPECT_FALSE(table.TestFlag(13));
    EXPECT_TRUE(table.TestFlag(127));
}

TEST(ProgressTable, ANullViewReadsNothingAndWritesNothing) {
    // A default-made view has no record behind it and tests as false. Setters do nothing and
    // getters report absence.
    PlayerProgressTable none;
    EXPECT_FALSE(none);
    none.SetCarriedItem(0, 1, 1);
    none.SetOwned(0, 0);
    none.SetFlag(0);
    none.SetEquipped(0, 1, 0);
    none.SetLastKind(1);
    EXPECT_FALSE(none.GetCarriedItem(0, nullptr, nullptr));
    EXPECT_FALSE(none.TestOwned(0, 0));
    EXPECT_FALSE(none.TestFlag(0));
    // Without a record the last kind is the none value, so callers do not mistake it for a real
    // kind.
    EXPECT_EQ(none.GetLastKind(), PlayerProgressTable::kKindNone);
    EXPECT_EQ(none.LevelRecord(0), nullptr);
    EXPECT_FALSE(PlayerProgressTable::OfRecord(nullptr));
}

}  // namespace
