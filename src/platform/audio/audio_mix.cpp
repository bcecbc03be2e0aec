// Block processing: the DSP graph is pulled from the master group's head, each
// unit once per block (its buffer is kept for every unit that hears it).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/adpcm.h"
#include "platform/audio/audio_effects.h"
#include "platform/audio/audio_internal.h"
#include "platform/audio/sample_bank.h"
#include "platform/audio/sfx_reverb.h"

namespace qel::audio {

namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;
// A speaker folded into two others at this factor keeps its power: 0.7071 squared is one half, and
// two halves make one.
constexpr float kFold = 0.70710678f;
constexpr double kTwoPi = 6.283185307179586;

// Eight speaker levels onto the output's channels: speakers the layout lacks
// fold into the nearest ones it has, the low-frequency speaker into none.
void FoldLevels(const float* l, int32_t channels, float* out) {
    switch (channels) {
        // Mono sums every speaker but the low-frequency one and caps the result: a sound at full
        // level in both front speakers would give 1.414 and is held to 1.0.
        case 1:
            out[0] = std::min(1.0f, (l[kFrontLeft] + l[kFrontRight]) * kFold + l[kCentre] +
                                        (l[kBackLeft] + l[kBackRight] + l[kSideLeft] + l[kSideRight]) * 0.5f);
            return;
        // A sound in the centre speaker alone comes out at 0.707 on both channels. These sums have
        // no cap: front left and centre both at 1.0 give 1.707.
        case 2:
            out[0] = l[kFrontLeft] + kFold * (l[kCentre] + l[kBackLeft] + l[kSideLeft]);
            out[1] = l[kFrontRight] + kFold * (l[kCentre] + l[kBackRight] + l[kSideRight]);
            return;
        // With speakers behind the listener, a side level is split between the front and back
        // channels of its own side, 0.707 to each.
        case 4:
            out[0] = l[kFrontLeft] + kFold * (l[kCentre] + l[kSideLeft]);
            out[1] = l[kFrontRight] + kFold * (l[kCentre] + l[kSideRight]);
            out[2] = l[kBackLeft] + kFold * l[kSideLeft];
            out[3] = l[kBackRight] + kFold * l[kSideRight];
            return;
        case 5:   // front left, front right, centre, back left, back right
            out[0] = l[kFrontLeft] + kFold * l[kSideLeft];
            out[1] = l[kFrontRight] + kFold * l[kSideRight];
            out[2] = l[kCentre];
            out[3] = l[kBackLeft] + kFold * l[kSideLeft];
            out[4] = l[kBackRight] + kFold * l[kSideRight];
            return;
        // The first six speakers keep their order, so they copy by index. A side speaker has no
        // channel here and joins the back one on its side at full level.
        case 6:
            for (int i = 0; i < 6; ++i) out[i] = l[i];
            out[kBackLeft] += l[kSideLeft];
            out[kBackRight] += l[kSideRight];
            return;
        // Other channel counts take the speakers in order with no folding, so with three channels
        // the levels from the fourth speaker on are dropped.
        default:
            for (int i = 0; i < channels && i < kMaxSpeakers; ++i) out[i] = l[i];
            return;
    }
}

// PCM is indexed directly. ADPCM is decoded a whole unit at a time into the slot's cache, so
// neighbouring reads share one decode. The cache is tagged by unit number alone, not by sound; -1
// matches no unit and forces a fresh decode.
int16_t SampleAt(ChannelSlot& slot, uint64_t index, const uint8_t* data, uint32_t encoding) {
    if (encoding != kSampleEncodingAdpcm) return reinterpret_cast<const int16_t*>(data)[index];
    const int32_t unit = static_cast<int32_t>(index / kAdpcmUnitSamples);
    if (unit != slot.cachedUnit) {
        AdpcmDecodeUnit(data + static_cast<size_t>(unit) * kAdpcmUnitBytes, slot.cache);
        slot.cachedUnit = unit;
    }
    return slot.cache[index % kAdpcmUnitSamples];
}

}  // namespace

// Multiplies the volumes from the group up to the root: 0.5 under a parent at 0.8 under a master
// at 1.0 gives 0.4. Gains applies this to each channel, and Process applies no group volume when
// it sums, so effects in a group's chain hear a signal that is already scaled. Null gives 1.0.
float Mixer::GroupVolume(const ChannelGroup* group) {
    float v = 1.0f;
    for (; group != nullptr; group = group->m_parent) v *= group->m_volume;
    return v;
}

