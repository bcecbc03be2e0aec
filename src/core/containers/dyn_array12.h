// A dynamic array of 12-byte elements {count, capacity, storage} as the
// engine's record lists keep it. Its copy owns a copy of the source's
// elements; a copy of an empty array shares the storage pointer only when
// the source never owned any (capacity 0). Nothing frees on destruction:
// the owner frees what it owns (Free).
#pragma once
#include <cstdint>

struct DynArray12 {
    static constexpr int32_t kElementBytes = 12;
    int32_t count = 0;
    int32_t capacity = 0;
    uint8_t* storage = nullptr;   // from the default allocator while capacity is not 0

    DynArray12() = default;
    DynArray12(int32_t n, int32_t cap, uint8_t* data) : count(n), capacity(cap), storage(data) {}
    // Count and capacity become the source's count; with a non-zero count
    // the elements are copied into storage of its own (none when the
    // allocator has none: then empty).
    DynArray12(const DynArray12& source);
    DynArray12& operator=(const DynArray12&) = default;
    // Returns owned storage to the default allocator and empties the array.
    void Free();
};
