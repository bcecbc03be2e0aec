/*
 * Turns clock readings into the game tracker's per-frame values. FrameTimer_Update reads the
 * monotonic clock, lets either the running or the paused path fill in step, time and milliseconds,
 * then applies the speed multiplier and advances the clocks for both. The paths share s_timer,
 * which holds the last reading, the frame history, the speed changes and the speed put aside
 * during a pause. InitTimer has to run before the first update, so that the raw reading has a
 * starting point. Services and the time scale source are optional and are tested before use.
 */
#include "core/tracker/frame_timer.h"

#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "platform/os/clock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMicrosecondsPerFrame = 33333.332f;
constexpr int kHistoryLength = 6;
constexpr uint32_t kMaxMeasuredFrame = 1'000'000;
constexpr int32_t kMaxVariableStep = 66666;  // a frame counts for at most two steps
constexpr int kPlayFadeChannel = 3;

// writeIndex names the newest history slot, and lastValue is the monotonic total at the previous
// update. A duration of -1 makes each interpolator start idle.
struct FrameTimerState {
    int64_t monotonicTotal = 0;
    int64_t lastRawReading = 0;
    int32_t history[kHistoryLength] = {};
    int writeIndex = 0;
    int64_t lastValue = 0;
    SpeedInterpolator interpolators[2] = {{1.0f, -1.0f, 1.0f, 0.0f}, {1.0f, -1.0f, 1.0f, 0.0f}};
    SpeedInterpolator savedSpeed = {1.0f, -1.0f, 1.0f, 0.0f};
    int32_t pausedSaved = 0;
};

FrameTimerState s_timer;
IFrameTimerServices* s_services = nullptr;
FrameTimeScaleSource s_scaleSource = nullptr;

// The comparison already rejects NaN, zero and negatives; isfinite is there for infinity.
bool UsableScale(float v) { return v > 0.0f && std::isfinite(v); }

int32_t LockedStepMicroseconds(int32_t lockMode) {
    switch (lockMode) {
        case 2: return 50000;
        case 3: return 16667;
        default: return 33333;
    }
}

bool CinematicPlaying(const GameTracker& gt) {
    return gt.currentCinematic != nullptr && s_services && s_services->IsCinematicPlaying(gt.currentCinematic);
}

// A true result implies that services are installed, which FrameTimer_Update relies on when it
// calls AccountPlayTime without a test of its own. The fade channel must be exactly 0, so time
// stops counting during a partial fade too.
bool PlayTimeCounts(const GameTracker& gt) {
    if (s_services == nullptr) return false;
    // A paused game never counts, whatever mode the menus left behind.
    if (gt.stateFlags & kStateFlagPaused) return false;
    if (gt.gameMode == kGameModePausedMenu || gt.gameMode == kGameModeTimeStopped) return false;
    return s_services->IsGameFlowInPlayState() && s_services->GetFadeChannelValue(kPlayFadeChannel) == 0.0f &&
           !s_services->CurrentMenuStateHasObject() && !CinematicPlaying(gt);
}

