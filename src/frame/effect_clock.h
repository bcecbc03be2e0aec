// The effect clock of the gameplay frame, the timed fades scripts start on
// objects, and the twinkle of the first twinkling render item. Game thread.
#pragma once
#include <cstdint>

// Seconds of effect time; the twinkle shader and the fades read it.
float FX_GetEffectClock();
void FX_ResetEffectClock(float seconds = 0.0f);

// A fade of one float of an object (its fade value) between two effect-clock
// times; direction > 0 fades in (0 to 1), otherwise out.
struct TimedFade {
    float* target = nullptr;
    float start = 0.0f;
    float end = 0.0f;
    float direction = 0.0f;
};
constexpr int32_t kMaxTimedFades = 64;
// Adds a fade; false (nothing added) for a null target or a full list.
bool FX_AddTimedFade(float* target, float start, float end, float direction);
int32_t FX_GetTimedFadeCount();
void FX_ClearTimedFades();

// Advances the clock by t seconds, runs the fades and twinkles the first
// twinkling render item.
void FX_UpdateEffectClock(float t);
// Sets every fade's target from the clock; a fade that has passed its end takes
// its final value and leaves the list (the last entry takes its place). A fade
// whose end is not after its start ends at once.
void FX_UpdateTimedFades();

// The twinkle's pair cursor (tests).
int32_t FX_GetTwinkleCursor();
void FX_ResetTwinkle(uint32_t seed);
