/*
 * Checks how FrameTimer_Update turns clock readings into the steps, clocks and play time held in
 * the global tracker gGT. The fixture puts a hand-moved clock in place, prepares gGT and gives the
 * timer a FakeServices whose answers a test can change. Frame then moves that clock and runs one
 * update, after which the test reads gGT and the calls FakeServices recorded. Steps are in units
 * of 33333.332 microseconds, so 1.0 is one such frame. The last tests call the clock reader, the
 * speed interpolator and the tracker's reset functions directly, without an update.
 */
#include "core/tracker/frame_timer.h"
#include "core/tracker/game_tracker.h"
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Scripted answers for what the timer asks of the rest of the game. The defaults describe
// uninterrupted play, so a test changes just the condition it is about.
class FakeServices : public IFrameTimerServices {
public:
    bool IsCinematicPlaying(const void*) override { return cinematicPlaying; }
    bool GetCinematicTimeCurveValue(const void*, float* value) override {
        // Without a curve the output is left untouched and the result is false, so the caller must
        // not read the value.
        if (!cinematicHasCurve) return false;
        *value = cinematicCurve;
        return true;
    }
    bool IsGameFlowInPlayState() override { return inPlayState; }
    // Only channel 3 can report a fade; a timer that asked for another channel would see 0 and the
    // "fading" case below would fail.
    float GetFadeChannelValue(int channel) override { return channel == 3 ? fade3 : 0.0f; }
    bool CurrentMenuStateHasObject() override { return menuObject; }
    void ApplyCyclePhaseOption(float phase) override { phases.push_back(phase); }
    void AccountPlayTime(uint32_t ms) override { accounted.push_back(ms); }

    bool cinematicPlaying = false;
    bool cinematicHasCurve = false;
    float cinematicCurve = 1.0f;
    bool inPlayState = true;
    float fade3 = 0.0f;
    bool menuObject = false;
    // Both vectors keep one element per call, so a test can check how often the timer called as
    // well as with what value.
    std::vector<float> phases;
    std::vector<uint32_t> accounted;
};

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the test clock must be in place before the timer starts, and gGT must
        // be zeroed before GameTracker_InitClock, or the zeroing would wipe the speeds and the
        // ready flag it sets.
        qel::SetTestClockMicroseconds(10'000'000);
        std::memset(&gGT, 0, sizeof gGT);
        GameTracker_InitClock(gGT);
        InitTimer();
        FrameTimer_SetServices(&services);
    }
    void TearDown() override {
        // The timer holds a pointer to a member of this fixture, so it has to be dropped before
        // the fixture is destroyed. The time scale source is dropped here too, so that a test that
        // ends early does not pass it on to the next one.
        FrameTimer_SetServices(nullptr);
        FrameTimer_SetTimeScaleSource(nullptr);
        qel::ClearTestClock();
        std::memset(&gGT, 0, sizeof gGT);
    }
    // Runs one update the given time after the previous one and returns the milliseconds that
    // update reports.
    int32_t Frame(int64_t microseconds) {
        qel::AdvanceTestClockMicroseconds(microseconds);
        return FrameTimer_Update();
    }
    // Six frames is the length of the averaged history, so the default count pushes out whatever
    // earlier frames left there and the average equals the frame length exactly.
    void SteadyFrames(int64_t microseconds, int count = 6) {
        for (int i = 0; i < count; ++i) Frame(microseconds);
    }
    FakeServices services;
};

TEST_F(FrameTimerTest, FrameTimer_BeforeClockInitialisationAdvancesNothing) {
    // Undoes what SetUp prepared, leaving clockReady at 0; ten updates must then leave the clocks
    // and the steps at zero.
    std::memset(&gGT, 0, sizeof gGT);
    FrameTimer_SetServices(nullptr);
    SteadyFrames(33333, 10);
    EXPECT_EQ(gGT.gameClock, 0);
    EXPECT_EQ(gGT.gameTimeMs, 0u);
    EXPECT_EQ(gGT.frameTime, 0.0f);
    EXPECT_EQ(gGT.frameStep, 0.0f);
    EXPECT_EQ(gGT.playTimeMicroseconds, 0u);
}

