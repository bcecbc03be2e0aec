// Sorting helpers of the streaming and save code.
#pragma once
#include <cstddef>
#include <cstdint>

struct SortPair {
    uint32_t key;
    uint32_t value;
};

// Sorts pairs in place by unsigned key, ascending: quick sort with the median
// of the first, middle and last keys down to ranges of 16, then one insertion
// sort over the whole. Not stable.
void SortPairsByKey(SortPair* pairs, size_t count);

// qsort comparison: records whose third float is larger come first.
int CompareByThirdFloatDescending(const void* a, const void* b);

// qsort comparison through the predicate set with SetSortPredicate: -1 when the
// predicate holds for (a, b), 1 when it holds for (b, a), else 0.
using SortPredicate = bool (*)(const void* a, const void* b);
void SetSortPredicate(SortPredicate predicate);
int CompareWithPredicate(const void* a, const void* b);
