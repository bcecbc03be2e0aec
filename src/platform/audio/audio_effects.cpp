/*
 * Runs one of eleven effects over a block of interleaved float samples and writes the result back
 * over the input. Effect_Create makes a state tied to one type and sample rate, Effect_Process
 * picks the worker for that type on each block, and Effect_Destroy gives the memory back. The
 * workers read their parameters afresh per block and keep in the state what must carry over
 * between blocks: filter history, delay lines, a sweep phase and a level or gain. Delay memory is
 * allocated while processing, once an effect first needs it.
 */
#include "platform/audio/audio_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/audio_memory.h"

namespace qel::audio {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Also the size of the filter history and of the per-frame stack arrays, so Effect_Process must
// turn away larger counts before a worker runs.
constexpr int32_t kChannels = 8;   // the most the mixer outputs

// Each row gives the parameter count, then the defaults, minimums and maximums by parameter index;
// slots past the count are zero.
const EffectInfo kLowPass = {2, {5000, 1}, {10, 1}, {22000, 10}};
const EffectInfo kHighPass = {2, {5000, 1}, {10, 1}, {22000, 10}};
const EffectInfo kEcho = {5, {500, 0.5f, 0, 1, 1}, {10, 0, 0, 0, 0}, {5000, 1, 16, 1, 1}};
const EffectInfo kFlange = {4, {0.45f, 0.55f, 1, 0.1f}, {0, 0, 0.01f, 0}, {1, 1, 1, 20}};
const EffectInfo kDistortion = {1, {0.5f}, {0}, {1}};
const EffectInfo kNormalize = {3, {5000, 0.1f, 20}, {0, 0, 1}, {20000, 1, 100000}};
const EffectInfo kParamEq = {3, {8000, 1, 1}, {20, 0.2f, 0.05f}, {22000, 5, 3}};
const EffectInfo kPitchShift = {4, {1, 1024, 4, 0}, {0.5f, 256, 1, 0}, {2, 4096, 32, 16}};
const EffectInfo kChorus = {8, {0.5f, 0.5f, 0.5f, 0.5f, 40, 0.8f, 0.03f, 0}, {0, 0, 0, 0, 0.1f, 0, 0, 0},
                            {1, 1, 1, 1, 100, 20, 1, 1}};
const EffectInfo kReverb = {6, {0.5f, 0.5f, 0.33f, 0.66f, 1, 0}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}};
const EffectInfo kCompressor = {4, {0, 50, 50, 0}, {-60, 10, 20, 0}, {0, 200, 1000, 30}};

// A delay line of `frames` frames of `channels` channels: Push the frame,
// then Tap it back any (fractional) number of frames.
struct Line {
    float* data = nullptr;
    uint32_t frames = 0;
    // The slot the next Push writes. Until that Push it holds the oldest frame, one full line
    // length back.
    uint32_t at = 0;
    int32_t channels = 0;

    bool Make(uint32_t length, int32_t ch) {
        // The old buffer goes first, so the two are never held at once; when the allocation then
        // fails, the line is left empty with null data.
        Free();
        data = static_cast<float*>(MemAlloc(static_cast<size_t>(length) * static_cast<size_t>(ch) * sizeof(float)));
        if (data == nullptr) return false;
        std::memset(data, 0, static_cast<size_t>(length) * static_cast<size_t>(ch) * sizeof(float));
        frames = length;
        channels = ch;
        at = 0;
        return true;
    }
    void Free() {
        MemFree(data);
        data = nullptr;
        frames = 0;
    }
    void Push(const float* frame) {
        std::memcpy(data + static_cast<size_t>(at) * channels, frame, static_cast<size_t>(channels) * sizeof(float));
    }
    // Kept apart from Push so that a caller can tap between the two, when delay 0 means the frame
    // just pushed.
    void Advance() { at = (at + 1) % frames; }
    float Tap(int32_t c, double delay) const {
        // The longest delay stops two frames short of the length, so the interpolation does not
        // run past the oldest frames into the newest.
        const double d = std::clamp(delay, 0.0, static_cast<double>(frames) - 2.0);
        double pos = static_cast<double>(at) - d;
        // With 8 frames, at 1 and delay 2.5, pos is -1.5 and wraps to 6.5: frames 6 and 7 are
        // mixed half and half.
        if (pos < 0.0) pos += frames;
        // The remainder matters even after the wrap, since a tiny negative pos plus frames can
        // round to exactly frames.
        const uint32_t i0 = static_cast<uint32_t>(pos) % frames;
        const uint32_t i1 = (i0 + 1) % frames;
        const float frac = static_cast<float>(pos - std::floor(pos));
        const float a = data[static_cast<size_t>(i0) * channels + c];
        const float b = data[static_cast<size_t>(i1) * channels + c];
        return a + (b - a) * frac;
    }
};