TEST_F(FrameTimerTest, FrameTimer_VariableStepFollowsTheAveragedFrameUpToTwoSteps) {
    struct Case {
        int64_t frame;
        float step;
        int32_t ms;
    };
    // Example: 16667 / 33333.332 is a step of about 0.5, which gives 2048 of the 4096 sub-frames
    // in a whole frame. The milliseconds are cut, not rounded: 16667 microseconds count as 16.
    const Case cases[] = {
        {16667, 16667 / 33333.332f, 16},
        {33333, 33333 / 33333.332f, 33},
        {50000, 50000 / 33333.332f, 50},
        {66666, 66666 / 33333.332f, 66},
        {250000, 66666 / 33333.332f, 66},  // a frame counts for at most two steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        SteadyFrames(c.frame);
        // The measured average is stored before the two-step limit applies: in the last case it
        // stays 250000 while the step is that of 66666.
        EXPECT_EQ(gGT.measuredFrameMicroseconds, static_cast<uint32_t>(c.frame));
        EXPECT_FLOAT_EQ(gGT.frameStep, c.step);
        EXPECT_FLOAT_EQ(gGT.unscaledFrameStep, c.step);
        EXPECT_FLOAT_EQ(gGT.frameTime, c.step);
        EXPECT_EQ(gGT.frameMilliseconds, c.ms);
        EXPECT_FLOAT_EQ(gGT.frameTimeCopy, gGT.frameTime);
        EXPECT_EQ(gGT.frameTime4096Int, static_cast<int32_t>(gGT.frameTime * 4096.0f));
    }
}

TEST_F(FrameTimerTest, FrameTimer_AFiveSecondFrameEntersTheHistoryAsOneSecond) {
    SteadyFrames(33333);
    Frame(5'000'000);
    EXPECT_FLOAT_EQ(gGT.frameStep, 66666 / 33333.332f);
    EXPECT_EQ(gGT.frameMilliseconds, 66);
    // Five ordinary frames later the long frame is the oldest of the six averaged.
    SteadyFrames(33333, 5);
    // (1000000 + 5 * 33333) / 6 is 194444 in whole numbers. Had the five seconds entered uncut,
    // the average would be 861110.
    EXPECT_EQ(gGT.measuredFrameMicroseconds, (1'000'000u + 5u * 33333u) / 6u);
    Frame(33333);
    EXPECT_EQ(gGT.measuredFrameMicroseconds, 33333u);
}

// A reset (a level load) forgets the history and measures from then on: the
// wait before it is no frame, and the clocks keep what they counted.
TEST_F(FrameTimerTest, FrameTimer_AResetLeavesTheWaitOutOfTheNextFrames) {
    SteadyFrames(33333);
    // Only the reset is checked against this value, before another frame runs and moves the clock
    // again.
    const int32_t clock = gGT.gameClock;
    qel::AdvanceTestClockMicroseconds(5'000'000);
    FrameTimer_Reset();
    EXPECT_EQ(gGT.gameClock, clock);
    Frame(33333);
    // After a reset the other five history entries count as zero but the sum is still divided by
    // six, so the first frame measures 33333 / 6 = 5555. Five more frames fill the history and
    // bring back the full 33333.
    EXPECT_EQ(gGT.measuredFrameMicroseconds, 33333u / 6u);
    SteadyFrames(33333, 5);
    EXPECT_EQ(gGT.measuredFrameMicroseconds, 33333u);
}

