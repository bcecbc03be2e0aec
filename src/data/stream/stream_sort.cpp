/*
 * Sorts key and value pairs in place, and offers two comparison functions for qsort. QuickSort
 * leaves short ranges unsorted and SortPairsByKey finishes them in one insertion pass, so
 * QuickSort alone does not give a sorted array. CompareWithPredicate reads a predicate kept in a
 * file-wide variable, which has to be set before the sort that uses it starts.
 */
#include "data/stream/stream_sort.h"

#include <cstring>
#include <utility>

namespace {

constexpr size_t kInsertionRange = 16;
SortPredicate s_predicate = nullptr;

void QuickSort(SortPair* pairs, int64_t lo, int64_t hi) {  // [lo, hi]
    while (hi - lo + 1 > static_cast<int64_t>(kInsertionRange)) {
        const int64_t mid = lo + (hi - lo) / 2;
        // Median of three at `mid`, the smallest of them at lo and the largest at
        // hi, so both scans below stop inside the range.
        if (pairs[mid].key < pairs[lo].key) std::swap(pairs[mid], pairs[lo]);
        if (pairs[hi].key < pairs[lo].key) std::swap(pairs[hi], pairs[lo]);
        if (pairs[hi].key < pairs[mid].key) std::swap(pairs[hi], pairs[mid]);
        const uint32_t pivot = pairs[mid].key;
        int64_t i = lo, j = hi;
        while (i <= j) {
            while (pairs[i].key < pivot) ++i;
            while (pairs[j].key > pivot) --j;
            if (i <= j) std::swap(pairs[i++], pairs[j--]);
        }
        // Recurse into the smaller part, loop over the larger one.
        if (j - lo < hi - i) {
            // The smaller part holds at most half the range, so the recursion depth stays near
            // log2 of the count.
            QuickSort(pairs, lo, j);
            lo = i;
        } else {
            QuickSort(pairs, i, hi);
            hi = j;
        }
    }
}

}  // namespace

void SortPairsByKey(SortPair* pairs, size_t count) {
    if (!pairs || count < 2) return;
    QuickSort(pairs, 0, static_cast<int64_t>(count) - 1);
    // The leftover ranges have at most 16 pairs and are already in order among themselves, so no
    // pair moves more than 15 places.
    for (size_t i = 1; i < count; ++i) {
        const SortPair item = pairs[i];
        size_t j = i;
        for (; j > 0 && pairs[j - 1].key > item.key; --j) pairs[j] = pairs[j - 1];
        pairs[j] = item;
    }
}

int CompareByThirdFloatDescending(const void* a, const void* b) {
    float fa, fb;
    std::memcpy(&fa, static_cast<const char*>(a) + 8, sizeof fa);
    std::memcpy(&fb, static_cast<const char*>(b) + 8, sizeof fb);
    if (fa > fb) return -1;
    if (fa < fb) return 1;
    return 0;
}

void SetSortPredicate(SortPredicate predicate) { s_predicate = predicate; }

int CompareWithPredicate(const void* a, const void* b) {
    if (!s_predicate) return 0;
    if (s_predicate(a, b)) return -1;
    if (s_predicate(b, a)) return 1;
    return 0;
}
