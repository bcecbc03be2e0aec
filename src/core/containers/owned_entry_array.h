// An array of {key, owned flag, pointer} entries whose owned pointers came
// from the default allocator: destroying it frees them with the storage.
#pragma once
#include <cstdint>

namespace qel {

struct OwnedEntry {
    uint32_t key = 0;
    uint32_t owned = 0;   // non-zero: the array frees `pointer`
    void* pointer = nullptr;
};

struct OwnedEntryArray {
    int32_t count = 0;
    int32_t capacity = 0;
    OwnedEntry* entries = nullptr;   // from the default allocator

    // Frees the owned pointers of [first, last).
    static void FreeEntries(OwnedEntry* first, OwnedEntry* last);
    // The deleting destructor: the owned pointers, then the storage when the
    // capacity is not 0, then (bit 0 of `flags`) the array itself, which
    // must then have come from the default allocator.
    static void Destroy(OwnedEntryArray* array, uint32_t flags);
};

}  // namespace qel