TEST_F(FrameTimerTest, FrameTimer_FixedStepFollowsTheClampedLockMode) {
    struct Case {
        int32_t lockMode;
        int32_t clampedMode;
        int32_t stepMicroseconds;
        int32_t timeScale;
    };
    // Modes outside 1 to 3 are moved to the nearest end: 5 becomes 3 and 0 becomes 1. A time scale
    // of 4096 is normal speed, so 2048 in the last case halves the frame time to about 0.5 but
    // leaves the step at about 1.
    const Case cases[] = {
        {1, 1, 33333, 4096}, {2, 2, 50000, 4096}, {3, 3, 16667, 4096},
        {5, 3, 16667, 4096}, {0, 1, 33333, 4096}, {1, 1, 33333, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "lock mode " << c.lockMode << " time scale " << c.timeScale);
        gGT.variableStep = 0;
        gGT.lockMode = c.lockMode;
        gGT.timeScale = c.timeScale;
        Frame(123456);  // measured time does not matter with a fixed step
        const float step = static_cast<float>(c.stepMicroseconds) / 33333.332f;
        const float time = static_cast<float>(c.stepMicroseconds) * (static_cast<float>(c.timeScale) / 4096.0f) / 33333.332f;
        // The clamped mode is written back to the tracker, not just used for the calculation.
        EXPECT_EQ(gGT.lockMode, c.clampedMode);
        EXPECT_FLOAT_EQ(gGT.frameStep, step);
        EXPECT_FLOAT_EQ(gGT.frameTime, time);
        // With a fixed step the milliseconds come from the frame time times 33, which differs from
        // the variable step: 33333 microseconds give 32.9997, cut to 32, where the variable step
        // reports 33.
        EXPECT_EQ(gGT.frameMilliseconds, static_cast<int32_t>(time * 33.0f));
    }
}

TEST_F(FrameTimerTest, FrameTimer_GameClockCountsSubFramesAndFlagsWholeFrames) {
    SteadyFrames(33333);
    gGT.gameClock = 0x7FFFFFFF - 100;  // wraps at 2^31
    gGT.subFrameCounter = 0;
    Frame(33333);
    // A frame of 33333 microseconds is slightly short of a whole one: 0.99999 * 4096 is cut to n =
    // 4095.
    const int32_t n = gGT.frameTime4096Int;
    // The clock starts 101 short of 2^31, so adding 4095 passes the limit and leaves 3994 instead
    // of a negative number.
    EXPECT_EQ(gGT.gameClock, n - 101);
    EXPECT_EQ(gGT.subFrameCounter, n);
    EXPECT_EQ(gGT.wholeFrame, 0);
    Frame(33333);
    EXPECT_EQ(gGT.wholeFrame, 1);
    // The first 4095 sub-frames stay below 4096 and raise no flag. The second frame makes 8190,
    // which flags one whole frame and carries the remaining 4094 over.
    EXPECT_EQ(gGT.subFrameCounter, 2 * n - 4096);
}

TEST_F(FrameTimerTest, FrameTimer_CyclePhaseIsASawToothOfTheGameClock) {
    struct Case {
        int32_t clockBefore;
        float phase;  // 0-1, handed to the option; the tracker holds 16 times it
    };
    SteadyFrames(33333);
    const int32_t n = gGT.frameTime4096Int;
    // The clock is set n short of the wanted value because the update adds n before it derives the
    // phase. For 2^25 that gives 2^25 / 16 = 2^21 steps, half of the 2^22 in a cycle, so the phase
    // is 0.5 and the tracker holds 8.
    const Case cases[] = {
        {0, static_cast<float>(n >> 4) / 4194304.0f},
        {(1 << 26) - n, 0.0f},  // 2^22 steps of 16 sub-frames start again at 0
        {(1 << 25) - n, 0.5f},
    };
    for (const Case& c : cases) {
        gGT.gameClock = c.clockBefore;
        services.phases.clear();
        Frame(33333);
        // Has to stop the test when it fails, since the next line reads the first element.
        ASSERT_EQ(services.phases.size(), 1u);
        EXPECT_FLOAT_EQ(services.phases[0], c.phase);
        EXPECT_FLOAT_EQ(gGT.cyclePhase, c.phase * 16.0f);
    }
}

