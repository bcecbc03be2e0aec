#include "app/shell/init_game.h"
#include "core/tracker/frame_timer.h"
#include "core/tracker/game_tracker.h"
#include "platform/os/clock.h"
#include "render/scene/world_scene.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The real initialisation without the data it would read: no archives here.
class InitWithoutData : public GameInitServices {
public:
    void StreamInit() override {}
    void LoadGlobalBanks() override {}
};

// The game's own initialisation must leave the clocks running: a speed
// multiplier left at zero would give every frame a step of zero.
TEST(RunningGame, FrameStepIsAboveZeroAfterAFewFramesOfTheRealInitialisation) {
    qel::SetTestClockMicroseconds(5'000'000);
    std::memset(&gGT, 0, sizeof gGT);
    InitTimer();
    InitWithoutData services;
    ASSERT_TRUE(InitGame(services));
    for (int frame = 0; frame < 4; ++frame) {
        qel::AdvanceTestClockMicroseconds(33'333);
        FrameTimer_Update();
    }
    EXPECT_GT(gGT.frameStep, 0.0f);
    EXPECT_GT(gGT.frameTime, 0.0f);
    EXPECT_FLOAT_EQ(gGT.speedMultiplier, 1.0f);
    qel::ClearTestClock();
    DestroyScene();  // what the game's shutdown releases
}

}  // namespace