void UpdateRunning(GameTracker& gt, int64_t now) {
    float gameSpeed = 1.0f;
    if (s_scaleSource != nullptr) {
        // Both start at 1, so a source that leaves one unwritten has no effect through it.
        // gameSpeed stays local because only the branch without a cinematic applies it.
        float speed = 1.0f, scale = 1.0f;
        s_scaleSource(gt.gameTimeMs, &speed, &scale);
        if (UsableScale(speed)) gameSpeed = speed;
        gt.timeMultiplier = UsableScale(scale) ? scale : 1.0f;
    }
    uint32_t d = static_cast<uint32_t>(now - s_timer.lastValue);
    d = std::min(d, kMaxMeasuredFrame);
    // Average over this frame and the five before it.
    uint64_t sum = d;
    // Sums the five newest slots before the oldest is overwritten below. The divisor stays six
    // while slots are still zero: after a reset, steady frames of 16000 average 2666, then 5333,
    // and reach 16000 at the sixth.
    for (int back = 0; back < kHistoryLength - 1; ++back)
        sum += static_cast<uint32_t>(s_timer.history[(s_timer.writeIndex - back + kHistoryLength) % kHistoryLength]);
    s_timer.writeIndex = (s_timer.writeIndex + 1) % kHistoryLength;
    s_timer.history[s_timer.writeIndex] = static_cast<int32_t>(d);
    gt.measuredFrameMicroseconds = static_cast<uint32_t>(std::min<uint64_t>(sum / kHistoryLength, kMaxMeasuredFrame));
    s_timer.lastValue = now;
    gt.lastClockReading = static_cast<uint32_t>(now);

    gt.lockMode = std::clamp(gt.lockMode, 1, 3);
    if (gt.variableStep == 0) {
        const int32_t s = LockedStepMicroseconds(gt.lockMode);
        gt.frameStep = gt.unscaledFrameStep = static_cast<float>(s) / kMicrosecondsPerFrame;
        // timeScale is fixed point with 4096 as 1.0, and only this locked branch applies it. Lock
        // mode 3 at normal scales gives a frame time of about 0.5 and, truncated, 16 milliseconds.
        gt.frameTime = static_cast<float>(s) * (static_cast<float>(gt.timeScale) / 4096.0f) * gt.timeMultiplier /
                       kMicrosecondsPerFrame;
        gt.frameMilliseconds = static_cast<int32_t>(gt.frameTime * 33.0f);
    } else {
        // While a speed saved by a pause is still waiting to be restored, the locked step replaces
        // the measured average. Otherwise the average is capped, so a frame averaging 100000 moves
        // the game by 66666, a step of 2.
        const int32_t s = s_timer.pausedSaved
                              ? LockedStepMicroseconds(gt.lockMode)
                              : std::min(static_cast<int32_t>(gt.measuredFrameMicroseconds), kMaxVariableStep);
        gt.frameMilliseconds = s / 1000;
        gt.frameStep = gt.unscaledFrameStep = static_cast<float>(s) / kMicrosecondsPerFrame;
        gt.frameTime = gt.frameStep * gt.timeMultiplier;
    }

    // This must follow the frame time's assignment, since the curve multiplies gGT.frameTime in
    // place. The game clock and sub-frame counter do not advance here, and a speed saved by a
    // pause stays saved until a frame without a playing cinematic.
    if (CinematicPlaying(gt)) {
        ApplyCinematicTimeScale(gt.currentCinematic);
        gt.speedMultiplier = 1.0f;
        gt.speedMultiplierTarget = 1.0f;
    } else {
        if (s_timer.pausedSaved) {
            gt.speedMultiplier = gt.savedSpeedMultiplier;
            s_timer.interpolators[0] = s_timer.savedSpeed;
            s_timer.pausedSaved = 0;
        }
        const float clock = static_cast<float>(gt.interpolationClockMs);
        // The previous result is passed back in, so an idle interpolator keeps its multiplier.
        // Only the target multiplier is applied here; speedMultiplier follows in
        // FrameTimer_Update, after the game clock has advanced.
        gt.speedMultiplier = EvaluateSpeedInterpolator(s_timer.interpolators[0], gt.speedMultiplier, clock);
        gt.speedMultiplierTarget = EvaluateSpeedInterpolator(s_timer.interpolators[1], gt.speedMultiplierTarget, clock);
        gt.frameStep *= gt.speedMultiplierTarget * gameSpeed;
        gt.frameTime *= gt.speedMultiplierTarget * gameSpeed;
        const int32_t n = static_cast<int32_t>(gt.frameTime * 4096.0f);
        gt.subFrameCounter += n;
        // The unsigned sum avoids signed overflow, and the mask wraps the clock from 0x7FFFFFFF to
        // 0, never negative.
        gt.gameClock = static_cast<int32_t>((static_cast<uint32_t>(gt.gameClock) + static_cast<uint32_t>(n)) & 0x7FFFFFFFu);
        gt.wholeFrame = 0;
    }
    // wholeFrame is a flag, not a count: 9000 leaves 808 and sets it to 1. Exactly 4096 stays in
    // the counter until the next frame.
    while (gt.subFrameCounter > 4096) {
        gt.subFrameCounter -= 4096;
        gt.wholeFrame = 1;
    }
}

void UpdatePaused(GameTracker& gt, int64_t now) {
    // Saved on the first paused frame only; a second save would store the 1.0 written below.
    // Moving lastValue on every paused frame keeps the pause out of the next running measurement.
    if (!s_timer.pausedSaved) {
        gt.savedSpeedMultiplier = gt.speedMultiplier;
        s_timer.savedSpeed = s_timer.interpolators[0];
        s_timer.pausedSaved = 1;
    }
    gt.frameTime = 0.5f;
    gt.frameMilliseconds = 16;
    gt.measuredFrameMicroseconds =
        static_cast<uint32_t>(std::clamp<int64_t>(now - s_timer.lastValue, 0, kMaxMeasuredFrame));
    s_timer.lastValue = now;
    gt.lastClockReading = static_cast<uint32_t>(now);
    gt.frameStep = static_cast<float>(gt.measuredFrameMicroseconds) / kMicrosecondsPerFrame;
    gt.speedMultiplier = 1.0f;
    gt.speedMultiplierTarget = 1.0f;
}

}  // namespace

void FrameTimer_SetServices(IFrameTimerServices* services) { s_services = services; }