// A pause anywhere up the group chain holds the channel. The flags stay separate, so resuming a
// group does not start a channel that was paused by itself.
bool Mixer::EffectivelyPaused(const ChannelSlot& slot) {
    if (slot.paused) return true;
    for (const ChannelGroup* g = slot.group; g != nullptr; g = g->m_parent)
        if (g->m_paused) return true;
    return false;
}

// Works out one gain per output channel for the whole block: speaker levels, then 3D placement,
// then the fold to the output layout, then volume. A change of volume or position is therefore
// heard from the next block, as one step.
void Mixer::Gains(const System& system, const ChannelSlot& slot, float* gains) {
    float levels[kMaxSpeakers];
    std::copy(std::begin(slot.levels), std::end(slot.levels), levels);
    float distanceGain = 1.0f;
    if (slot.mode & kMode3D) {
        // The direction in the horizontal plane places it between the front
        // pair; the distance attenuates it by the inverse rule.
        const float x = slot.position[0], y = slot.position[1], z = slot.position[2];
        // Height is left out of the direction and counts in the distance below. At x 3, z 4 the
        // flat distance is 5 and pan is 0.6, so left gets 0.4 and right 1.0. A sound straight
        // above or at the origin has no direction; the zero test avoids the division and centres
        // it.
        const float flat = std::sqrt(x * x + z * z);
        const float pan = flat > 0.0f ? std::clamp(x / flat, -1.0f, 1.0f) : 0.0f;
        float spatial[kMaxSpeakers] = {};
        spatial[kFrontLeft] = std::min(1.0f, 1.0f - pan);
        spatial[kFrontRight] = std::min(1.0f, 1.0f + pan);
        const float d = std::sqrt(x * x + y * y + z * z);
        // Full level holds up to minDistance, and the fall stops at maxDistance. With 1 and 100, a
        // sound at 5 plays at 0.2 and one at 400 stays at 0.01.
        if (d > slot.minDistance) distanceGain = slot.minDistance / std::min(d, slot.maxDistance);
        // panLevel blends the two: at 0 the channel keeps its own levels with no distance loss, at
        // 1 only the 3D placement counts.
        for (int i = 0; i < kMaxSpeakers; ++i)
            levels[i] = (1.0f - slot.panLevel) * levels[i] + slot.panLevel * spatial[i] * distanceGain;
    }
    FoldLevels(levels, system.m_outChannels, gains);
    const float volume = slot.volume * GroupVolume(slot.group);
    for (int32_t c = 0; c < system.m_outChannels; ++c) gains[c] *= volume;
}

// A user stream's buffer holds samples [first, last] (asked of the supplier
// as needed; those before `first` are done with). The span fits its capacity.
void Mixer::StreamFill(Sound& sound, uint64_t first, uint64_t last) {
    // Slides the window forward, then appends what is missing. Holding samples 0 to 99 and asked
    // for 60 to 160, it drops 60, moves 40 to the front and reads 61 more, ending with 101 samples
    // from base 60.
    int16_t* data = reinterpret_cast<int16_t*>(sound.m_data);
    // Dropping comes before reading, since the caller has sized the span to fit only once the
    // samples before `first` are gone.
    if (first > sound.m_streamBase) {
        const uint64_t drop = std::min<uint64_t>(first - sound.m_streamBase, sound.m_streamCount);
        std::memmove(data, data + drop, (sound.m_streamCount - drop) * sizeof(int16_t));
        sound.m_streamCount -= static_cast<uint32_t>(drop);
        // When nothing is left, the base jumps straight to `first`; samples skipped between the
        // old end and `first` are not asked for, so the supplier's next bytes become sample
        // `first`.
        sound.m_streamBase = sound.m_streamCount == 0 ? first : sound.m_streamBase + drop;
    }
    const uint64_t end = sound.m_streamBase + sound.m_streamCount;
    if (last < end) return;
    const uint32_t need = static_cast<uint32_t>(last + 1 - end);
    int16_t* at = data + sound.m_streamCount;
    // The supplier is asked in bytes, two per sample. If it reports a failure the stretch becomes
    // silence and still counts as read, so playback keeps its timing. It runs with the system's
    // lock held, so it must not call methods that take that lock.
    if (sound.m_streamRead(&sound, at, need * 2) != kOk) std::memset(at, 0, need * sizeof(int16_t));
    sound.m_streamCount += need;
}