// A second-order section per channel.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1[kChannels] = {}, x2[kChannels] = {}, y1[kChannels] = {}, y2[kChannels] = {};
    // The parameters of the last design. No cut-off in range is negative, so -1 makes the first
    // block compute the coefficients.
    float key[3] = {-1, -1, -1};

    // 0 low-pass, 1 high-pass, 2 peaking (gain linear).
    void Design(int kind, double rate, double f, double q, double gain) {
        // Staying below half the sample rate keeps sn above zero, which the peaking branch divides
        // by. At 32000 Hz a cut-off of 22000 becomes 15680.
        f = std::min(f, rate * 0.49);
        const double w = 2.0 * kPi * f / rate, cs = std::cos(w), sn = std::sin(w);
        double a0;
        if (kind == 2) {
            // At the centre frequency the response is (alpha * A) / (alpha / A), or A squared, so
            // the root makes it equal the gain asked for. A gain of 1 makes both halves of the
            // filter equal and the signal passes unchanged.
            const double A = std::sqrt(gain);
            const double alpha = sn * std::sinh(std::log(2.0) / 2.0 * q * w / sn);
            b0 = 1 + alpha * A;
            b1 = -2 * cs;
            b2 = 1 - alpha * A;
            a0 = 1 + alpha / A;
            a1 = -2 * cs;
            a2 = 1 - alpha / A;
        } else {
            const double alpha = sn / (2.0 * q);
            // The low-pass terms sum to 2 * (1 - cs), the same as the denominator's sum, so a
            // constant signal keeps its level; the high-pass terms sum to zero and remove it.
            b1 = kind == 0 ? 1 - cs : -(1 + cs);
            b0 = b2 = kind == 0 ? (1 - cs) / 2 : (1 + cs) / 2;
            a0 = 1 + alpha;
            a1 = -2 * cs;
            a2 = 1 - alpha;
        }
        // Dividing everything by a0 spares Run that factor on each sample.
        b0 /= a0;
        b1 /= a0;
        b2 /= a0;
        a1 /= a0;
        a2 /= a0;
    }
    void Run(float* buffer, uint32_t frames, int32_t channels) {
        for (uint32_t f = 0; f < frames; ++f)
            for (int32_t c = 0; c < channels; ++c) {
                float& s = buffer[f * channels + c];
                const double y = b0 * s + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
                // The older history moves first, and x1 takes the input before s is overwritten
                // with the output. y1 keeps the double result, so rounding to float does not feed
                // back through the filter.
                x2[c] = x1[c];
                x1[c] = s;
                y2[c] = y1[c];
                y1[c] = y;
                s = static_cast<float>(y);
            }
    }
};

// The small reverb: four damped combs into two all-passes per side.
constexpr int kCombs = 4;
constexpr int kAllpasses = 2;
constexpr float kCombMs[kCombs] = {25.3f, 26.9f, 28.9f, 30.7f};
constexpr float kAllpassMs[kAllpasses] = {5.1f, 12.6f};
// Added to each delay of the second side so the two sides do not ring alike. At 48000 Hz the first
// comb is 1215 frames on one side and 1239 on the other.
constexpr float kStereoSpreadMs = 0.5f;

}  // namespace