TEST_F(FrameTimerTest, FrameTimer_PauseHoldsHalfAFrameAndFreezesPlayTime) {
    SteadyFrames(33333);
    const uint64_t play = gGT.playTimeMicroseconds;
    const uint32_t gameplay = gGT.gameplayTimeMs;
    const uint32_t game = gGT.gameTimeMs;
    const int32_t clock = gGT.gameClock;
    gGT.stateFlags |= kStateFlagPaused;
    // Each paused frame adds a fixed 16 ms to the game time, 48 over the three, whatever its real
    // length. Play time, gameplay time and the game clock stand still.
    for (int i = 0; i < 3; ++i) {
        Frame(50000);
        EXPECT_EQ(gGT.frameTime, 0.5f);
        EXPECT_EQ(gGT.frameMilliseconds, 16);
        // Holds from the first paused frame on, when a six-frame average would still be (5 * 33333
        // + 50000) / 6 = 36110. The step during a pause is therefore that of the single frame, not
        // of the history.
        EXPECT_FLOAT_EQ(gGT.frameStep, 50000 / 33333.332f) << "the step stays the real one";
    }
    EXPECT_EQ(gGT.playTimeMicroseconds, play);
    EXPECT_EQ(gGT.gameplayTimeMs, gameplay);
    EXPECT_EQ(gGT.gameTimeMs, game + 3 * 16);
    EXPECT_EQ(gGT.gameClock, clock);
}

TEST_F(FrameTimerTest, FrameTimer_ResumingRestoresTheSpeedChangeAndTakesOneLockedStep) {
    gGT.speedMultiplier = 0.5f;
    SpeedInterpolator& speed = FrameTimer_GetSpeedInterpolator(0);
    // The fields are target, duration, start value and start time. Interpolator 0 drives
    // speedMultiplier, here from 0.5 to 0.25 over 1000 ms, and at clock 0 it still gives the start
    // value.
    speed = {0.25f, 1000.0f, 0.5f, 0.0f};
    gGT.interpolationClockMs = 0;
    Frame(33333);
    EXPECT_FLOAT_EQ(gGT.speedMultiplier, 0.5f);

    gGT.stateFlags |= kStateFlagPaused;
    Frame(33333);
    // The multiplier reads 1 while paused; the running change is set aside and comes back on
    // resuming.
    EXPECT_EQ(gGT.speedMultiplier, 1.0f);
    speed = {1.0f, -1.0f, 1.0f, 0.0f};  // a pause leaves the saved change alone whatever happens meanwhile

    gGT.stateFlags &= ~kStateFlagPaused;
    // Halfway through the restored change the easing gives 0.5, so the speed is 0.5 + 0.5 * (0.25
    // - 0.5) = 0.375. Had the overwritten interpolator been used, it would be idle and the speed
    // would stay at 1.
    gGT.interpolationClockMs = 500;
    Frame(200000);
    EXPECT_FLOAT_EQ(gGT.unscaledFrameStep, 33333 / 33333.332f) << "first frame after a pause: locked step";
    EXPECT_FLOAT_EQ(gGT.speedMultiplier, 0.5f + EaseInOut(0.5f) * (0.25f - 0.5f));
    EXPECT_FLOAT_EQ(gGT.frameStep, gGT.unscaledFrameStep * gGT.speedMultiplier);
}

TEST_F(FrameTimerTest, FrameTimer_SpeedTargetScalesStepAndTime) {
    // Interpolator 1 drives speedMultiplierTarget. The clock set below equals its start plus its
    // duration, so the first update reaches 0.5 and the later ones keep that value although the
    // interpolator is idle by then.
    FrameTimer_GetSpeedInterpolator(1) = {0.5f, 100.0f, 1.0f, 0.0f};
    gGT.interpolationClockMs = 100;
    SteadyFrames(33333);
    EXPECT_FLOAT_EQ(gGT.speedMultiplierTarget, 0.5f);
    EXPECT_FLOAT_EQ(gGT.frameStep, 0.5f * 33333 / 33333.332f);
    EXPECT_FLOAT_EQ(gGT.frameTime, 0.5f * 33333 / 33333.332f);
    EXPECT_LT(FrameTimer_GetSpeedInterpolator(1).duration, 0.0f) << "idle once reached";
}

// The game's two scales: the game speed slows the step and the frame time,
// the time scale becomes the time multiplier the frame time carries; a value
// that is not positive and finite reads as 1.
float g_sourceSpeed = 1.0f, g_sourceScale = 1.0f;
// The source is a plain function without a context argument, so its answers and the time it was
// asked at pass through globals.
uint32_t g_sourceAskedAt = 0;
void FakeScaleSource(uint32_t nowMs, float* gameSpeed, float* timeScale) {
    g_sourceAskedAt = nowMs;
    *gameSpeed = g_sourceSpeed;
    *timeScale = g_sourceScale;
}