float Mixer::StreamSample(const Sound& sound, uint64_t index) {
    if (index < sound.m_streamBase || index >= sound.m_streamBase + sound.m_streamCount) return 0.0f;
    return reinterpret_cast<const int16_t*>(sound.m_data)[index - sound.m_streamBase];
}

// A user stream's channel: linear interpolation over what its supplier gives,
// asked for no more than its buffer holds at a time.
void Mixer::RenderStream(ChannelSlot& slot, Sound& sound, float* out, int32_t channels, uint32_t f, uint32_t frames,
                  uint64_t step, const float* gains) {
    // An endless stream does not wrap its position: the sample index keeps growing and the
    // supplier keeps being asked. Loop points and loop counts play no part here.
    const bool endless = (slot.mode & kModeLoopNormal) != 0 && (slot.mode & kModeLoopOff) == 0;
    uint64_t pos = slot.position32;
    while (f < frames) {
        const uint64_t first = pos >> 32;
        uint32_t n = frames - f;
        // The last sample that `count` frames touch, with the extra one for interpolation. At 8
        // samples a frame from position 0, 1024 frames span 8186 samples; with a capacity of 4096
        // that halves to 512 frames spanning 4090. One frame needs two samples, which is the least
        // capacity a stream gets.
        const auto lastFor = [&](uint32_t count) { return ((pos + step * (count - 1)) >> 32) + 1; };
        while (n > 1 && lastFor(n) - first + 1 > sound.m_streamCapacity) n /= 2;
        StreamFill(sound, first, lastFor(n));
        for (uint32_t i = 0; i < n; ++i, pos += step) {
            const uint64_t k = pos >> 32;
            // The window is filled before this test, so the supplier can be asked for a few
            // samples past the sound's length; they are not played.
            if (!endless && k >= sound.m_samples) {
                slot.finished = true;
                slot.position32 = pos;
                return;
            }
            // A virtual channel skips the mixing but has drawn from its supplier above, so it is
            // at the right place in the stream when it becomes real again.
            if (out == nullptr) continue;
            const float frac = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
            const float a = StreamSample(sound, k);
            const float v = (a + (StreamSample(sound, k + 1) - a) * frac) * kSampleScale;
            float* o = out + static_cast<size_t>(f + i) * static_cast<size_t>(channels);
            for (int32_t c = 0; c < channels; ++c) o[c] += v * gains[c];
        }
        f += n;
    }
    slot.position32 = pos;
}