struct EffectState {
    // Set once by Effect_Create. Effects of different types can share the fields below because a
    // state serves a single type for its whole life.
    DspType type = DspType::Unknown;
    int32_t rate = 48000;
    Biquad filter;
    Line line;
    // The position in the sweep or window, in turns from 0 up to 1.
    double phase = 0.0;
    float level = 0.0f;    // normalise: the peak; compressor: the envelope
    float gain = 1.0f;
    // Reverb: two sides of combs and all-passes (mono lines), their damping.
    Line combs[2][kCombs];
    Line allpasses[2][kAllpasses];
    float damp[2][kCombs] = {};
};

const EffectInfo* Effect_Info(DspType type) {
    switch (type) {
        case DspType::LowPass: return &kLowPass;
        case DspType::HighPass: return &kHighPass;
        case DspType::Echo: return &kEcho;
        case DspType::Flange: return &kFlange;
        case DspType::Distortion: return &kDistortion;
        case DspType::Normalize: return &kNormalize;
        case DspType::ParamEq: return &kParamEq;
        case DspType::PitchShift: return &kPitchShift;
        case DspType::Chorus: return &kChorus;
        case DspType::Reverb: return &kReverb;
        case DspType::Compressor: return &kCompressor;
        default: return nullptr;
    }
}

// Only types with an entry in Effect_Info get a state. A rate of zero or less becomes 48000, as
// later steps divide by it.
EffectState* Effect_Create(DspType type, int32_t rate) {
    if (Effect_Info(type) == nullptr) return nullptr;
    auto* s = MemNew<EffectState>();
    if (s == nullptr) return nullptr;
    s->type = type;
    s->rate = rate > 0 ? rate : 48000;
    return s;
}

void Effect_Destroy(EffectState* s) {
    if (s == nullptr) return;
    // Line has no destructor, so each buffer must be freed here before the state that points to
    // it. Lines never made hold null, which MemFree ignores.
    s->line.Free();
    for (auto& side : s->combs)
        for (Line& l : side) l.Free();
    for (auto& side : s->allpasses)
        for (Line& l : side) l.Free();
    MemDelete(s);
}

