// The sound geometry registry follows relocated units: a unit's record is made
// at its first relocation from its level's items and base offset, and every
// relocation adds to its offset.
#include "sound/sound_geometry.h"

#include <gtest/gtest.h>

#include "core/memory/allocator.h"

namespace {

// Owns two blocks for a unit's item lists: two items of 48 bytes, and one of 64. They come from
// the engine's allocator because the registry names an item by its arena offset, which stack
// memory would not have. The destructor frees both, so an Items is not to be copied.
struct Items {
    uint8_t* first = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(2 * 48, qel::kMemTagMisc));
    uint8_t* second = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(64, qel::kMemTagMisc));
    ~Items() {
        qel::GetDefaultAllocator()->Free(first);
        qel::GetDefaultAllocator()->Free(second);
    }
};

// The index is checked only against the record count, not against the key found there, so ask for
// keys that have been entered. The geometry record is read 16 bytes into the raw record.
const SoundGeometryRecord* RecordOf(SoundGeometryRegistry& registry, uint16_t key) {
    const int32_t i = registry.records.LowerBound(key);
    if (i >= registry.records.Count()) return nullptr;
    return reinterpret_cast<const SoundGeometryRecord*>(registry.records.Record(i) + 16);
}

}  // namespace

TEST(SoundGeometry, AUnitsRecordStartsAtItsNegatedBaseOffsetAndAddsEveryRelocation) {
    SoundGeometryRegistry registry;
    Items items;
    SoundUnitGeometry unit{};
    unit.unitKey = 5;
    unit.counts[0] = 2;
    unit.counts[1] = 1;
    unit.items[0] = items.first;
    unit.items[1] = items.second;
    unit.baseOffset[0] = 10.0f;
    const float offset[3] = {1.0f, 2.0f, 3.0f};

    SOUND_RelocateUnitGeometry(registry, unit, offset);
    const SoundGeometryRecord* record = RecordOf(registry, 5);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->firstCount, 2);
    EXPECT_EQ(record->secondCount, 1);
    EXPECT_EQ(record->firstItems.Get(), items.first);
    // The record starts at -10, the negated base offset, and the first relocation adds 1, which
    // gives -9. Axis 2 has a base of 0, so it is just the 3.
    EXPECT_EQ(record->offset[0], -9.0f);
    EXPECT_EQ(record->offset[2], 3.0f);
    EXPECT_EQ(registry.totalItems, 3);
    // Every item knows its unit.
    for (const uint8_t* item : {items.first, items.first + 48, items.second}) {
        const int32_t* key = registry.itemUnits.Find(static_cast<int32_t>(qel::ArenaOffsetOf(item)));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(*key, 5);
    }

    // The second relocation finds the record already there: -9 + 1 = -8, with no item entered or
    // counted twice.
    SOUND_RelocateUnitGeometry(registry, unit, offset);
    EXPECT_EQ(registry.records.Count(), 1);
    EXPECT_EQ(RecordOf(registry, 5)->offset[0], -8.0f);
    EXPECT_EQ(registry.itemUnits.Count(), 3);
    EXPECT_EQ(registry.totalItems, 3);

    // A unit without sound geometry enters nothing.
    SoundUnitGeometry empty{};
    empty.unitKey = 6;
    // Both counts are 0 here, so key 6 gets no record.
    SOUND_RelocateUnitGeometry(registry, empty, offset);
    EXPECT_EQ(registry.records.Count(), 1);
}
