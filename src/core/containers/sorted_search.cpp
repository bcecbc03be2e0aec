/*
 * Halving searches over sorted unsigned data, one for an exact pair match and one for a lower
 * bound; both read the caller's array in place and keep no state.
 */
#include "core/containers/vector_map.h"

namespace qel {

int32_t BinarySearchPairs(const KeyPair* entries, KeyPair pair, int32_t count) {
    int32_t lo = 0;
    int32_t hi = count;
    while (lo < hi) {
        // lo + half the span: the same midpoint as (lo + hi) / 2 without overflow.
        const int32_t mid = lo + (hi - lo) / 2;
        const KeyPair& e = entries[mid];
        if (e.key == pair.key && e.key2 == pair.key2) return mid;
        if (pair.key < e.key || (pair.key == e.key && pair.key2 < e.key2)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return count;
}

const uint32_t* LowerBoundU32(const uint32_t* first, const uint32_t* last, uint32_t key) {
    auto count = last - first;
    while (count > 0) {
        const auto half = count / 2;
        const uint32_t* mid = first + half;
        if (*mid < key) {
            first = mid + 1;
            // The middle element is ruled out as well, so a span of 5 with half 2 leaves 2.
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

}  // namespace qel
