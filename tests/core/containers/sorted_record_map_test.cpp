// Sorted record maps: find-or-insert, growth and the two record kinds in use.
#include <gtest/gtest.h>

#include <cstring>

#include "net/network_manager.h"
#include "sound/sound_geometry.h"

namespace {

int32_t WordAt(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST(SortedRecordMap, FindOrInsertGrowsFromNothingAndReturnsExistingRecords) {
    NetworkUnitRecordMap map;
    EXPECT_EQ(map.Capacity(), 0u);
    uint8_t* first = map.FindOrInsert(7);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.Capacity(), 1u);
    // A new unit record holds a zero offset in its second half.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(first[i], 0) << i;
    first[0] = 42;
    EXPECT_EQ(map.FindOrInsert(7), first);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.Find(7)[0], 42);
    EXPECT_EQ(map.Find(8), nullptr);
}

TEST(SortedRecordMap, InsertingThreeIntoAFullMapOfFourDoublesIt) {
    NetworkUnitRecordMap map;
    for (uint32_t key : {10u, 20u, 30u, 40u}) map.FindOrInsert(key);
    ASSERT_EQ(map.Capacity(), 4u);
    uint8_t records[3 * 32] = {};
    for (int i = 0; i < 3; ++i) {
        const int32_t key = 21 + i;
        std::memcpy(records + 32 * i, &key, 4);
    }
    EXPECT_EQ(map.InsertRange(2, records, records + sizeof records), 2);
    EXPECT_EQ(map.Capacity(), 8u);
    const int32_t expected[] = {10, 20, 21, 22, 23, 30, 40};
    ASSERT_EQ(map.Count(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(WordAt(map.Record(i)), expected[i]) << i;
    // In place when there is room: the tail moves back without being overwritten.
    uint8_t one[32] = {};
    const int32_t key = 35;
    std::memcpy(one, &key, 4);
    EXPECT_EQ(map.InsertRange(6, one, one + 32), 6);
    EXPECT_EQ(map.Capacity(), 8u);
    EXPECT_EQ(WordAt(map.Record(6)), 35);
    EXPECT_EQ(WordAt(map.Record(7)), 40);
}

TEST(SortedRecordMap, KeysOrderSignedForUnitsAndUnsignedForSoundGeometry) {
    NetworkUnitRecordMap units;
    units.FindOrInsert(5);
    units.FindOrInsert(static_cast<uint32_t>(-3));
    EXPECT_EQ(WordAt(units.Record(0)), -3);

    SoundGeometryRecordMap sound;
    sound.FindOrInsert(5);
    auto* record = reinterpret_cast<SoundGeometryRecord*>(sound.FindOrInsert(0xFFFFFFF0u));
    EXPECT_EQ(WordAt(sound.Record(1)), static_cast<int32_t>(0xFFFFFFF0u));
    // The default value block starts with -1, the rest zero.
    EXPECT_EQ(record->firstCount, -1);
    EXPECT_EQ(record->secondCount, 0);
    EXPECT_EQ(record->offset[0], 0.0f);
}

}  // namespace
