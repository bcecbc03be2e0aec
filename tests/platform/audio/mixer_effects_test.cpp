// The effect units on a channel group's chain: each shapes what passes
// through it as its kind says, stays finite and holds its parameters in range.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "datagen/sample_bank_writer.h"
#include "platform/audio/audio_effects.h"
#include "platform/audio/audio_system.h"
#include "audio_test_support.h"

using namespace qel::audio;
using audiotest::ManualMixer;

namespace {

// A sine of `hz` through a group carrying a unit of `type` (parameters set
// first); the left channel of `frames` frames after 0.1 s of settling.
std::vector<float> Through(DspType type, float hz, std::vector<std::pair<int, float>> params, uint32_t frames = 4800) {
    ManualMixer m;
    ChannelGroup* group = nullptr;
    EXPECT_EQ(m.system->createChannelGroup(nullptr, &group), kOk);
    Dsp* dsp = nullptr;
    EXPECT_EQ(m.system->createDSPByType(type, &dsp), kOk);
    for (const auto& [index, value] : params) EXPECT_EQ(dsp->setParameter(index, value), kOk);
    group->addDSP(dsp, nullptr);
    Sound* s = m.Make(datagen::SineSamples(hz, 2.0f, 48000, 0.5f), 48000, kModeLoopNormal);
    Channel ch;
    m.system->playSound(kChannelFree, s, false, &ch);
    ch.setChannelGroup(group);
    m.Render(4800);
    const std::vector<float> out = m.Render(frames);
    std::vector<float> left(frames);
    for (uint32_t i = 0; i < frames; ++i) left[i] = out[2 * i];
    return left;
}

float Rms(const std::vector<float>& v) {
    double sum = 0.0;
    for (float x : v) sum += static_cast<double>(x) * x;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(v.size())));
}

bool Finite(const std::vector<float>& v) {
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

}  // namespace

TEST(MixerEffects, FiltersPassTheirBandAndCutTheOther) {
    const float dry = Rms(Through(DspType::Distortion, 200.0f, {{0, 0.0f}}));   // level 0: unchanged
    EXPECT_NEAR(dry, 0.5f / std::sqrt(2.0f), 0.01f);
    EXPECT_GT(Rms(Through(DspType::LowPass, 200.0f, {{0, 2000.0f}})), 0.9f * dry);
    EXPECT_LT(Rms(Through(DspType::LowPass, 8000.0f, {{0, 500.0f}})), 0.05f * dry);
    EXPECT_LT(Rms(Through(DspType::HighPass, 100.0f, {{0, 4000.0f}})), 0.05f * dry);
    EXPECT_GT(Rms(Through(DspType::HighPass, 8000.0f, {{0, 500.0f}})), 0.9f * dry);
    EXPECT_NEAR(Rms(Through(DspType::ParamEq, 1000.0f, {{0, 1000.0f}, {2, 2.0f}})), 2.0f * dry, 0.1f * dry);
    EXPECT_NEAR(Rms(Through(DspType::ParamEq, 1000.0f, {{0, 1000.0f}, {2, 0.5f}})), 0.5f * dry, 0.05f * dry);
}

TEST(MixerEffects, EveryKindStaysFiniteAndDynamicsHoldTheirLevels) {
    for (DspType type : {DspType::Echo, DspType::Flange, DspType::Chorus, DspType::Reverb, DspType::PitchShift,
                         DspType::Normalize, DspType::Compressor, DspType::Distortion}) {
        const std::vector<float> out = Through(type, 440.0f, {});
        EXPECT_TRUE(Finite(out)) << static_cast<int>(type);
        EXPECT_GT(Rms(out), 0.01f) << static_cast<int>(type);
    }
    // A compressor at -12 dB with no make-up pulls the sine's peak (0.5)
    // toward 0.25, as far as its attack lets it.
    const std::vector<float> held = Through(DspType::Compressor, 440.0f, {{0, -12.0f}, {1, 10.0f}, {2, 20.0f}});
    float peak = 0.0f;
    for (float x : held) peak = std::max(peak, std::fabs(x));
    EXPECT_LT(peak, 0.4f);
    EXPECT_GT(peak, 0.2f);
    // An echo of 50 ms with no dry part is silent for its first 50 ms.
    ManualMixer m;
    ChannelGroup* group = nullptr;
    m.system->createChannelGroup(nullptr, &group);
    Dsp* echo = nullptr;
    m.system->createDSPByType(DspType::Echo, &echo);
    echo->setParameter(0, 50.0f);
    echo->setParameter(3, 0.0f);
    group->addDSP(echo, nullptr);
    Channel ch;
    m.system->playSound(kChannelFree, m.Make(audiotest::Constant(16384, 48000), 48000), false, &ch);
    ch.setChannelGroup(group);
    const std::vector<float> out = m.Render(4800);
    EXPECT_EQ(out[2 * 2000], 0.0f);
    EXPECT_NEAR(out[2 * 2500], 0.5f, 1e-3) << "the first echo, 2,400 frames on";
}

TEST(MixerEffects, ParametersAreHeldInTheirRangeAndUnknownIndicesRefused) {
    ManualMixer m;
    Dsp* dsp = nullptr;
    ASSERT_EQ(m.system->createDSPByType(DspType::Echo, &dsp), kOk);
    int32_t count = 0;
    dsp->getNumParameters(&count);
    EXPECT_EQ(count, 5);
    dsp->setParameter(0, 1e9f);
    float value = 0.0f;
    dsp->getParameter(0, &value);
    EXPECT_EQ(value, 5000.0f);
    EXPECT_EQ(dsp->setParameter(5, 1.0f), kErrInvalidParam);
    EXPECT_EQ(dsp->setParameter(1, std::nanf("")), kErrInvalidParam);
    ASSERT_EQ(m.system->createDSPByType(DspType::Chorus, &dsp), kOk);
    dsp->getParameter(4, &value);
    EXPECT_EQ(value, Effect_Info(DspType::Chorus)->defaults[4]);
}
