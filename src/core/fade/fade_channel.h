// Nine global fade channels (0-8): timed ramps toward a target value that
// scripts, cameras and menus start and the render layer advances once a frame
// and draws while they are not at 0. Main thread only.
#pragma once
#include <cstdint>

struct FadeChannel {
    float current;
    float target;
    float step;    // change of `current` per frame of 1/30 second
    uint8_t mode;  // 0: the channel stands still while the game mode is 6
};

constexpr int32_t kFadeChannelCount = 9;

// Starts channel `index` toward `target` over `steps` updates (1 or fewer: at
// once). Channel 8 takes only the mode. Returns the channel; an index outside
// 0-8 does nothing and returns null.
FadeChannel* FadeChannel_Start(int32_t index, int32_t target, int32_t steps, uint8_t mode);
// Current and target of every channel to 0; steps and modes stay.
void FadeChannel_ResetAll();
// Advances every channel by the tracker's frame time toward its target. While
// the game mode is 6, channels of mode 0 stand still, except channel 3.
void FadeChannel_UpdateAll();
// The channel's record, or null outside 0-8.
FadeChannel* FadeChannel_Get(int32_t index);
// The channel's current value; 0 outside 0-8.
float GetFadeChannelValue(int32_t index);

// One pending fade start kept for later: when its countdown (in render-layer
// fade updates) runs out, its channel starts toward the target over the
// update count. A new delayed start replaces a pending one.
struct DelayedFadeStart {
    int32_t countdown;
    int32_t channel;
    int32_t target;
    int32_t steps;
    bool pending;
};
void FadeChannel_SetDelayedStart(int32_t countdown, int32_t channel, int32_t target, int32_t steps);
// Counts the pending start down by one update; at 0 it starts its channel
// (mode 0) and is no longer pending. Nothing without a pending start.
void FadeChannel_RunDelayedStart();
const DelayedFadeStart& FadeChannel_GetDelayedStart();

// A drawer that replaces the plain black quad of channel 2, called with the
// channel's alpha (0-128); null: none.
using CustomFadeDrawer = void (*)(uint8_t alpha);
void FadeChannel_SetCustomDrawer(CustomFadeDrawer drawer);
CustomFadeDrawer FadeChannel_GetCustomDrawer();

// True while a fade toward black runs or the screen is black on either of the
// two screen fade channels (0 and 1): a target above 0.
bool Screen_IsFadedOrFading();
