// Sorting helpers of the streaming code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/math/random.h"
#include "data/stream/stream_sort.h"

namespace {

// The sizes run from empty and single-element arrays, which leave nothing to order, through 15, 16
// and 17 up to 500. For size 0 the vector's data pointer may be null, so the sort has to accept
// that together with a count of 0.
TEST(SortPairsByKey, SortsEverySizeAroundTheInsertionRangeByUnsignedKey) {
    qel::SeedRand(7);
    for (size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 33u, 500u}) {
        std::vector<SortPair> pairs(n);
        for (size_t i = 0; i < n; ++i) {
            // Few distinct keys (many equal runs) and keys above 2^31 (unsigned order).
            const uint32_t key = static_cast<uint32_t>(qel::Rand() % 9) * 0x30000000u;
            // The value is the starting index, which lets the loop after the sort prove that pairs
            // were moved whole and none was lost or doubled. The key product wraps at 32 bits:
            // factor 6 gives 0x120000000, kept as 0x20000000, and the nine factors still give nine
            // different keys.
            pairs[i] = {key, static_cast<uint32_t>(i)};
        }
        std::vector<SortPair> expected = pairs;
        std::stable_sort(expected.begin(), expected.end(), [](const SortPair& a, const SortPair& b) { return a.key < b.key; });
        SortPairsByKey(pairs.data(), pairs.size());
        // Equal keys are compared by key alone, so the order of their values is left open and the
        // sort need not be stable.
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(pairs[i].key, expected[i].key) << n << " at " << i;
        // Every value is still there once.
        std::vector<uint32_t> values;
        for (const SortPair& p : pairs) values.push_back(p.value);
        std::sort(values.begin(), values.end());
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(values[i], i);
    }
    // Already sorted and reversed inputs.
    std::vector<SortPair> reversed;
    for (uint32_t k = 300; k > 0; --k) reversed.push_back({k, k});
    SortPairsByKey(reversed.data(), reversed.size());
    EXPECT_TRUE(std::is_sorted(reversed.begin(), reversed.end(), [](auto& a, auto& b) { return a.key < b.key; }));
}

TEST(SortComparisons, ThirdFloatLargestFirstAndThePredicateBothWays) {
    struct Record {
        float a, b, c;
    };
    std::vector<Record> records = {{0, 0, 1.0f}, {0, 0, 3.0f}, {0, 0, -2.0f}, {0, 0, 3.0f}};
    std::qsort(records.data(), records.size(), sizeof(Record), &CompareByThirdFloatDescending);
    EXPECT_EQ(records[0].c, 3.0f);
    EXPECT_EQ(records[1].c, 3.0f);
    EXPECT_EQ(records[3].c, -2.0f);

    const int x = 1, y = 2;
    // The predicate is stored between calls. With none set the comparison reports 0, a tie.
    SetSortPredicate(nullptr);
    EXPECT_EQ(CompareWithPredicate(&x, &y), 0);
    SetSortPredicate([](const void* a, const void* b) { return *static_cast<const int*>(a) < *static_cast<const int*>(b); });
    EXPECT_EQ(CompareWithPredicate(&x, &y), -1);
    EXPECT_EQ(CompareWithPredicate(&y, &x), 1);
    EXPECT_EQ(CompareWithPredicate(&x, &x), 0);
    // Clears the stored predicate, so tests that run later in this process don't inherit the
    // lambda.
    SetSortPredicate(nullptr);
}

}  // namespace
