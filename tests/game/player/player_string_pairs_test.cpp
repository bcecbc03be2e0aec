// The player code's text pairs start as empty strings that already own their
// terminating NUL.
#include "game/player/player_string_pairs.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Walks the whole pair table, checks that each string is empty with one byte for its NUL, and
// collects the byte addresses in a set to show that no two strings share a block.
TEST(StartStateStringPairs, EveryStringIsEmptyAndOwnsOneByteOfItsOwn) {
    std::set<const char*> blocks;
    for (int32_t i = 0; i < kPlayerStringPairCount; ++i) {
        const PlayerStringPair* pair = PLAYER_GetStringPair(i);
        ASSERT_NE(pair, nullptr) << i;
        for (const qel::Utf8String* s : {&pair->first, &pair->second}) {
            EXPECT_EQ(s->CharacterCount(), 0) << i;
            EXPECT_EQ(s->ByteCount(), 1) << i;
            EXPECT_EQ(s->ByteCapacity(), 1) << i;
            EXPECT_STREQ(s->CStr(), "") << i;
            // A set keeps one copy of equal addresses, so two strings on the same block would
            // leave it smaller than two per pair.
            blocks.insert(s->Bytes().Data());
        }
    }
    EXPECT_EQ(blocks.size(), 2u * kPlayerStringPairCount) << "each string has a block of its own";
    EXPECT_EQ(blocks.count(nullptr), 0u);
    // The indices just below and just past the table give null instead of a neighbouring record.
    EXPECT_EQ(PLAYER_GetStringPair(-1), nullptr);
    EXPECT_EQ(PLAYER_GetStringPair(kPlayerStringPairCount), nullptr);
}

}  // namespace
