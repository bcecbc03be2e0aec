/*
 * Checks which flags GameTracker_MarkLeaveGameplay adds to the tracker for a given game mode and
 * companion pointer.
 */
#include "core/tracker/game_tracker.h"

#include <gtest/gtest.h>

namespace {

TEST(GameTrackerMarkLeaveGameplay, OnlyInTheMenuModeAndTheCompanionFlagOnlyWithACompanion) {
    // Only whether the pointer is null matters to the expected flags, so any address will do.
    const int companion = 0;
    struct Case {
        uint8_t mode;
        const void* companion;
        uint32_t expected;
    } cases[] = {
        {kGameModePausedMenu, nullptr, kStateFlagLeaveGameplay | kStateFlagScript},
        {kGameModePausedMenu, &companion, kStateFlagLeaveGameplay | kStateFlagLeaveWithCompanion | kStateFlagScript},
        {kGameModeRunning, &companion, kStateFlagScript},
        {kGameModeTimeStopped, &companion, kStateFlagScript},
    };
    for (const Case& c : cases) {
        GameTracker gt{};
        gt.gameMode = c.mode;
        // A flag set beforehand shows that new flags are added without clearing others.
        gt.stateFlags = kStateFlagScript;
        GameTracker_MarkLeaveGameplay(gt, c.companion);
        EXPECT_EQ(gt.stateFlags, c.expected) << int(c.mode) << " " << (c.companion != nullptr);
    }
}

}  // namespace
