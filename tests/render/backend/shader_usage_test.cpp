/*
 * Checks the walk over a shader usage list and the table that is loaded from it. The list is made
 * of little-endian 32-bit words: each record is an id, then its bit numbers, then 255, and a 0
 * where an id would stand ends the list. Words builds such data and Walk turns the callbacks into
 * pairs, so the table tests can rest on a reader already tested by itself.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "render/backend/shader_usage.h"

namespace {

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return out;
}

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

Pairs Walk(const std::vector<uint8_t>& data) {
    Pairs out;
    qel::ForEachShaderUsage(data.data(), data.size(), [&](uint32_t id, uint32_t bit) { out.emplace_back(id, bit); });
    return out;
}

// A 0 inside a record is a bit number and not the end, which is why {4, 0} is expected from the
// list without its final 0.
TEST(ShaderUsageList, ReadsRecordsAndStopsAtTheEndOfTheData) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        Pairs expected;
    } cases[] = {
        {"two records", Words({3, 1, 2, 255, 9, 255, 0}), {{3, 1}, {3, 2}}},
        {"values of 128 and more are ignored", Words({3, 127, 128, 4000, 255, 0}), {{3, 127}}},
        {"a record without its 255", Words({3, 1, 2}), {{3, 1}, {3, 2}}},
        {"a list without its final 0", Words({3, 1, 255, 4, 0, 255}), {{3, 1}, {4, 0}}},
        {"nothing after the 0", Words({0, 3, 1, 255}), {}},
        {"a trailing partial word", [] {
             auto d = Words({5, 6, 255});
             d.push_back(7);
             d.push_back(0);
             return d;
         }(), {{5, 6}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Walk(c.data), c.expected) << c.what;
    int calls = 0;
    // A null pointer must win over a size that is not zero.
    qel::ForEachShaderUsage(nullptr, 16, [&](uint32_t, uint32_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(ShaderUsageTable, LoadClearsEveryMaskAndCountsBits) {
    qel::ShaderUsageTable table;
    EXPECT_EQ(table.BucketCount(), 193u);
    // Id 3 names bit 1 twice, so the count is 3: bits 1 and 64, and bit 127 of id 4.
    const auto first = Words({3, 1, 1, 64, 255, 4, 127, 255, 0});
    table.Load(first.data(), first.size());
    EXPECT_EQ(table.BitCount(), 3u);
    ASSERT_NE(table.Find(3), nullptr);
    EXPECT_TRUE(table.Find(3)->Test(64));
    EXPECT_FALSE(table.Find(3)->Test(2));
    const auto second = Words({4, 2, 255, 0});
    table.Load(second.data(), second.size());
    EXPECT_EQ(table.BitCount(), 1u);
    ASSERT_NE(table.Find(3), nullptr);  // entries stay, emptied
    EXPECT_TRUE(table.Find(3)->Empty());
    EXPECT_FALSE(table.Find(4)->Test(127));
    table.Load(nullptr, 0);
    EXPECT_EQ(table.BitCount(), 0u);
    EXPECT_EQ(table.Find(99), nullptr);
    EXPECT_TRUE(table.FindOrAdd(99).Empty());
}

}  // namespace