void Mixer::RenderChannel(System& s, ChannelSlot& slot, float* out, uint32_t frames) {
    const int32_t channels = s.m_outChannels;
    // The buffer is cleared before the early returns below because it comes from a pool reused in
    // every block; a paused or waiting channel must give silence, not another channel's old sound.
    if (out) std::memset(out, 0, static_cast<size_t>(frames) * static_cast<size_t>(channels) * sizeof(float));
    if (!slot.inUse || slot.finished || EffectivelyPaused(slot)) return;
    uint32_t offset = 0;
    // A delayed start lands on its exact frame: with the clock at 1000 and 512 frames, a start at
    // 1200 leaves 200 silent frames, and a start at 1512 belongs to the next block.
    if (slot.startClock > s.m_clock) {
        if (slot.startClock >= s.m_clock + frames) return;
        offset = static_cast<uint32_t>(slot.startClock - s.m_clock);
    }
    float gains[kMaxSpeakers] = {};
    Gains(s, slot, gains);
    // A channel that plays a unit pulls it even when virtual, so that its state moves on with the
    // clock. A delayed start only mutes the first frames; the unit itself runs for the whole
    // block.
    if (slot.source != nullptr) {
        const float* in = Process(s, slot.source, frames);
        if (out == nullptr) return;
        // The unit's connection into the channel scales it.
        float mix = 1.0f;
        for (const DspConnection* c : slot.unit->m_inputs)
            if (c->m_input == slot.source) mix = c->m_mix;
        for (uint32_t f = offset; f < frames; ++f)
            for (int32_t c = 0; c < channels; ++c) out[f * channels + c] = in[f * channels + c] * gains[c] * mix;
        return;
    }
    const Sound* sound = slot.sound;
    if (sound == nullptr || sound->m_samples == 0) {
        slot.finished = true;
        return;
    }
    const uint8_t* data = sound->m_data;
    const uint32_t encoding = sound->m_encoding;
    const uint64_t samples = sound->m_samples;
    const bool loopMode = (slot.mode & kModeLoopNormal) != 0 && (slot.mode & kModeLoopOff) == 0;
    const uint64_t loopStart = sound->m_loopStart;
    const uint64_t loopEnd = sound->m_loopEnd != 0 ? sound->m_loopEnd : samples;
    // A negative or undefined frequency (a sound's data may give one) holds
    // the channel where it is, as a stopped one does; a huge one is capped.
    const double stepValue = static_cast<double>(slot.frequency) / s.m_rate * 4294967296.0;
    // The step is 32.32 fixed point: whole samples per output frame in the high half, the fraction
    // in the low half. A 22050 Hz sound in a 44100 Hz mix moves 0.5 samples a frame, stored as
    // 2147483648.
    const uint64_t step = !(stepValue > 0.0)       ? 0
                          : stepValue >= 0x1p62 ? uint64_t{1} << 62
                                                : static_cast<uint64_t>(stepValue);
    if (sound->m_streamRead != nullptr) {
        RenderStream(slot, *const_cast<Sound*>(sound), out, channels, offset, frames, step, gains);
        return;
    }
    uint64_t pos = slot.position32;
    uint32_t f = offset;
    const bool pcm = encoding != kSampleEncodingAdpcm;
    const int16_t* pcmData = reinterpret_cast<const int16_t*>(data);
    while (f < frames) {
        const bool looping = loopMode && slot.loopsLeft != 0;
        uint64_t index = pos >> 32;
        // Subtracting the loop length rather than jumping to loopStart keeps the fraction, so the
        // pitch does not waver: with a loop from 100 to 1000, position 1000.25 becomes 100.25. The
        // index is tested again because a large step may need several wraps. A count of 2 wraps
        // twice, and the sound then runs on to its end; -1 is not counted down.
        if (looping && index >= loopEnd) {
            pos -= (loopEnd - loopStart) << 32;
            if (slot.loopsLeft > 0) --slot.loopsLeft;
            continue;
        }
        if (!looping && index >= samples) {
            slot.finished = true;
            break;
        }
        const uint64_t limit = looping ? loopEnd : samples;
        // Frames whose next sample lies inside the data: the plain loop.
        const uint64_t fastEnd = (limit - 1) << 32;
        uint32_t fast = frames - f;
        if (step > 0 && pos < fastEnd) {
            // The number of frames that start before the last sample, rounded up. With 4 samples
            // and a step of 0.5 from position 0, fastEnd is 3.0 and six frames (0 to 2.5) may read
            // their right neighbour without a check; 3.0 and 3.5 go to the single-frame path
            // below.
            const uint64_t until = (fastEnd - pos + step - 1) / step;
            if (until < fast) fast = static_cast<uint32_t>(until);
        } else if (step > 0) {
            fast = 0;
        }
        // The commonest shape gets its own loop: no decode test, no inner channel loop, and the
        // sample scale folded into the gains once.
        if (fast > 0 && out != nullptr && pcm && channels == 2) {
            const float g0 = gains[0] * kSampleScale, g1 = gains[1] * kSampleScale;
            float* o = out + static_cast<size_t>(f) * 2;
            for (uint32_t i = 0; i < fast; ++i) {
                const uint64_t k = pos >> 32;
                const float frac = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
                const float a = pcmData[k];
                const float v = a + (static_cast<float>(pcmData[k + 1]) - a) * frac;
                o[0] += v * g0;
                o[1] += v * g1;
                o += 2;
                pos += step;
            }
            f += fast;
            continue;
        }
        // A virtual channel advances in one multiplication, to the same position the sample loops
        // would reach.
        if (fast > 0 && out == nullptr) {
            pos += step * fast;
            f += fast;
            continue;
        }
        if (fast > 0) {
            for (uint32_t i = 0; i < fast; ++i) {
                {
                    const uint64_t k = pos >> 32;
                    const float frac = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
                    const float a = SampleAt(slot, k, data, encoding);
                    const float v = (a + (static_cast<float>(SampleAt(slot, k + 1, data, encoding)) - a) * frac) *
                                    kSampleScale;
                    float* o = out + static_cast<size_t>(f + i) * static_cast<size_t>(channels);
                    for (int32_t c = 0; c < channels; ++c) o[c] += v * gains[c];
                }
                pos += step;
            }
            f += fast;
            continue;
        }
        // The last sample before the end or the loop point: its neighbour is
        // the loop's first sample, or silence.
        if (out != nullptr) {
            const float frac = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
            const float a = SampleAt(slot, index, data, encoding);
            const float b = looping ? static_cast<float>(SampleAt(slot, loopStart, data, encoding)) : 0.0f;
            const float v = (a + (b - a) * frac) * kSampleScale;
            float* o = out + static_cast<size_t>(f) * static_cast<size_t>(channels);
            for (int32_t c = 0; c < channels; ++c) o[c] += v * gains[c];
        }
        pos += step;
        ++f;
        if (step == 0) break;   // a stopped frequency holds its place
    }
    slot.position32 = pos;
}

