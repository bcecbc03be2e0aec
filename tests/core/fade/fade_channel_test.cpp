/*
 * Exercises the nine fade channels, each of which moves a value towards a target over a given
 * number of updates. Start sets the target and the step, UpdateAll advances the channels, and the
 * game mode and frame time come from the shared tracker gGT. The fixture clears the channels and
 * sets the frame time to 1, so that one update is one whole step.
 */
#include <gtest/gtest.h>

#include "core/fade/fade_channel.h"
#include "core/tracker/game_tracker.h"

namespace {

class FadeChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The channels outlive a test, and a new fade starts from the value it finds.
        for (int32_t i = 0; i < kFadeChannelCount; ++i) *FadeChannel_Get(i) = FadeChannel{};
        gGT.gameMode = 0;
        gGT.frameTime = 1.0f;
    }
    void TearDown() override {
        gGT.gameMode = 0;
        gGT.frameTime = 0.0f;
    }
};

}  // namespace

TEST_F(FadeChannelTest, RampOverThirtyStepsEndsExactlyOnTarget) {
    FadeChannel* c = FadeChannel_Start(0, 255, 30, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->step, 8.5f);
    EXPECT_FLOAT_EQ(c->current, 0.0f);
    // 255 / 30 gives a step of 8.5; after 29 updates the value is 246.5, and the thirtieth reaches
    // 255.
    for (int i = 0; i < 29; ++i) FadeChannel_UpdateAll();
    EXPECT_LT(c->current, 255.0f);
    FadeChannel_UpdateAll();
    EXPECT_EQ(c->current, 255.0f);
    for (int i = 0; i < 5; ++i) FadeChannel_UpdateAll();
    EXPECT_EQ(c->current, 255.0f);
    EXPECT_EQ(GetFadeChannelValue(0), 255.0f);
}

TEST_F(FadeChannelTest, OneStepOrFewerJumpsAndKeepsTheStep) {
    FadeChannel_Start(2, 255, 30, 0);
    FadeChannel_UpdateAll();
    FadeChannel_Start(2, 0, 1, 0);
    EXPECT_EQ(GetFadeChannelValue(2), 0.0f);
    // A jump does not compute a new step, so the 8.5 of the earlier fade is still there.
    EXPECT_FLOAT_EQ(FadeChannel_Get(2)->step, 8.5f);
    FadeChannel_Start(2, 40, -5, 0);
    EXPECT_EQ(GetFadeChannelValue(2), 40.0f);
}

TEST_F(FadeChannelTest, ReversalTakesTheFullStepCountFromWhereItStands) {
    FadeChannel_Start(1, 255, 30, 0);
    for (int i = 0; i < 10; ++i) FadeChannel_UpdateAll();
    EXPECT_FLOAT_EQ(GetFadeChannelValue(1), 85.0f);
    // The step comes from the distance still to go: (0 - 85) / 10 = -8.5. After nine updates 8.5
    // is left.
    FadeChannel_Start(1, 0, 10, 0);
    EXPECT_FLOAT_EQ(FadeChannel_Get(1)->step, -8.5f);
    for (int i = 0; i < 9; ++i) FadeChannel_UpdateAll();
    EXPECT_GT(GetFadeChannelValue(1), 0.0f);
    FadeChannel_UpdateAll();
    EXPECT_EQ(GetFadeChannelValue(1), 0.0f);
}

TEST_F(FadeChannelTest, ChannelEightTakesOnlyTheMode) {
    FadeChannel* c = FadeChannel_Start(8, 255, 30, 3);
    EXPECT_EQ(c->mode, 3);
    EXPECT_EQ(c->target, 0.0f);
    EXPECT_EQ(c->step, 0.0f);
    EXPECT_EQ(c->current, 0.0f);
    // A step count of 0 would make other channels jump to 99; channel 8 ignores it and takes the
    // mode alone.
    FadeChannel_Start(8, 99, 0, 1);
    EXPECT_EQ(c->current, 0.0f);
    EXPECT_EQ(c->mode, 1);
}

TEST_F(FadeChannelTest, PauseMenuFreezesModeZeroChannelsExceptChannelThree) {
    FadeChannel_Start(0, 30, 30, 0);
    FadeChannel_Start(3, 30, 30, 0);
    FadeChannel_Start(4, 30, 30, 1);
    // In game mode 6, channel 0 stands still, channel 3 is exempt, and channel 4 runs on because
    // its own mode is 1.
    gGT.gameMode = 6;
    for (int i = 0; i < 5; ++i) FadeChannel_UpdateAll();
    EXPECT_EQ(GetFadeChannelValue(0), 0.0f);
    EXPECT_EQ(GetFadeChannelValue(3), 5.0f);
    EXPECT_EQ(GetFadeChannelValue(4), 5.0f);
    gGT.gameMode = 0;
    FadeChannel_UpdateAll();
    EXPECT_EQ(GetFadeChannelValue(0), 1.0f);  // resumes where it stood
}

TEST_F(FadeChannelTest, ResetClearsValuesButKeepsStepsAndModes) {
    FadeChannel_Start(5, 100, 4, 2);
    FadeChannel_UpdateAll();
    FadeChannel_ResetAll();
    const FadeChannel* c = FadeChannel_Get(5);
    EXPECT_EQ(c->current, 0.0f);
    EXPECT_EQ(c->target, 0.0f);
    // 100 / 4 = 25 survives the reset.
    EXPECT_EQ(c->step, 25.0f);
    EXPECT_EQ(c->mode, 2);
}

TEST_F(FadeChannelTest, IndicesOutsideTheNineChannelsDoNothing) {
    // -1 and 9 lie just outside the valid range of 0 to 8.
    for (int32_t index : {-1, 9, 100}) {
        EXPECT_EQ(FadeChannel_Start(index, 255, 30, 1), nullptr);
        EXPECT_EQ(FadeChannel_Get(index), nullptr);
        EXPECT_EQ(GetFadeChannelValue(index), 0.0f);
    }
    // Shows that no rejected start wrote into one of the real channels.
    for (int32_t i = 0; i < kFadeChannelCount; ++i) {
        EXPECT_EQ(FadeChannel_Get(i)->target, 0.0f);
        EXPECT_EQ(FadeChannel_Get(i)->mode, 0);
    }
}
