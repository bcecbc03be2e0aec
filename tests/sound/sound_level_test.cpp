// The sound update's ramped level and the flag that forces its target to 0.
#include <gtest/gtest.h>

#include <limits>

#include "sound/sound_system.h"

namespace {

// Steps a process-wide level by hand through SOUND_Update and checks how far it moves toward its
// target in the given time. Because that level outlives a test, the fixture resets it both before
// and after.
class SoundLevel : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        SOUND_ReleaseLevelTarget();
        SOUND_SetLevelTarget(1.0f);
        // The level only moves with time, so setting the target is not enough; these ten seconds
        // let it climb back to 1.
        for (int i = 0; i < 10; ++i) SOUND_Update(1.0f);
    }
};

TEST_F(SoundLevel, ForcingTheTargetToZeroRampsDownAndReleasingRampsBack) {
    ASSERT_FLOAT_EQ(SOUND_GetLevel(), 1.0f);
    SOUND_ForceLevelTargetZero();
    EXPECT_TRUE(SOUND_IsLevelTargetForcedZero());
    SOUND_SetLevelTarget(0.8f);   // a target set meanwhile waits for the release
    SOUND_Update(0.25f);
    EXPECT_FLOAT_EQ(SOUND_GetLevel(), 1.0f - kSoundLevelFallRate * 0.25f) << "at most the fall rate";
    SOUND_Update(5.0f);
    EXPECT_FLOAT_EQ(SOUND_GetLevel(), 0.0f) << "never past the target";
    SOUND_ReleaseLevelTarget();
    EXPECT_FALSE(SOUND_IsLevelTargetForcedZero());
    SOUND_Update(0.5f);
    EXPECT_FLOAT_EQ(SOUND_GetLevel(), kSoundLevelRiseRate * 0.5f) << "at most the rise rate";
    SOUND_Update(10.0f);
    EXPECT_FLOAT_EQ(SOUND_GetLevel(), 0.8f) << "the target set while forced";
}

TEST_F(SoundLevel, TargetsOutsideTheRangeAndStillFramesChangeNothingWrong) {
    SOUND_SetLevelTarget(-3.0f);
    SOUND_Update(10.0f);
    EXPECT_FLOAT_EQ(SOUND_GetLevel(), 0.0f);
    // The NaN is replaced before any time passes; the 7 that follows must still work and ends as
    // 1, the top of the range.
    SOUND_SetLevelTarget(std::numeric_limits<float>::quiet_NaN());
    SOUND_SetLevelTarget(7.0f);
    // A step is rate times time, so zero seconds leave the level at 0 although the target is now
    // 1.
    SOUND_Update(0.0f);   // no time passes
    EXPECT_FLOAT_EQ(SOUND_GetLevel(), 0.0f);
    SOUND_Update(10.0f);
    EXPECT_FLOAT_EQ(SOUND_GetLevel(), 1.0f);
}

}  // namespace