namespace {

double Frames(const EffectState& s, double ms) { return ms * 0.001 * s.rate; }

// A line of at least `frames` frames (it is made, or grown, on first need).
bool NeedLine(EffectState& s, double frames, int32_t channels) {
    // The 4 covers the dropped fraction and the margin Tap keeps: a delay of 24000.7 asks for
    // 24004 frames, which allows delays up to 24002.
    const uint32_t want = static_cast<uint32_t>(frames) + 4;
    if (s.line.data != nullptr && s.line.frames >= want && s.line.channels == channels) return true;
    // A longer delay or another channel count starts again from a silent line, while a shorter
    // delay keeps the present one. On failure the callers return with the buffer untouched and try
    // again next block.
    return s.line.Make(want, channels);
}

void Filter(EffectState& s, int kind, const float* p, float* buffer, uint32_t frames, int32_t channels) {
    // The low-pass and high-pass have two parameters, so the third is not read for them and stays
    // a constant in the key.
    const float key[3] = {p[0], p[1], kind == 2 ? p[2] : 0.0f};
    // The trigonometry runs only when a parameter has changed. The history is kept through a new
    // design, so the signal carries on without a restart.
    if (std::memcmp(key, s.filter.key, sizeof key) != 0) {
        s.filter.Design(kind, s.rate, p[0], p[1], kind == 2 ? p[2] : 1.0);
        std::memcpy(s.filter.key, key, sizeof key);
    }
    s.filter.Run(buffer, frames, channels);
}

void Echo(EffectState& s, const float* p, float* buffer, uint32_t frames, int32_t channels) {
    const double delay = Frames(s, p[0]);
    if (!NeedLine(s, delay, channels)) return;
    // Below 1 means all channels; otherwise the first so many are echoed and the rest get no wet
    // signal.
    const int32_t echoed = p[2] >= 1.0f ? std::min(channels, static_cast<int32_t>(p[2])) : channels;
    for (uint32_t f = 0; f < frames; ++f) {
        float* x = buffer + f * channels;
        float in[kChannels];
        for (int32_t c = 0; c < channels; ++c) {
            const float wet = c < echoed ? s.line.Tap(c, delay) : 0.0f;
            // Must be taken before x is overwritten, so the dry mix does not alter what is
            // repeated. With a decay ratio of 0.5 and a wet mix of 1, a click of 1 returns as 1,
            // 0.5, 0.25 and so on, one delay apart.
            in[c] = x[c] + wet * p[1];   // what goes round again
            x[c] = x[c] * p[3] + wet * p[4];
        }
        s.line.Push(in);
        s.line.Advance();
    }
}

// Flange and chorus: taps swept around a short delay.
void Sweep(EffectState& s, const float* p, float* buffer, uint32_t frames, int32_t channels, bool chorus) {
    const double centre = chorus ? Frames(s, p[4]) : Frames(s, 5.0);
    // For the chorus the depth is a share of the delay: 40 ms at 48000 Hz is 1920 frames, and a
    // depth of 0.03 swings the taps 57.6 frames either way.
    const double sweep = chorus ? centre * p[6] : Frames(s, 5.0) * p[2];
    if (!NeedLine(s, centre + sweep + 2.0, channels)) return;
    const double rate = (chorus ? p[5] : p[3]) / s.rate;
    for (uint32_t f = 0; f < frames; ++f) {
        float* x = buffer + f * channels;
        float in[kChannels];
        for (int32_t c = 0; c < channels; ++c) {
            float wet = 0.0f;
            if (chorus) {
                // The three taps follow the same sine a third of a turn apart, so they do not
                // reach the ends of the sweep together.
                for (int t = 0; t < 3; ++t)
                    wet += p[1 + t] * s.line.Tap(c, centre + sweep * std::sin(2.0 * kPi * (s.phase + t / 3.0)));
                in[c] = x[c] + wet * p[7];
                x[c] = x[c] * p[0] + wet;
            } else {
                wet = s.line.Tap(c, sweep * 0.5 * (1.0 + std::sin(2.0 * kPi * s.phase)));
                in[c] = x[c];
                x[c] = x[c] * p[0] + wet * p[1];
            }
        }
        s.line.Push(in);
        s.line.Advance();
        s.phase += rate;
        // Wrapping to the range 0 to 1 leaves the sine unchanged and keeps the phase from losing
        // precision over a long run.
        s.phase -= std::floor(s.phase);
    }
}

void Distort(const float* p, float* buffer, uint32_t frames, int32_t channels) {
    // A level of 1 would divide by zero in the next line.
    const float level = std::min(p[0], 0.999f);
    // The curve keeps 0 and full scale in place and lifts what lies between: level 0.5 gives k =
    // 2, so 0.5 becomes 0.5 * 3 / 2 = 0.75. Level 0 gives k = 0 and no change.
    const float k = 2.0f * level / (1.0f - level);
    for (uint32_t i = 0; i < frames * static_cast<uint32_t>(channels); ++i)
        buffer[i] = buffer[i] * (1.0f + k) / (1.0f + k * std::fabs(buffer[i]));
}

void Normalise(EffectState& s, const float* p, float* buffer, uint32_t frames, int32_t channels) {
    // The gain follows 1 / the running peak (never below 1 or above the
    // largest gain), moving over the fade time; quiet input is left alone.
    const float fadeFrames = std::max(1.0f, static_cast<float>(Frames(s, p[0])));
    // Per frame, so that without new peaks the level falls to about 37% over one fade time.
    const float decay = std::exp(-1.0f / fadeFrames);
    for (uint32_t f = 0; f < frames; ++f) {
        float* x = buffer + f * channels;
        float peak = 0.0f;
        for (int32_t c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(x[c]));
        // A louder frame raises the level at once; only the fall is gradual. One peak for all
        // channels keeps their balance.
        s.level = std::max(peak, s.level * decay);
        // A level of 0.25 aims for a gain of 4. At or below the threshold the target is the
        // present gain, so it stops moving, and a silent level is never divided by.
        const float target = s.level > p[1] ? std::clamp(1.0f / s.level, 1.0f, p[2]) : s.gain;
        s.gain += (target - s.gain) / fadeFrames;
        for (int32_t c = 0; c < channels; ++c) x[c] *= s.gain;
    }
}

void PitchShift(EffectState& s, const float* p, float* buffer, uint32_t frames, int32_t channels) {
    // Two taps crawl through a window at (1 - ratio) a frame per frame, half
    // a window apart, each faded by a triangle: their sum is the input at the
    // new pitch.
    const double window = std::max(64.0, static_cast<double>(p[1]));
    if (!NeedLine(s, window * 2.0, channels)) return;
    const int32_t shifted = p[3] >= 1.0f ? std::min(channels, static_cast<int32_t>(p[3])) : channels;
    // Ratio 2 shortens the delay by one frame per frame, so the tap reads two input frames for
    // each output frame; ratio 0.5 lengthens it by half a frame.
    const double step = (1.0 - p[0]) / window;
    for (uint32_t f = 0; f < frames; ++f) {
        float* x = buffer + f * channels;
        // Pushed before the taps, so delay 0 is this very frame, and before x is overwritten, so
        // the line holds the unshifted input.
        s.line.Push(x);
        for (int32_t c = 0; c < shifted; ++c) {
            float out = 0.0f;
            for (int t = 0; t < 2; ++t) {
                double ph = s.phase + 0.5 * t;
                ph -= std::floor(ph);
                // The fade is zero where a tap jumps from one end of the window to the other,
                // which hides the jump. The two fades add up to 1: a phase of 0.25 gives 0.5, and
                // so does 0.75.
                const float fade = static_cast<float>(1.0 - std::fabs(2.0 * ph - 1.0));
                out += fade * s.line.Tap(c, ph * window);
            }
            x[c] = out;
        }
        s.line.Advance();
        s.phase += step;
        s.phase -= std::floor(s.phase);
    }
}

void Reverb(EffectState& s, const float* p, float* buffer, uint32_t frames, int32_t channels) {
    // The lengths depend only on the rate, which is fixed at creation, so no parameter change
    // resizes these lines.
    if (s.combs[0][0].data == nullptr) {
        for (int side = 0; side < 2; ++side) {
            const float spread = side * kStereoSpreadMs;
            for (int i = 0; i < kCombs; ++i)
                if (!s.combs[side][i].Make(static_cast<uint32_t>(Frames(s, kCombMs[i] + spread)) + 1, 1)) return;
            for (int i = 0; i < kAllpasses; ++i)
                if (!s.allpasses[side][i].Make(static_cast<uint32_t>(Frames(s, kAllpassMs[i] + spread)) + 1, 1)) return;
        }
    }
    const bool freeze = p[5] >= 0.5f;
    // Room size moves the feedback from 0.7 to 0.98, below 1 so the tail dies away. Freeze sets it
    // to exactly 1 with no damping and no input, and the combs then repeat their content
    // unchanged.
    const float feedback = freeze ? 1.0f : 0.7f + 0.28f * p[0];
    const float damping = freeze ? 0.0f : 0.4f * p[1];
    const float input = freeze ? 0.0f : 0.015f;
    // Width 1 gives each output its own side only; width 0 gives both outputs half of each side,
    // which is mono.
    const float wet1 = p[2] * (p[4] / 2.0f + 0.5f), wet2 = p[2] * ((1.0f - p[4]) / 2.0f);
    for (uint32_t f = 0; f < frames; ++f) {
        float* x = buffer + f * channels;
        float mono = 0.0f;
        for (int32_t c = 0; c < channels; ++c) mono += x[c];
        mono *= input;
        float out[2];
        for (int side = 0; side < 2; ++side) {
            float acc = 0.0f;
            for (int i = 0; i < kCombs; ++i) {
                Line& l = s.combs[side][i];
                // The slot is read before it is overwritten, so the delay equals the full length
                // of the line.
                const float y = l.data[l.at];
                // A one-pole low-pass inside the loop, so high frequencies die away sooner than
                // low ones on each pass.
                s.damp[side][i] = y * (1.0f - damping) + s.damp[side][i] * damping;
                l.data[l.at] = mono + s.damp[side][i] * feedback;
                l.Advance();
                acc += y;
            }
            for (int i = 0; i < kAllpasses; ++i) {
                Line& l = s.allpasses[side][i];
                const float b = l.data[l.at];
                l.data[l.at] = acc + b * 0.5f;
                l.Advance();
                acc = b - acc;
            }
            out[side] = acc;
        }
        const float left = out[0] * wet1 + out[1] * wet2, right = out[1] * wet1 + out[0] * wet2;
        // Even channels take the left result and odd ones the right, whatever the channel count.
        for (int32_t c = 0; c < channels; ++c) x[c] = x[c] * p[3] + (c % 2 == 0 ? left : right);
    }
}

void Compress(EffectState& s, const float* p, float* buffer, uint32_t frames, int32_t channels) {
    // Decibels to a linear level: -20 gives 0.1.
    const float threshold = std::pow(10.0f, p[0] / 20.0f);
    const float attack = std::exp(-1.0f / std::max(1.0f, static_cast<float>(Frames(s, p[1]))));
    const float release = std::exp(-1.0f / std::max(1.0f, static_cast<float>(Frames(s, p[2]))));
    const float makeUp = std::pow(10.0f, p[3] / 20.0f);
    for (uint32_t f = 0; f < frames; ++f) {
        float* x = buffer + f * channels;
        float peak = 0.0f;
        for (int32_t c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(x[c]));
        // The factor is the share of the old distance kept per frame, so an attack of 50 ms at
        // 48000 Hz covers about 63% of a jump in 2400 frames.
        const float k = peak > s.level ? attack : release;
        s.level = peak + (s.level - peak) * k;
        // Above the threshold the level is held at it.
        const float gain = s.level > threshold ? threshold / s.level : 1.0f;
        // With a level of 0.5 and a threshold of 0.1 the gain is 0.2. The envelope follows the
        // input, so make-up gain does not affect it.
        for (int32_t c = 0; c < channels; ++c) x[c] *= gain * makeUp;
    }
}

}  // namespace

void Effect_Process(EffectState* s, const float* p, float* buffer, uint32_t frames, int32_t channels) {
    // Returning here leaves the buffer as it was, so the input passes through.
    if (s == nullptr || channels <= 0 || channels > kChannels) return;
    switch (s->type) {
        case DspType::LowPass: Filter(*s, 0, p, buffer, frames, channels); return;
        case DspType::HighPass: Filter(*s, 1, p, buffer, frames, channels); return;
        case DspType::ParamEq: Filter(*s, 2, p, buffer, frames, channels); return;
        case DspType::Echo: Echo(*s, p, buffer, frames, channels); return;
        case DspType::Flange: Sweep(*s, p, buffer, frames, channels, false); return;
        case DspType::Chorus: Sweep(*s, p, buffer, frames, channels, true); return;
        case DspType::Distortion: Distort(p, buffer, frames, channels); return;
        case DspType::Normalize: Normalise(*s, p, buffer, frames, channels); return;
        case DspType::PitchShift: PitchShift(*s, p, buffer, frames, channels); return;
        case DspType::Reverb: Reverb(*s, p, buffer, frames, channels); return;
        case DspType::Compressor: Compress(*s, p, buffer, frames, channels); return;
        default: return;
    }
}

}  // namespace qel::audio
