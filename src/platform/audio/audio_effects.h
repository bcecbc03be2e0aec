// The mixer's effect units beside the SFX reverb: filters, delays, dynamics
// and pitch. Each processes the sum of its inputs in place, interleaved, with
// state of its own from the mixer's pool. Parameters, in index order, with
// their range (values outside are held at the nearest end) and default:
//   low-pass (3), high-pass (5): 0 cut-off Hz 10..22000 (5000), 1 resonance 1..10 (1)
//   echo (6): 0 delay ms 10..5000 (500), 1 decay ratio 0..1 (0.5), 2 channels
//     echoed 0..16 (0: all), 3 dry mix 0..1 (1), 4 wet mix 0..1 (1)
//   flange (7): 0 dry mix 0..1 (0.45), 1 wet mix 0..1 (0.55), 2 depth 0.01..1
//     (1), 3 rate Hz 0..20 (0.1)
//   distortion (8): 0 level 0..1 (0.5)
//   normalise (9): 0 fade time ms 0..20000 (5000), 1 threshold 0..1 (0.1),
//     2 largest gain 1..100000 (20)
//   parametric equaliser (10): 0 centre Hz 20..22000 (8000), 1 bandwidth in
//     octaves 0.2..5 (1), 2 gain 0.05..3 (1)
//   pitch shift (11): 0 pitch ratio 0.5..2 (1), 1 window 256..4096 (1024),
//     2 overlap 1..32 (4), 3 channels 0..16 (0: all)
//   chorus (12): 0 dry mix (0.5), 1-3 the three taps' wet mixes (0.5), 4 delay
//     ms 0.1..100 (40), 5 rate Hz 0..20 (0.8), 6 depth 0..1 (0.03), 7 feedback 0..1 (0)
//   reverb (13): 0 room size (0.5), 1 damping (0.5), 2 wet mix (0.33), 3 dry mix
//     (0.66), 4 width (1), 5 freeze 0..1 (0); all 0..1
//   compressor (17): 0 threshold dB -60..0 (0), 1 attack ms 10..200 (50),
//     2 release ms 20..1000 (50), 3 make-up gain dB 0..30 (0)
#pragma once
#include <cstdint>

#include "platform/audio/audio_types.h"

namespace qel::audio {

struct EffectInfo {
    int32_t count;
    float defaults[8];
    float minimum[8];
    float maximum[8];
};
// The parameters of an effect type; null for types that are not effects.
const EffectInfo* Effect_Info(DspType type);

struct EffectState;
// From the mixer's pool; null when it is full (the unit then passes its input).
EffectState* Effect_Create(DspType type, int32_t rate);
void Effect_Destroy(EffectState* state);
// `buffer` holds `frames` frames of `channels` channels.
void Effect_Process(EffectState* state, const float* params, float* buffer, uint32_t frames, int32_t channels);

}  // namespace qel::audio
