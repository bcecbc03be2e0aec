/*
 * Checks the life cycle of the scratch memory: a reset provides the block or keeps the existing
 * one while clearing cursor and handles, and a release frees it.
 */
#include <gtest/gtest.h>

#include "objects/family/family_scratch.h"

namespace {

TEST(FamilyScratch, ResetKeepsTheBlockAndEmptiesTheHandlesReleaseFreesIt) {
    Instance live;
    live.serial = 3;
    ResetObjectFamilyScratch();
    FamilyScratch& s = GetFamilyScratch();
    ASSERT_NE(s.block, nullptr);
    EXPECT_EQ(s.size, kFamilyScratchSize);
    uint8_t* const block = s.block;
    s.cursor = block + 10;
    // Entry 63 and its value are filled so that the second reset has something to clear.
    s.handles[63].handle.Set(&live);
    s.handles[63].value = 7;

    ResetObjectFamilyScratch();  // a new game: same block, nothing held
    EXPECT_EQ(s.block, block);
    EXPECT_EQ(s.cursor, nullptr);
    EXPECT_EQ(s.handles[63].handle.Get(), nullptr);
    EXPECT_EQ(s.handles[63].value, 0);

    ReleaseObjectFamilyScratch();
    EXPECT_EQ(s.block, nullptr);
    EXPECT_EQ(s.size, 0u);
    ReleaseObjectFamilyScratch();  // a second release does nothing
    EXPECT_EQ(s.block, nullptr);
}

}  // namespace
