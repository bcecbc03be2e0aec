/*
 * Builds a mixer unit from an effect definition: Map turns the kind and its raw parameter block
 * into a unit type and an ordered float array, which SOUND_CreateEffectDsp then sets on a new
 * unit. The block's bounds must have been checked beforehand, as the reads here trust its size.
 */
#include "sound/sound_effects.h"

#include <cstring>

#include "platform/audio/audio_system.h"
#include "sound/sound_definition.h"
#include "sound/sound_kit.h"

namespace audio = qel::audio;

namespace {

// F takes a float index, U8 and U16 take byte offsets: F(4) reads bytes 16 to 19, U8(16) just byte
// 16. The integers are converted by value, so a byte of 200 becomes 200.0.
struct Block {
    const uint8_t* bytes;
    float F(int i) const {
        float f;
        std::memcpy(&f, bytes + 4 * i, 4);
        return f;
    }
    float U8(int at) const { return static_cast<float>(bytes[at]); }
    float U16(int at) const {
        uint16_t v;
        std::memcpy(&v, bytes + at, 2);
        return static_cast<float>(v);
    }
};

// Where each block value goes: the unit's type and its parameters in order
// (times in the data are seconds, the units' milliseconds).
audio::DspType Map(uint16_t kind, const Block& b, float p[8], int* count) {
    // A value's place in the list is its parameter index in the unit; p has room for eight, which
    // chorus fills.
    auto set = [&](std::initializer_list<float> values) {
        int i = 0;
        for (float v : values) p[i++] = v;
        *count = i;
    };
    switch (kind) {
        // The block's order differs from the unit's: b4 becomes parameter 0, while b0 becomes
        // parameter 4, 0.02 seconds turning into 20 milliseconds.
        case 1: set({b.F(4), b.F(5), b.F(6), b.F(7), b.F(0) * 1000.0f, b.F(1), b.F(2), b.F(3)}); return audio::DspType::Chorus;
        case 2: set({b.F(0), b.F(1), b.F(2), b.F(3) * 100.0f}); return audio::DspType::Compressor;
        case 3: set({b.F(0)}); return audio::DspType::Distortion;
        case 4: set({b.F(0) * 1000.0f, b.F(1), b.U8(16), b.F(2), b.F(3)}); return audio::DspType::Echo;
        case 5: set({b.F(0), b.F(1), b.F(2)}); return audio::DspType::ParamEq;
        case 6: set({b.F(2), b.F(3), b.F(0), b.F(1)}); return audio::DspType::Flange;
        case 7: set({b.F(0), b.F(1)}); return audio::DspType::HighPass;
        case 8: set({b.F(0), b.F(1)}); return audio::DspType::LowPass;
        case 9: set({b.F(0) * 1000.0f, b.F(1), b.F(2)}); return audio::DspType::Normalize;
        case 10: set({b.F(0), b.U16(4), b.U8(6), b.U8(7)}); return audio::DspType::PitchShift;
        case 11: set({b.F(0), b.F(1), b.F(2), b.F(3), b.F(4), b.U8(20)}); return audio::DspType::Reverb;
        default: *count = 0; return audio::DspType::Unknown;
    }
}

}  // namespace

audio::Dsp* SOUND_CreateEffectDsp(const void* definition) {
    audio::System* system = SOUND_GetAudioSystem();
    const auto* d = static_cast<const SoundEffectDefinition*>(definition);
    // The size test also keeps kinds unknown to Map from reaching it.
    if (system == nullptr || d == nullptr || SOUND_EffectParameterBytes(d->kind) == 0 || d->parameters.IsNull())
        return nullptr;
    float p[8];
    int count = 0;
    const audio::DspType type = Map(d->kind, Block{d->parameters.Get()}, p, &count);
    audio::Dsp* dsp = nullptr;
    if (system->createDSPByType(type, &dsp) != audio::kOk) return nullptr;
    // Entries of p from count upwards were never set and must not be read.
    for (int i = 0; i < count; ++i) dsp->setParameter(i, p[i]);
    return dsp;
}
