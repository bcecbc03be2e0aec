// The mixer's SFX reverb unit (DspType::SfxReverb): a small comb-and-allpass
// reverb over the sum of its inputs, wet signal out (plus the dry part its
// dry level lets through). Fifteen parameters, in millibels where levels:
//   0 room level (-10000..0, default -10000: silent)
//   1 room high-frequency level (-10000..0, 0)
//   2 decay time in seconds (0.1..20, 1.0)
//   3 decay high-frequency ratio (0.1..2, 0.5)
//   4 reflections level (-10000..1000, -10000)
//   5 reflections delay in seconds (0..0.3, 0.02)
//   6 reverb level (-10000..2000, 0)
//   7 reverb delay in seconds (0..0.1, 0.04)
//   8 diffusion in percent (0..100, 100)
//   9 density in percent (0..100, 100)
//   10 high-frequency reference in Hz (20..20000, 5000)
//   11 room low-frequency level (-10000..0, 0)
//   12 low-frequency reference in Hz (20..1000, 250)
//   13 room rolloff factor (0..10, 0)
//   14 dry level (-10000..0, -10000: nothing of the input passes dry)
#pragma once
#include <cstdint>

namespace qel::audio {

inline constexpr int32_t kSfxReverbParameterCount = 15;
extern const float kSfxReverbDefaults[kSfxReverbParameterCount];
extern const float kSfxReverbMinimum[kSfxReverbParameterCount];
extern const float kSfxReverbMaximum[kSfxReverbParameterCount];

struct ReverbState;
// From the mixer's pool; null when it is full.
ReverbState* Reverb_Create(int32_t rate);
void Reverb_Destroy(ReverbState* state);
// `in` and `out` hold `frames` frames of `channels` channels (they may not overlap).
void Reverb_Process(ReverbState* state, const float* params, const float* in, float* out, uint32_t frames,
                    int32_t channels);

}  // namespace qel::audio
