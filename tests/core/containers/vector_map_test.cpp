/*
 * Exercises a vector map kept sorted by signed key and two free search functions, mainly at their
 * edges: empty input, absent keys and the limits of the key type. The searches report a miss
 * differently: the map's lower bound gives an insertion index, the pair search gives back the
 * count it was passed, and the unsigned lower bound gives the end pointer.
 */
#include "core/containers/vector_map.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(VectorMap, LowerBound_FindsKeyOrInsertionIndex) {
    VectorMap<int> map;
    EXPECT_EQ(map.LowerBound(42), 0) << "empty map";
    // The keys end up as -5, 0, 7, so 3 belongs at index 2, in front of 7.
    for (int32_t key : {7, -5, 0}) map.Insert(key, key * 10);
    struct Case {
        int32_t key;
        int32_t index;
    };
    for (Case c : {Case{0, 1}, Case{3, 2}, Case{100, 3}, Case{-9, 0}, Case{-5, 0}, Case{7, 2},
                   Case{INT32_MIN, 0}, Case{INT32_MAX, 3}}) {
        EXPECT_EQ(map.LowerBound(c.key), c.index) << "key " << c.key;
    }
}

TEST(VectorMap, InsertKeepsKeysSortedAndUniqueAndFindSeesThem) {
    VectorMap<const char*> map;
    map.Insert(3, "three");
    map.Insert(-1, "minus one");
    // A second insert under the same key replaces the value, so the count stays at 3.
    map.Insert(3, "THREE");
    map.Insert(2, "two");
    ASSERT_EQ(map.Count(), 3);
    std::vector<int32_t> keys;
    for (const auto& e : map) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<int32_t>{-1, 2, 3}));
    ASSERT_NE(map.Find(3), nullptr);
    EXPECT_STREQ(*map.Find(3), "THREE");
    EXPECT_EQ(map.Find(1), nullptr);
    EXPECT_TRUE(map.Erase(2));
    EXPECT_FALSE(map.Erase(2));
    EXPECT_EQ(map.Count(), 2);
    static_assert(sizeof(VectorMapEntry<void*>) == 16, "pointer values keep their full width");
}

TEST(BinarySearchPairs, FindsEqualPairOrReturnsCount) {
    const KeyPair entries[] = {{5, 0}, {5, 1}, {6, 0}};
    EXPECT_EQ(BinarySearchPairs(entries, {5, 1}, 3), 1);
    EXPECT_EQ(BinarySearchPairs(entries, {5, 0}, 3), 0);
    EXPECT_EQ(BinarySearchPairs(entries, {6, 0}, 3), 2);
    EXPECT_EQ(BinarySearchPairs(entries, {5, 2}, 3), 3);
    EXPECT_EQ(BinarySearchPairs(entries, {0, 0}, 3), 3);
    EXPECT_EQ(BinarySearchPairs(entries, {5, 1}, 0), 0);
    // A miss returns the count unchanged, even a negative one, so callers must compare the result
    // with the count they passed and not with -1.
    EXPECT_EQ(BinarySearchPairs(entries, {5, 1}, -4), -4);
}

TEST(LowerBoundU32, ReturnsFirstElementNotBelowKey) {
    const uint32_t values[] = {1, 3, 3, 0x80000000u, 0xFFFFFFFFu};
    const uint32_t* end = values + 5;
    EXPECT_EQ(LowerBoundU32(values, end, 0), values);
    EXPECT_EQ(LowerBoundU32(values, end, 3), values + 1);
    // Both 3s are below 4, so the answer is 0x80000000. Compared as signed, that value would be
    // negative and the order broken.
    EXPECT_EQ(LowerBoundU32(values, end, 4), values + 3) << "unsigned order";
    EXPECT_EQ(LowerBoundU32(values, end, 0xFFFFFFFFu), values + 4);
    EXPECT_EQ(LowerBoundU32(values, values + 4, 0xFFFFFFFFu), values + 4) << "none: last";
    EXPECT_EQ(LowerBoundU32(values, values, 2), values);
}

}  // namespace
}  // namespace qel
