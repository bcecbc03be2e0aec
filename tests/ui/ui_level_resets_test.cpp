// The interface's counters as the level flows reset them.
#include <gtest/gtest.h>

#include "ui/ui_level_resets.h"
#include "ui/ui_managers.h"

namespace {

TEST(UiLevelResets, EveryCounterGoesToZeroAndOnlyNineExist) {
    for (int32_t i = 0; i < kUiCounterCount; ++i) *UI_GetCounter(i) = UiCounter{1.0f + i, 2.0f + i};
    ResetUiCounters();
    for (int32_t i = 0; i < kUiCounterCount; ++i) {
        EXPECT_EQ(UI_GetCounter(i)->current, 0.0f) << i;
        EXPECT_EQ(UI_GetCounter(i)->target, 0.0f) << i;
    }
    for (int32_t bad : {-1, 9, 100}) EXPECT_EQ(UI_GetCounter(bad), nullptr) << bad;
    UI_ResetHudMenu();   // no HUD made: nothing to reset
}

}  // namespace
