/*
 * Checks small shared helper functions that return constants, pass arguments through or make one
 * simple change, and AddRandomSpread, which draws from a seed that SetRandomSineSeed and
 * GetRandomSineSeed give access to.
 */
#include "core/util/stubs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/math/random.h"

namespace qel {
namespace {

TEST(SharedStubs, ConstantAndIdentityBodies) {
    int object = 0;
    // The extra parentheses keep the macro from splitting the template arguments at their commas.
    EXPECT_TRUE((ReturnValue<true, void*, int>(nullptr, 3)));
    EXPECT_EQ((ReturnValue<-1>()), -1);
    EXPECT_EQ((ReturnValue<uint16_t(0), void*>(&object)), 0);
    bool (*slot)(void*, void*) = &ReturnValue<true, void*, void*>;
    EXPECT_TRUE(slot(nullptr, nullptr));
    EXPECT_EQ(ReturnThis1Arg(&object, nullptr), &object);
    EXPECT_EQ(ReturnSecond(nullptr, &object), &object);
    EXPECT_TRUE(ReturnNegated(false));
    DoNothing(1, "two", 3.0);
}

TEST(SharedStubs, ZeroTwoWordsClearsOnlyTwoWords) {
    // The third word is a guard: it must keep its 9.
    uint32_t record[3] = {7, 8, 9};
    EXPECT_EQ(ZeroTwoWords(record), record);
    EXPECT_EQ(record[0], 0u);
    EXPECT_EQ(record[1], 0u);
    EXPECT_EQ(record[2], 9u);
}

TEST(SharedStubs, FreeSecondArgumentFreesOnlyWhatIsThere) {
    int first = 0;
    // The function takes over the allocated int and frees it, so the test must not delete it. The
    // first argument is only handed back.
    EXPECT_EQ(FreeSecondArgument(&first, new int(4)), &first);
    EXPECT_EQ(FreeSecondArgument(&first, nullptr), &first);
}

TEST(SharedStubs, ClearFlagBit15) {
    // Bit 15 is 0x8000, so 0x18001 becomes 0x10001, while a word without that bit is unchanged.
    uint32_t set = 0x18001;
    uint32_t clear = 0x10001;
    EXPECT_EQ(ClearFlagBit15(set), 0x10001u);
    EXPECT_EQ(ClearFlagBit15(clear), 0x10001u);
}

TEST(SharedStubs, NodeChainFindsFirstPayload) {
    struct Node {
        Node* next;
        int* payload;
    };
    int value = 0;
    Node c{nullptr, &value};
    Node b{&c, nullptr};
    Node a{&b, nullptr};
    // The search passes over a and b, whose payloads are null, and stops at c. A chain without a
    // payload, like an empty one, gives null.
    EXPECT_EQ(NodeChain_FirstPayload(&a), &value);
    EXPECT_EQ(NodeChain_FirstPayload(&b), &value);
    EXPECT_EQ(NodeChain_FirstPayload<Node>(nullptr), nullptr);
    c.payload = nullptr;
    EXPECT_EQ(NodeChain_FirstPayload(&a), nullptr);
}

TEST(AddRandomSpread, ZeroSpreadLeavesValueAndSeed) {
    SetRandomSineSeed(1234);
    // No spread means no draw, so the seed shared with other users does not move.
    EXPECT_EQ(AddRandomSpread(5.0f, 0.0f), 5.0f);
    EXPECT_EQ(GetRandomSineSeed(), 1234u);
}

TEST(AddRandomSpread, StaysInRangeNeverNegativeAndAdvancesSharedSeed) {
    SetRandomSineSeed(1);
    float lowest = 10.0f, highest = -10.0f;
    bool clampedToZero = false;
    for (int i = 0; i < 2000; ++i) {
        // The raw range is 0.5 - 2 to 0.5 + 2. Its part below zero is raised to 0, so 2000 draws
        // are expected to hit exactly 0 as well as come close to 2.5.
        const float v = AddRandomSpread(0.5f, 2.0f);
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 2.5f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        clampedToZero |= v == 0.0f;
    }
    EXPECT_TRUE(clampedToZero);
    EXPECT_GT(highest, 2.4f);
    // One draw: seed 0 -> 12345, r = 0, the bottom of the spread.
    SetRandomSineSeed(0);
    EXPECT_FLOAT_EQ(AddRandomSpread(10.0f, 2.0f), 8.0f);
    EXPECT_EQ(GetRandomSineSeed(), 12345u);
}

}  // namespace
}  // namespace qel
