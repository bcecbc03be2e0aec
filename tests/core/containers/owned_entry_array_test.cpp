// The owned-entry array's deleting destructor: owned pointers and the storage
// go back to the default allocator, borrowed ones stay, and the array itself
// only when asked (the sanitizer build reports a leak or a bad free).
#include "core/containers/owned_entry_array.h"

#include <gtest/gtest.h>

#include <new>

#include "core/memory/allocator.h"

namespace {

qel::OwnedEntry* Entries(int32_t n, int32_t* borrowed) {
    auto* entries = static_cast<qel::OwnedEntry*>(
        qel::GetDefaultAllocator()->Alloc(sizeof(qel::OwnedEntry) * static_cast<size_t>(n), qel::kMemTagMisc));
    for (int32_t i = 0; i < n; ++i) {
        new (&entries[i]) qel::OwnedEntry;
        entries[i].key = static_cast<uint32_t>(i);
        const bool owned = i % 2 == 0;
        entries[i].owned = owned ? 1 : 0;
        entries[i].pointer = owned ? qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc) : borrowed;
    }
    return entries;
}

TEST(OwnedEntryArray, DestroyFreesTheOwnedPointersTheStorageAndTheArrayWhenAsked) {
    int32_t borrowed = 7;
    auto* heap = static_cast<qel::OwnedEntryArray*>(
        qel::GetDefaultAllocator()->Alloc(sizeof(qel::OwnedEntryArray), qel::kMemTagMisc));
    new (heap) qel::OwnedEntryArray;
    heap->entries = Entries(3, &borrowed);
    heap->count = heap->capacity = 3;
    qel::OwnedEntryArray::Destroy(heap, 1);

    qel::OwnedEntryArray kept;
    kept.entries = Entries(4, &borrowed);
    kept.count = kept.capacity = 4;
    qel::OwnedEntryArray::Destroy(&kept, 0);
    EXPECT_EQ(kept.entries, nullptr);
    EXPECT_EQ(kept.count, 0);
    EXPECT_EQ(borrowed, 7);
}

}  // namespace
