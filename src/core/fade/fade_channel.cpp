/*
 * Moves stored values toward their targets by a per-step amount scaled with the frame time. A
 * start works out that amount from the distance still to cover; the update adds it until the
 * target is reached or passed, then clamps to it. A single delayed start is held aside and feeds
 * the same start function once its countdown ends.
 */
#include "core/fade/fade_channel.h"

#include "core/tracker/game_tracker.h"

namespace {

FadeChannel s_channels[kFadeChannelCount];
DelayedFadeStart s_delayed{};
CustomFadeDrawer s_customDrawer = nullptr;

// Channel 8 is driven elsewhere: a start only changes its mode.
constexpr int32_t kModeOnlyChannel = 8;
// The channel that keeps moving under the pause menu.
constexpr int32_t kPauseChannel = 3;
constexpr uint8_t kPausedGameMode = 6;

bool InRange(int32_t index) { return index >= 0 && index < kFadeChannelCount; }

}  // namespace

FadeChannel* FadeChannel_Get(int32_t index) { return InRange(index) ? &s_channels[index] : nullptr; }

float GetFadeChannelValue(int32_t index) { return InRange(index) ? s_channels[index].current : 0.0f; }

FadeChannel* FadeChannel_Start(int32_t index, int32_t target, int32_t steps, uint8_t mode) {
    if (!InRange(index)) return nullptr;
    FadeChannel& c = s_channels[index];
    // One step or fewer, negatives included, becomes 0 and selects the jump below, which also
    // keeps 0 out of the division.
    if (steps <= 1) steps = 0;
    if (index != kModeOnlyChannel) {
        c.target = static_cast<float>(target);
        // The sign follows the direction: 0 to 128 in 32 steps gives 4, and 128 to 0 gives -4.
        if (steps != 0)
            c.step = (c.target - c.current) / static_cast<float>(steps);
        else
            c.current = c.target;
    }
    c.mode = mode;
    return &c;
}

void FadeChannel_ResetAll() {
    for (FadeChannel& c : s_channels) {
        // With current and target equal the update leaves the channel alone, so a leftover step
        // has no effect.
        c.current = 0.0f;
        c.target = 0.0f;
    }
}

void FadeChannel_UpdateAll() {
    const bool paused = gGT.gameMode == kPausedGameMode;
    for (int32_t i = 0; i < kFadeChannelCount; ++i) {
        FadeChannel& c = s_channels[i];
        if (paused && c.mode == 0 && i != kPauseChannel) continue;
        if (c.target > c.current) {
            c.current += c.step * gGT.frameTime;
            if (c.current >= c.target) c.current = c.target;
        } else if (c.target < c.current) {
            c.current += c.step * gGT.frameTime;
            if (c.current <= c.target) c.current = c.target;
        }
    }
}

void FadeChannel_SetDelayedStart(int32_t countdown, int32_t channel, int32_t target, int32_t steps) {
    s_delayed = DelayedFadeStart{countdown, channel, target, steps, true};
}

void FadeChannel_RunDelayedStart() {
    if (!s_delayed.pending) return;
    // A countdown of 3 starts the fade on the third call; 1 or less starts it on the first.
    if (--s_delayed.countdown > 0) return;
    s_delayed.pending = false;
    FadeChannel_Start(s_delayed.channel, s_delayed.target, s_delayed.steps, 0);
}

const DelayedFadeStart& FadeChannel_GetDelayedStart() { return s_delayed; }

void FadeChannel_SetCustomDrawer(CustomFadeDrawer drawer) { s_customDrawer = drawer; }
CustomFadeDrawer FadeChannel_GetCustomDrawer() { return s_customDrawer; }

// Tests the target and not the current value, so a fade back to 0 stops counting as soon as it
// starts.
bool Screen_IsFadedOrFading() {
    for (int32_t i = 0; i < 2; ++i)
        if (const FadeChannel* channel = FadeChannel_Get(i); channel != nullptr && channel->target > 0.0f) return true;
    return false;
}
