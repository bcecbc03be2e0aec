/*
 * Adds a synthetic room to a block of interleaved audio. Each frame is averaged to mono and
 * written to a pre-delay line with two taps: the first is the early reflections, the second feeds
 * four parallel combs and then two allpasses in series. The same wet sample is added to every
 * channel's scaled dry input. The delay lines live in ReverbState and carry the tail from block to
 * block, while levels and times are worked out afresh from the parameters on each call.
 */
#include "platform/audio/sfx_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/audio_memory.h"

namespace qel::audio {

const float kSfxReverbDefaults[kSfxReverbParameterCount] = {-10000.0f, 0.0f,   1.0f,   0.5f, -10000.0f,
                                                            0.02f,     0.0f,   0.04f,  100.0f, 100.0f,
                                                            5000.0f,   0.0f,   250.0f, 0.0f,  -10000.0f};
// Reverb_Process repeats some of these limits as literals in its clamps, so a changed range has to
// be changed there too.
const float kSfxReverbMinimum[kSfxReverbParameterCount] = {-10000.0f, -10000.0f, 0.1f, 0.1f, -10000.0f,
                                                           0.0f,      -10000.0f, 0.0f, 0.0f, 0.0f,
                                                           20.0f,     -10000.0f, 20.0f, 0.0f, -10000.0f};
const float kSfxReverbMaximum[kSfxReverbParameterCount] = {0.0f,  0.0f,   20.0f,  2.0f,   1000.0f,
                                                           0.3f,  2000.0f, 0.1f,  100.0f, 100.0f,
                                                           20000.0f, 0.0f, 1000.0f, 10.0f, 0.0f};

namespace {

constexpr int kCombs = 4;
constexpr int kAllpasses = 2;
// Delays in milliseconds, mutually prime in samples at the usual rates.
constexpr float kCombMs[kCombs] = {29.7f, 37.1f, 41.1f, 43.7f};
constexpr float kAllpassMs[kAllpasses] = {5.0f, 1.7f};
// The sum of the largest delays Reverb_Process allows, 0.3 + 0.1.
constexpr float kPreDelayMaxSeconds = 0.4f;   // reflections delay + reverb delay at most

// A ring buffer: before a write, `at` is the oldest sample, so reading there first gives a delay
// of `length` samples.
struct Line {
    float* data = nullptr;
    uint32_t length = 0;
    uint32_t at = 0;
    float low = 0.0f;   // the comb's one-pole damping state
};

// -2000 gives 0.1. The floor gives exactly 0 rather than 0.00001, which the silence test in
// Reverb_Process relies on.
float Millibels(float mb) { return mb <= -10000.0f ? 0.0f : std::pow(10.0f, mb / 2000.0f); }

}  // namespace

struct ReverbState {
    int32_t rate = 48000;
    Line combs[kCombs];
    Line allpasses[kAllpasses];
    Line pre;   // the input, delayed for the reflections and the reverb's start
};

ReverbState* Reverb_Create(int32_t rate) {
    auto* s = MemNew<ReverbState>();
    if (s == nullptr) return nullptr;
    s->rate = rate > 0 ? rate : 48000;
    auto make = [s](Line& line, float seconds) {
        // At least one sample, since the length is a modulus and length - 1 bounds the taps. At
        // 48000 Hz the 29.7 ms comb gets 1425.
        line.length = std::max<uint32_t>(1, static_cast<uint32_t>(seconds * static_cast<float>(s->rate)));
        line.data = static_cast<float*>(MemAlloc(line.length * sizeof(float)));
        if (line.data) std::memset(line.data, 0, line.length * sizeof(float));
        return line.data != nullptr;
    };
    bool ok = make(s->pre, kPreDelayMaxSeconds);
    for (int i = 0; i < kCombs; ++i) ok = ok && make(s->combs[i], kCombMs[i] / 1000.0f);
    for (int i = 0; i < kAllpasses; ++i) ok = ok && make(s->allpasses[i], kAllpassMs[i] / 1000.0f);
    if (!ok) {
        Reverb_Destroy(s);
        return nullptr;
    }
    return s;
}

void Reverb_Destroy(ReverbState* s) {
    if (s == nullptr) return;
    MemFree(s->pre.data);
    for (Line& l : s->combs) MemFree(l.data);
    for (Line& l : s->allpasses) MemFree(l.data);
    MemDelete(s);
}

void Reverb_Process(ReverbState* s, const float* params, const float* in, float* out, uint32_t frames,
                    int32_t channels) {
    const float dry = Millibels(params[14]);
    const float room = Millibels(params[0]);
    const float reflections = room * Millibels(params[4]);
    const float late = room * Millibels(params[6]);
    // A null state also ends here, so it still yields the dry signal.
    if (s == nullptr || (reflections == 0.0f && late == 0.0f)) {
        // Silent wet: the unit costs only its dry copy, and its lines keep what
        // they held (they fade out when it is heard again).
        for (uint32_t i = 0; i < frames * static_cast<uint32_t>(channels); ++i) out[i] = in[i] * dry;
        return;
    }
    const float decay = std::clamp(params[2], 0.1f, 20.0f);
    const float hfRatio = std::clamp(params[3], 0.1f, 2.0f);
    // Higher values darken the tail faster. With ratio 0.5 and the room high-frequency level at 0
    // this is 0.75 * 0.5 = 0.375.
    const float damping = std::clamp(1.0f - hfRatio * 0.5f, 0.0f, 0.95f) * (1.0f - Millibels(params[1]) * 0.5f);
    // Capped at 0.7: the allpass feedback must stay below 1 or it would never die away.
    const float diffusion = std::clamp(params[8], 0.0f, 100.0f) / 100.0f * 0.7f;
    const uint32_t reflectTap =
        std::min(s->pre.length - 1, static_cast<uint32_t>(std::clamp(params[5], 0.0f, 0.3f) * s->rate));
    // Counted from the reflections, not from the input: delays of 0.02 and 0.04 s put the late tap
    // 0.06 s back.
    const uint32_t lateTap = std::min(
        s->pre.length - 1, reflectTap + static_cast<uint32_t>(std::clamp(params[7], 0.0f, 0.1f) * s->rate));
    float feedback[kCombs];
    // Chosen so that a loop falls by 60 dB in `decay` seconds whatever its length: 29.7 ms with a
    // 1 s decay gives about 0.81. Longer lines get a smaller gain, so the combs fade together.
    for (int i = 0; i < kCombs; ++i)
        feedback[i] = std::pow(10.0f, -3.0f * static_cast<float>(s->combs[i].length) / (decay * s->rate));
    for (uint32_t f = 0; f < frames; ++f) {
        float mono = 0.0f;
        for (int32_t c = 0; c < channels; ++c) mono += in[f * channels + c];
        mono /= static_cast<float>(channels);
        Line& pre = s->pre;
        // Written before the taps are read, so a tap of 0 hears the current sample.
        pre.data[pre.at] = mono;
        const float early = pre.data[(pre.at + pre.length - reflectTap) % pre.length];
        const float start = pre.data[(pre.at + pre.length - lateTap) % pre.length];
        pre.at = (pre.at + 1) % pre.length;
        float sum = 0.0f;
        for (int i = 0; i < kCombs; ++i) {
            Line& l = s->combs[i];
            const float y = l.data[l.at];
            // The low-pass sits inside the loop, so highs lose more on each pass while a steady
            // level loses only the feedback gain.
            l.low = y * (1.0f - damping) + l.low * damping;
            l.data[l.at] = start + l.low * feedback[i];
            l.at = (l.at + 1) % l.length;
            sum += y;
        }
        // One over kCombs; the two must change together.
        sum *= 0.25f;
        for (Line& l : s->allpasses) {
            const float delayed = l.data[l.at];
            const float y = delayed - diffusion * sum;
            l.data[l.at] = sum + diffusion * y;
            l.at = (l.at + 1) % l.length;
            sum = y;
        }
        const float wet = early * reflections + sum * late;
        for (int32_t c = 0; c < channels; ++c) out[f * channels + c] = in[f * channels + c] * dry + wet;
    }
}

}  // namespace qel::audio
