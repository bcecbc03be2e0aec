// The script system's start-time array.
#include "script/script_globals.h"

#include <gtest/gtest.h>

namespace {

// Reads the start-time array with no script system created first, and checks that it is empty yet
// already owns storage.
TEST(StartStateScriptArray, IsEmptyWithRoomForSixtyFourFromTheStart) {
    qel::DynArray<uint32_t>& entries = qel::GetScriptSystemArray();
    EXPECT_EQ(entries.Count(), 0);
    EXPECT_EQ(entries.Capacity(), qel::kScriptSystemArrayCapacity);
    EXPECT_NE(entries.Data(), nullptr);
}

}  // namespace