TEST_F(FrameTimerTest, FrameTimer_TheGamesTimeScalesSlowTheStepAndTheFrameTime) {
    struct Case {
        float speed, scale;
        float step, time, multiplier;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The step takes the game speed alone, the frame time takes both: speed 0.5 with scale 0.25
    // gives a step of 0.5 and a frame time of 0.125. Zero, negative and NaN values must act as 1,
    // or time would stop, run backwards or turn into NaN.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f},     {0.5f, 1.0f, 0.5f, 0.5f, 1.0f},
        {1.0f, 0.25f, 1.0f, 0.25f, 0.25f},  {0.5f, 0.25f, 0.5f, 0.125f, 0.25f},
        {0.0f, -2.0f, 1.0f, 1.0f, 1.0f},    {nan, nan, 1.0f, 1.0f, 1.0f},
    };
    FrameTimer_SetTimeScaleSource(&FakeScaleSource);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " scale " << c.scale);
        g_sourceSpeed = c.speed;
        g_sourceScale = c.scale;
        gGT.gameTimeMs = 4321;
        SteadyFrames(33333);
        // The game time has already grown by the last frame here, so that frame's milliseconds are
        // taken off to get the time it started at.
        EXPECT_EQ(g_sourceAskedAt, gGT.gameTimeMs - static_cast<uint32_t>(gGT.frameMilliseconds))
            << "asked with the game time its frame starts at";
        EXPECT_NEAR(gGT.frameStep, c.step * 33333 / 33333.332f, 1e-5f);
        EXPECT_NEAR(gGT.frameTime, c.time * 33333 / 33333.332f, 1e-5f);
        EXPECT_EQ(gGT.timeMultiplier, c.multiplier);
    }
    // Without a source the multiplier is the tracker's own.
    FrameTimer_SetTimeScaleSource(nullptr);
    // With the source gone, nothing overwrites the multiplier and it must still scale the frame
    // time.
    gGT.timeMultiplier = 0.5f;
    SteadyFrames(33333);
    EXPECT_EQ(gGT.timeMultiplier, 0.5f);
    EXPECT_NEAR(gGT.frameTime, 0.5f * 33333 / 33333.332f, 1e-5f);
}

TEST_F(FrameTimerTest, FrameTimer_PlayingCinematicScalesTimeAndStopsTheGameClock) {
    struct Case {
        float curve;
        float factor;
    };
    // The curve value is limited to 0.001 to 1000, so a curve at 0 slows time to a thousandth but
    // never stops it.
    const Case cases[] = {{0.25f, 0.25f}, {5000.0f, 1000.0f}, {0.0f, 0.001f}, {1.0f, 1.0f}};
    int cinematic = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        SteadyFrames(33333);
        gGT.currentCinematic = &cinematic;
        services.cinematicPlaying = true;
        services.cinematicHasCurve = true;
        services.cinematicCurve = c.curve;
        // Values other than 1, to show that a playing cinematic resets both multipliers and does
        // not merely leave them alone.
        gGT.speedMultiplier = 2.0f;
        gGT.speedMultiplierTarget = 3.0f;
        const int32_t clock = gGT.gameClock;
        Frame(33333);
        EXPECT_FLOAT_EQ(gGT.frameTime, 33333 / 33333.332f * c.factor);
        EXPECT_EQ(gGT.speedMultiplier, 1.0f);
        EXPECT_EQ(gGT.speedMultiplierTarget, 1.0f);
        EXPECT_EQ(gGT.gameClock, clock);
        // Ends the cinematic so that the six steady frames of the next round run as normal play.
        gGT.currentCinematic = nullptr;
        services.cinematicPlaying = false;
    }
}

