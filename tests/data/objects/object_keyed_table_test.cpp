// An object data's keyed table: the first entry of the key gives its
// pointer; no table, no entries or no entry of the key gives null.
#include "data/objects/object_keyed_table.h"

#include <gtest/gtest.h>

#include <new>

#include "core/memory/allocator.h"

namespace {

TEST(ObjectKeyedTable, TheFirstEntryOfTheKeyGivesItsPointer) {
    struct Block {
        ObjectKeyedEntry entries[3];
        int targets[2];
    };
    void* raw = qel::GetDefaultAllocator()->Alloc(sizeof(Block), qel::kMemTagMisc);
    ASSERT_NE(raw, nullptr);
    auto* block = new (raw) Block{};
    block->entries[0].key = 4;
    block->entries[0].pointer = &block->targets[0];
    block->entries[1].key = 9;
    block->entries[1].pointer = &block->targets[1];
    block->entries[2].key = 9;   // a later entry of the same key is not reached
    ObjectKeyedTable table{qel::Ref32<const ObjectKeyedEntry>(block->entries), 3};
    EXPECT_EQ(OBJECT_FindKeyedEntry(&table, 9), &block->targets[1]);
    EXPECT_EQ(OBJECT_FindKeyedEntry(&table, 4), &block->targets[0]);
    EXPECT_EQ(OBJECT_FindKeyedEntry(&table, 5), nullptr);
    EXPECT_EQ(OBJECT_FindKeyedEntry(&table, 256 + 4), nullptr) << "a key past a byte matches nothing";
    table.count = 1;
    EXPECT_EQ(OBJECT_FindKeyedEntry(&table, 9), nullptr) << "entries past the count are not read";
    table.entries = nullptr;
    EXPECT_EQ(OBJECT_FindKeyedEntry(&table, 4), nullptr);
    EXPECT_EQ(OBJECT_FindKeyedEntry(static_cast<const ObjectKeyedTable*>(nullptr), 4), nullptr);
    EXPECT_EQ(OBJECT_FindKeyedEntry(static_cast<const Instance*>(nullptr), 4), nullptr);
    qel::GetDefaultAllocator()->Free(raw);
}

}  // namespace