// Sets a new unit's parameters to their defaults and builds its state for the mixer's rate, so the
// rate must be settled first. The oscillator's parameters are the waveform number and the
// frequency in hertz. Types without an entry, such as mixers, get no parameters.
void Mixer::InitEffect(System& s, Dsp* d) {
    switch (d->m_type) {
        case DspType::Oscillator:
            d->m_paramCount = 2;
            d->m_params[0] = 0.0f;
            d->m_params[1] = 220.0f;
            break;
        case DspType::SfxReverb:
            d->m_paramCount = kSfxReverbParameterCount;
            std::copy(std::begin(kSfxReverbDefaults), std::end(kSfxReverbDefaults), d->m_params);
            d->m_state = Reverb_Create(s.m_rate);
            break;
        default:
            if (const EffectInfo* info = Effect_Info(d->m_type)) {
                d->m_paramCount = info->count;
                std::copy(info->defaults, info->defaults + info->count, d->m_params);
                d->m_state = Effect_Create(d->m_type, s.m_rate);
            } else {
                d->m_paramCount = 0;
            }
            break;
    }
}

// Must pick the same branch as InitEffect did, since m_state is untyped and each kind has its own
// destroy function.
void Mixer::DestroyEffectState(Dsp* d) {
    if (d->m_type == DspType::SfxReverb) Reverb_Destroy(static_cast<ReverbState*>(d->m_state));
    else if (Effect_Info(d->m_type) != nullptr) Effect_Destroy(static_cast<EffectState*>(d->m_state));
    d->m_state = nullptr;
}

void Mixer::RunEffect(System& s, Dsp* d, float* buffer, uint32_t frames) {
    const int32_t channels = s.m_outChannels;
    switch (d->m_type) {
        case DspType::Oscillator: {
            const int type = static_cast<int>(d->m_params[0]);
            const double rate = d->m_params[1] / s.m_rate;
            for (uint32_t f = 0; f < frames; ++f) {
                // The phase counts in cycles from 0 to 1 and lives in the unit, so the wave
                // continues across blocks without a click. At 12000 Hz in a 48000 Hz mix it steps
                // by 0.25, and the sine gives 0, 1, 0, -1.
                const double p = d->m_phase;
                float v = 0.0f;
                switch (type) {
                    case 0: v = static_cast<float>(std::sin(kTwoPi * p)); break;
                    case 1: v = p < 0.5 ? 1.0f : -1.0f; break;
                    case 2: v = static_cast<float>(2.0 * p - 1.0); break;
                    case 3: v = static_cast<float>(1.0 - 2.0 * p); break;
                    case 4: v = static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p); break;
                    case 5:
                        d->m_random = d->m_random * 1103515245u + 12345u;
                        v = static_cast<float>((d->m_random >> 8) & 0xFFFF) / 32768.0f - 1.0f;
                        break;
                    default: break;
                }
                for (int32_t c = 0; c < channels; ++c) buffer[f * channels + c] = v;
                d->m_phase = p + rate - std::floor(p + rate);
            }
            return;
        }
        case DspType::SfxReverb: {
            // The reverb gets separate input and output, so the input is moved to the shared
            // scratch block. One block is enough: a unit's inputs are finished before its effect
            // runs, so two effects do not use it at once.
            float* in = s.m_scratch;
            const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(channels);
            std::memcpy(in, buffer, n * sizeof(float));
            Reverb_Process(static_cast<ReverbState*>(d->m_state), d->m_params, in, buffer, frames, channels);
            return;
        }
        default:
            Effect_Process(static_cast<EffectState*>(d->m_state), d->m_params, buffer, frames, channels);
            return;
    }
}