TEST_F(FrameTimerTest, FrameTimer_CountsPlayTimeOnlyDuringUninterruptedPlay) {
    struct Case {
        const char* what;
        void (*set)(FakeServices&, GameTracker&);
        bool counts;
    };
    int cinematic = 0;
    // The cases hold plain function pointers, so their lambdas cannot capture. A static variable
    // can be used without a capture.
    static int* s_cinematic = &cinematic;
    // A cinematic interrupts play only while it is playing: the pointer alone, as in "cinematic
    // stopped", still counts.
    const Case cases[] = {
        {"playing", [](FakeServices&, GameTracker&) {}, true},
        {"not in the play state", [](FakeServices& s, GameTracker&) { s.inPlayState = false; }, false},
        {"paused menu", [](FakeServices&, GameTracker& g) { g.gameMode = kGameModePausedMenu; }, false},
        {"time stopped", [](FakeServices&, GameTracker& g) { g.gameMode = kGameModeTimeStopped; }, false},
        {"fading", [](FakeServices& s, GameTracker&) { s.fade3 = 0.5f; }, false},
        {"menu open", [](FakeServices& s, GameTracker&) { s.menuObject = true; }, false},
        {"cinematic", [](FakeServices& s, GameTracker& g) { s.cinematicPlaying = true; g.currentCinematic = s_cinematic; }, false},
        {"cinematic stopped", [](FakeServices&, GameTracker& g) { g.currentCinematic = s_cinematic; }, true},
        {"paused flag", [](FakeServices&, GameTracker& g) { g.stateFlags |= kStateFlagPaused; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned in place, so the pointer the timer got in SetUp stays valid while each case
        // starts from the defaults.
        services = FakeServices{};
        std::memset(&gGT, 0, sizeof gGT);
        GameTracker_InitClock(gGT);
        InitTimer();
        SteadyFrames(33333);
        const uint64_t play = gGT.playTimeMicroseconds;
        const uint32_t gameplay = gGT.gameplayTimeMs;
        const uint32_t level = gGT.levelTimeMs;
        const uint32_t game = gGT.gameTimeMs;
        // The steady frames were accounted too; clearing leaves just the call made by the frame
        // under test.
        services.accounted.clear();
        c.set(services, gGT);
        const int32_t ms = Frame(33333);
        EXPECT_EQ(gGT.gameTimeMs, game + static_cast<uint32_t>(ms)) << "game time always counts";
        EXPECT_EQ(gGT.playTimeMicroseconds, play + (c.counts ? gGT.measuredFrameMicroseconds : 0));
        EXPECT_EQ(gGT.gameplayTimeMs, gameplay + (c.counts ? static_cast<uint32_t>(ms) : 0));
        EXPECT_EQ(gGT.levelTimeMs, level + (c.counts ? static_cast<uint32_t>(ms) : 0));
        EXPECT_EQ(services.accounted, c.counts ? std::vector<uint32_t>{static_cast<uint32_t>(ms)} : std::vector<uint32_t>{});
    }
}

TEST_F(FrameTimerTest, ReadMonotonicMicroseconds_IgnoresAClockThatStepsBack) {
    const int64_t start = ReadMonotonicMicroseconds();
    qel::AdvanceTestClockMicroseconds(1000);
    EXPECT_EQ(ReadMonotonicMicroseconds(), start + 1000);
    // The reading falls back to start + 500 but the result holds at start + 1000. The next 200 are
    // counted from the lower reading, giving start + 1200, not start + 700.
    qel::AdvanceTestClockMicroseconds(-500);
    EXPECT_EQ(ReadMonotonicMicroseconds(), start + 1000) << "stepping back adds nothing";
    qel::AdvanceTestClockMicroseconds(200);
    EXPECT_EQ(ReadMonotonicMicroseconds(), start + 1200) << "counting goes on from the new reading";
}

TEST(SpeedInterpolator, EvaluateSpeedInterpolator_EasesFromStartToTargetThenIdles) {
    struct Case {
        SpeedInterpolator in;
        float current;
        float now;
        float expected;
        bool idleAfter;
    };
    // Where the change is running or done, current is 9, a value no case expects, so returning it
    // by mistake would show. At t 0.25 the result is 1 + 2 * 0.0625 = 1.125. A clock below the
    // start time gives the start value and keeps the change alive.
    const Case cases[] = {
        {{2.0f, -1.0f, 1.0f, 0.0f}, 1.5f, 50.0f, 1.5f, true},           // idle: current
        {{2.0f, 0.0f, 1.0f, 0.0f}, 1.5f, 0.0f, 2.0f, true},             // duration 0: the target at once
        {{2.0f, 100.0f, 1.0f, 0.0f}, 9.0f, 25.0f, 1.125f, false},       // t 0.25: 2t^2
        {{2.0f, 100.0f, 1.0f, 0.0f}, 9.0f, 75.0f, 1.875f, false},       // t 0.75: 1 - 2(1-t)^2
        {{2.0f, 100.0f, 1.0f, 1000.0f}, 9.0f, 1100.0f, 2.0f, true},     // end reached
        {{0.5f, 100.0f, 1.0f, 1000.0f}, 9.0f, 1200.0f, 0.5f, true},     // past the end
        {{2.0f, 100.0f, 1.0f, 1000.0f}, 9.0f, 0.0f, 1.0f, false},       // clock reset below the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "duration " << c.in.duration << " now " << c.now);
        // A copy, because evaluating marks a finished interpolator as idle by making its duration
        // negative.
        SpeedInterpolator interpolator = c.in;
        EXPECT_FLOAT_EQ(EvaluateSpeedInterpolator(interpolator, c.current, c.now), c.expected);
        EXPECT_EQ(interpolator.duration < 0.0f, c.idleAfter);
    }
}

TEST(GameTracker, InitClockSetsNormalSpeedAndResetSessionClearsTheClocks) {
    GameTracker gt;
    std::memset(&gt, 0, sizeof gt);
    gt.pendingStateWord = 7;
    GameTracker_InitClock(gt);
    EXPECT_EQ(gt.timeMultiplier, 1.0f);
    EXPECT_EQ(gt.frameTime, 1.0f);
    EXPECT_EQ(gt.frameStep, 1.0f);
    EXPECT_EQ(gt.unscaledFrameStep, 1.0f);
    EXPECT_EQ(gt.variableStep, 1);
    EXPECT_EQ(gt.lockMode, 1);
    EXPECT_EQ(gt.timeScale, 4096);
    EXPECT_EQ(gt.speedMultiplierTarget, 1.0f);
    EXPECT_EQ(gt.speedMultiplier, 1.0f);
    EXPECT_EQ(gt.clockReady, 1);
    EXPECT_EQ(gt.pendingStateWord, 0);

    int cinematic = 0;
    // Fills the tracker with values a reset has to clear, so both kinds of reset start from the
    // same state.
    const auto dirty = [&] {
        gt.gameTimeMs = gt.gameplayTimeMs = gt.levelTimeMs = 5000;
        gt.playTimeMicroseconds = 5'000'000;
        gt.interpolationClockMs = 9;
        gt.speedMultiplier = 0.25f;
        gt.lastClockReading = 9;
        gt.stateFlags = kStateFlagPaused;
        gt.gameplayFrameCounter = 9;
        gt.gameClock = 9;
        gt.currentCinematic = &cinematic;
    };
    dirty();
    const uint32_t stored = 1234;
    // A stored time replaces the game and gameplay times. Without one, below, all four times go
    // back to zero.
    GameTracker_ResetSession(gt, &stored);
    EXPECT_EQ(gt.gameTimeMs, 1234u);
    EXPECT_EQ(gt.gameplayTimeMs, 1234u);
    EXPECT_EQ(gt.levelTimeMs, 5000u) << "kept with a profile";
    EXPECT_EQ(gt.playTimeMicroseconds, 5'000'000u) << "kept with a profile";
    EXPECT_EQ(gt.interpolationClockMs, 0u);
    EXPECT_EQ(gt.speedMultiplier, 1.0f);
    EXPECT_EQ(gt.stateFlags, 0u);
    EXPECT_EQ(gt.gameClock, 0);
    EXPECT_EQ(gt.currentCinematic, nullptr);

    dirty();
    GameTracker_ResetSession(gt, nullptr);
    EXPECT_EQ(gt.gameTimeMs, 0u);
    EXPECT_EQ(gt.gameplayTimeMs, 0u);
    EXPECT_EQ(gt.levelTimeMs, 0u);
    EXPECT_EQ(gt.playTimeMicroseconds, 0u);
}

}  // namespace
