#include "core/containers/hash_table.h"

#include "app/fatal/fatal_error.h"

namespace qel {

uint32_t HashTable_BucketCountFor(uint32_t request) {
    if (request > kHashTableMaxBuckets) {
        FatalError("HashTable: %u buckets requested, but a table holds at most %u", request,
                   kHashTableMaxBuckets);
    }
    for (uint32_t prime : kHashTablePrimes) {
        if (prime >= request) return prime;
    }
    return kHashTableMaxBuckets;  // not reached: the request is at most the largest usable prime
}

}  // namespace qel
