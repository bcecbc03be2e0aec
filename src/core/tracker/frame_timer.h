// The frame timer: once at the end of every frame that advances the game it
// measures the frame on the monotonic clock and sets the game tracker's frame
// step and frame time (units of 1/30 second), applying the fixed-step lock, the
// time multiplier, a cinematic's time scale and the interpolated speed changes;
// it advances the game clocks and accounts play time. Main thread only.
#pragma once
#include <cstdint>

// What the frame timer asks of subsystems built elsewhere (cinematics, game flow,
// fades, menus, game options, profiles).
class IFrameTimerServices {
public:
    virtual ~IFrameTimerServices() = default;
    // Whether the tracker's current cinematic is playing.
    virtual bool IsCinematicPlaying(const void* cinematic) = 0;
    // The playing cinematic's time-curve value now; false when it has no time curve.
    virtual bool GetCinematicTimeCurveValue(const void* cinematic, float* value) = 0;
    // Whether the game flow's current state is the play state.
    virtual bool IsGameFlowInPlayState() = 0;
    virtual float GetFadeChannelValue(int channel) = 0;
    virtual bool CurrentMenuStateHasObject() = 0;
    // Game option 77: run its apply with the cycle phase (0-1), then reset its
    // stored value to 0.
    virtual void ApplyCyclePhaseOption(float phase) = 0;
    // The profiles' play-time bookkeeping for a frame of unpaused play. Profiles
    // count their total play time in milliseconds; restoring one into the
    // tracker's play time (microseconds) multiplies by 1,000.
    virtual void AccountPlayTime(uint32_t milliseconds) = 0;
};

// Without services no cinematic plays and no play time is counted.
void FrameTimer_SetServices(IFrameTimerServices* services);

// Speed change: from startValue at startTime to target over duration
// (interpolation-clock milliseconds); a negative duration means idle.
struct SpeedInterpolator {
    float target;
    float duration;
    float startValue;
    float startTime;
};
// 0: the speed multiplier's, 1: the speed multiplier target's. Scripts start a
// change by filling one in.
SpeedInterpolator& FrameTimer_GetSpeedInterpolator(int index);

// The game's two global time scales, read once per running frame: the game
// speed (slows everything: the frame step and the frame time; not while a
// cinematic plays) and the time scale (the tracker's time multiplier, so the
// frame time carries it and the players' own steps divide it out). The game
// installs the source; a value that is not positive and finite reads as 1,
// and without a source the time multiplier is left as it is.
using FrameTimeScaleSource = void (*)(uint32_t gameTimeMs, float* gameSpeed, float* timeScale);
void FrameTimer_SetTimeScaleSource(FrameTimeScaleSource source);

// Starts the microsecond clock and clears the frame history: the first update
// after it measures from here.
void InitTimer();

// Forgets the frame history and measures the next frame from now, keeping the
// clocks and the speed changes: a long wait (a level load) does not count as
// one long frame.
void FrameTimer_Reset();

// Measures the frame, updates gGT and returns the frame milliseconds.
int32_t FrameTimer_Update();

// Running total of monotonic microseconds since InitTimer. A reading below the
// previous one (a clock stepping back) adds nothing; counting resumes from it.
int64_t ReadMonotonicMicroseconds();

// The interpolated value at `now`; `current` while the interpolator is idle. An
// interpolator that reaches its end (or has duration 0) returns its target and
// turns idle.
float EvaluateSpeedInterpolator(SpeedInterpolator& interpolator, float current, float now);
// 2t^2 below 0.5, else 1 - 2(1 - t)^2.
float EaseInOut(float t);
// While the cinematic has a time curve whose value is not 1, multiplies the frame
// time by it, held to 0.001-1000.
void ApplyCinematicTimeScale(const void* cinematic);
