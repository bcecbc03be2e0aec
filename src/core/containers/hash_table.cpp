/*
 * Turns requested sizes into prime bucket counts and node pointers into 32-bit links, passing
 * out-of-range input to FatalError.
 */
#include "core/containers/hash_table.h"

#include "core/fatal/fatal_error.h"

namespace qel {

uint32_t HashTable_BucketCountFor(uint32_t request) {
    if (request > kHashTableMaxBuckets) {
        FatalError("HashTable: %u buckets requested, but a table holds at most %u", request,
                   kHashTableMaxBuckets);
    }
    for (uint32_t prime : kHashTablePrimes) {
        // Requests 0 to 53 give 53; 54 gives 97.
        if (prime >= request) return prime;
    }
    return kHashTableMaxBuckets;  // not reached: the request is at most the largest usable prime
}

uint32_t HashNodeOffset(const void* node) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(node);
    const uintptr_t base = detail::g_arenaBase;
    // The base itself is refused too, because offset 0 marks the end of a bucket's chain.
    if (a <= base || a - base >= detail::g_arenaSize) {
        FatalError("HashTable: node at 0x%llx lies outside the engine arena", static_cast<unsigned long long>(a));
    }
    return static_cast<uint32_t>(a - base);
}

}  // namespace qel