const float* Mixer::Process(System& s, Dsp* d, uint32_t frames) {
    // The tick marks a unit as done for this block. A unit heard by two others is therefore
    // computed once, and its oscillator or effect state advances once.
    if (d->m_tick == s.m_tick) return d->m_buffer != nullptr ? d->m_buffer : s.m_silence;
    d->m_tick = s.m_tick;
    const int32_t channels = s.m_outChannels;
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    if (d->m_role == Dsp::Role::ChannelUnit) {
        // Virtual channels keep their place without a buffer of their own.
        RenderChannel(s, *d->m_channel, d->m_buffer, frames);
        return d->m_buffer != nullptr ? d->m_buffer : s.m_silence;
    }
    float* buffer = d->m_buffer;
    std::memset(buffer, 0, n * sizeof(float));
    // An inactive unit gives silence without pulling its inputs. Channels behind it are then still
    // unmarked, and MixLocked advances them itself.
    if (!d->m_active) return buffer;
    // A running oscillator ignores its inputs and overwrites the buffer; a bypassed one falls
    // through and passes its inputs on.
    if (d->m_role == Dsp::Role::Effect && d->m_type == DspType::Oscillator && !d->m_bypass) {
        RunEffect(s, d, buffer, frames);
        return buffer;
    }
    for (const DspConnection* c : d->m_inputs) {
        const float* in = Process(s, c->m_input, frames);
        const float mix = c->m_mix;
        // The test comes after the pull, so an input at zero mix still moves on. Comparing with
        // the silence block's address spares adding zeros.
        if (mix == 0.0f || in == s.m_silence) continue;
        for (size_t i = 0; i < n; ++i) buffer[i] += in[i] * mix;
    }
    if (d->m_role == Dsp::Role::Effect && !d->m_bypass) RunEffect(s, d, buffer, frames);
    return buffer;
}

void System::MixLocked(float* out, uint32_t frames) {
    const int32_t channels = m_outChannels;
    while (frames > 0) {
        // Buffers hold m_bufferLength frames, so longer requests are cut up: 2500 frames at 1024
        // are mixed as 1024, 1024 and 452.
        const uint32_t n = std::min(frames, m_bufferLength);
        ++m_tick;
        // Real channels mix into the block's channel buffers; virtual ones only advance.
        size_t next = 0;
        const size_t block = static_cast<size_t>(m_bufferLength) * static_cast<size_t>(channels);
        for (ChannelSlot* slot : m_slots) {
            // Buffers are dealt out afresh for each block. The count is checked as well as
            // isVirtual, so the pool cannot be overrun.
            const bool real = slot->inUse && !slot->finished && !slot->isVirtual &&
                              next < static_cast<size_t>(m_softwareChannels);
            slot->unit->m_buffer = real ? m_channelBuffers + block * next++ : nullptr;
        }
        // Channels no unit hears (their group chain is cut) still advance.
        const float* mix = Mixer::Process(*this, m_master->m_head, n);
        for (ChannelSlot* slot : m_slots)
            if (slot->inUse && slot->unit->m_tick != m_tick) Mixer::Process(*this, slot->unit, n);
        const size_t count = static_cast<size_t>(n) * static_cast<size_t>(channels);
        if (out != nullptr) {
            std::memcpy(out, mix, count * sizeof(float));
            out += count;
        }
        // The capture is stereo whatever the layout: mono is doubled, and with more channels the
        // first two are kept. It is clamped, while `out` gets the mix as it is; 0.5 is stored as
        // 16384.
        if (m_capture) {
            for (uint32_t f = 0; f < n; ++f) {
                const float l = mix[f * channels];
                const float r = channels > 1 ? mix[f * channels + 1] : l;
                m_captured.push_back(static_cast<int16_t>(std::lround(std::clamp(l, -1.0f, 1.0f) * 32767.0f)));
                m_captured.push_back(static_cast<int16_t>(std::lround(std::clamp(r, -1.0f, 1.0f) * 32767.0f)));
            }
        }
        // The pool owns these blocks. System::release frees the m_buffer of every unit, so a
        // channel's pointer must not outlive the block.
        for (ChannelSlot* slot : m_slots) slot->unit->m_buffer = nullptr;
        // The clock moves after the block, so RenderChannel sees the time of the block's first
        // frame throughout.
        m_clock += n;
        frames -= n;
    }
}

}  // namespace qel::audio