void FrameTimer_SetTimeScaleSource(FrameTimeScaleSource source) { s_scaleSource = source; }

SpeedInterpolator& FrameTimer_GetSpeedInterpolator(int index) { return s_timer.interpolators[index == 1 ? 1 : 0]; }

void InitTimer() {
    s_timer = FrameTimerState{};
    // Read after the state is cleared, so the total starts at 0, matching lastValue. Services and
    // scale source lie outside the state and survive.
    s_timer.lastRawReading = qel::ClockTicksToMicroseconds(qel::QueryClockTicks());
}

void FrameTimer_Reset() {
    for (int32_t& duration : s_timer.history) duration = 0;
    s_timer.writeIndex = 0;
    s_timer.lastValue = ReadMonotonicMicroseconds();
}

int64_t ReadMonotonicMicroseconds() {
    const int64_t raw = qel::ClockTicksToMicroseconds(qel::QueryClockTicks());
    // Raw readings of 100, 90 and 95 add 0 and then 5.
    if (raw > s_timer.lastRawReading) s_timer.monotonicTotal += raw - s_timer.lastRawReading;
    s_timer.lastRawReading = raw;
    return s_timer.monotonicTotal;
}

float EaseInOut(float t) {
    if (t < 0.5f) return 2.0f * t * t;
    const float u = 1.0f - t;
    return 1.0f - 2.0f * u * u;
}

// Going from 1.0 to 0.5 over 1000 ms, 250 ms in gives t = 0.25, eased to 0.125, and so 0.9375.
// Zero duration is caught before the division.
float EvaluateSpeedInterpolator(SpeedInterpolator& interpolator, float current, float now) {
    if (interpolator.duration < 0.0f) return current;
    float t = interpolator.duration == 0.0f ? 1.0f : (now - interpolator.startTime) / interpolator.duration;
    // A clock reset under a running change (session reset) puts `now` before the
    // start: hold the start value instead of extrapolating backwards.
    t = std::max(t, 0.0f);
    if (t < 1.0f) return interpolator.startValue + EaseInOut(t) * (interpolator.target - interpolator.startValue);
    interpolator.duration = -1.0f;
    return interpolator.target;
}

void ApplyCinematicTimeScale(const void* cinematic) {
    float value = 1.0f;
    if (cinematic == nullptr || s_services == nullptr || !s_services->GetCinematicTimeCurveValue(cinematic, &value))
        return;
    if (value == 1.0f) return;
    gGT.frameTime *= std::clamp(value, 0.001f, 1000.0f);
}

int32_t FrameTimer_Update() {
    GameTracker& gt = gGT;
    const int64_t now = ReadMonotonicMicroseconds();
    if (gt.stateFlags & kStateFlagPaused)
        UpdatePaused(gt, now);
    else
        UpdateRunning(gt, now);

    if (gt.frameStep < 0.0f) gt.frameStep = 0.0f;
    if (gt.speedMultiplier != 1.0f) {
        gt.frameStep *= gt.speedMultiplier;
        gt.frameTime *= gt.speedMultiplier;
    }
    gt.frameTimeCopy = gt.frameTime;
    gt.frameTime4096 = gt.frameTime * 4096.0f;
    gt.frameTime4096Int = static_cast<int32_t>(gt.frameTime4096);

    // Uses clock bits 4 to 25, so the phase runs from 0 to just below 1 and repeats every 2^26
    // units. That divides the clock's 2^31 range evenly, so its wrap causes no jump. A clock of
    // 2^25 gives phase 0.5 and cyclePhase 8.
    const float phase =
        static_cast<float>((static_cast<uint32_t>(gt.gameClock) >> 4) & 0x3FFFFFu) * (1.0f / 4194304.0f);
    gt.cyclePhase = phase * 16.0f;
    if (s_services) s_services->ApplyCyclePhaseOption(phase);

    qel::TracePrint("clock", "time %lld frame ms %d step %.4f", static_cast<long long>(now), gt.frameMilliseconds,
                    static_cast<double>(gt.frameStep));
    // Game time advances in paused frames as well, by their fixed 16 ms; the counters below do
    // not.
    gt.gameTimeMs += static_cast<uint32_t>(gt.frameMilliseconds);
    if (PlayTimeCounts(gt)) {
        gt.playTimeMicroseconds += gt.measuredFrameMicroseconds;
        gt.gameplayTimeMs += static_cast<uint32_t>(gt.frameMilliseconds);
        gt.levelTimeMs += static_cast<uint32_t>(gt.frameMilliseconds);
        s_services->AccountPlayTime(static_cast<uint32_t>(gt.frameMilliseconds));
    }
    return gt.frameMilliseconds;
}
