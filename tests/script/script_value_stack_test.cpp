/*
 * Checks the value stack's push functions on plain arrays: what a push stores and returns, and
 * that one without room is fatal.
 */
#include "script/script_value_stack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/fatal/fatal_error.h"

using namespace qel;

TEST(ScriptValueStack, PushesGoAboveTheTopAndReturnTheNewTop) {
    uint32_t slots[4] = {};
    ScriptValueStack stack{slots, 0, 4};
    EXPECT_EQ(ScriptValueStack_PushInt(stack, -7), 1);
    EXPECT_EQ(ScriptValueStack_PushFloat(stack, 2.5f), 2);
    EXPECT_EQ(stack.top, 2);
    // With top starting at 0 the first push lands in slot 1; slot 0 is not written.
    EXPECT_EQ(static_cast<int32_t>(slots[1]), -7);
    float f;
    std::memcpy(&f, &slots[2], sizeof f);
    EXPECT_EQ(f, 2.5f);
}

TEST(ScriptValueStackDeathTest, PushPastTheCapacityIsFatal) {
    uint32_t slots[2] = {};
    // Top 1 with capacity 2 already uses the last slot.
    ScriptValueStack stack{slots, 1, 2};
    setenv("VEMRA_HEADLESS", "1", 1);
    EXPECT_EXIT(ScriptValueStack_PushInt(stack, 1), ::testing::ExitedWithCode(kFatalExitCodeMainThread),
                "value stack overflow");
}
