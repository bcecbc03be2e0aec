/*
 * Runs the sticky bomb countdown over a table of timers and frame times, on a new player for each
 * case.
 */
#include "objects/small/sticky_bomb.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/player/player_manager.h"
#include "instance/record/instance_pool.h"

namespace {

TEST(StickyBomb, CountDownStopsAtZero) {
    // NaN compares false with everything, so the last two rows fail if the countdown clamps with a
    // plain "below zero" test.
    struct Case {
        float timer, frameTime, left;
    } cases[] = {{5.0f, 1.5f, 3.5f}, {1.0f, 1.0f, 0.0f}, {1.0f, 4.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                 {2.0f, NAN, 0.0f}, {NAN, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        Player player{nullptr, 0};
        player.stickyBombTimer = c.timer;
        StickyBomb_CountDown(&player, c.frameTime);
        EXPECT_EQ(player.stickyBombTimer, c.left) << c.timer << " - " << c.frameTime;
    }
    StickyBomb_CountDown(nullptr, 1.0f);
}

}  // namespace
