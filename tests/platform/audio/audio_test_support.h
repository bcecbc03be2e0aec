// A mixer on the manual output for tests, and sounds made from sample vectors.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "datagen/sample_bank_writer.h"
#include "platform/audio/audio_system.h"

namespace audiotest {

// Owns a system that mixes only when Render is called, so a test moves time by an exact number of
// frames. Output, format, block size and software channels are all set before init. Copying is
// deleted because two owners would release the same system.
struct ManualMixer {
    qel::audio::System* system = nullptr;
    explicit ManualMixer(int32_t rate = 48000, uint32_t block = 256, int32_t software = 64) {
        using namespace qel::audio;
        Memory_Initialize(nullptr, 0);
        EXPECT_EQ(System_Create(&system), kOk);
        system->setOutput(OutputType::Manual);
        system->setSoftwareFormat(rate, SampleFormat::PcmFloat, 2, Resampler::Linear);
        system->setDSPBufferSize(block, 4);
        system->setSoftwareChannels(software);
        EXPECT_EQ(system->init(512, 0), kOk);
    }
    ~ManualMixer() { system->release(); }
    ManualMixer(const ManualMixer&) = delete;
    ManualMixer& operator=(const ManualMixer&) = delete;

    // Returns the bank's first sound, or null if creation fails. The bank bytes die on return, so
    // they are opened with kModeOpenMemory and not with kModeOpenMemoryPoint, which plays from the
    // caller's own memory.
    qel::audio::Sound* Make(const std::vector<int16_t>& samples, uint32_t rate, uint32_t mode = 0,
                            uint32_t encoding = 0) {
        using namespace qel::audio;
        const std::vector<uint8_t> bank = datagen::BuildSampleBank(samples, rate, encoding);
        CreateSoundInfo info;
        info.length = static_cast<uint32_t>(bank.size());
        info.suggestedSoundType = kSoundTypeSampleBank;
        Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(bank.data(), kModeOpenMemory | kModeSoftware | mode, &info, &sound), kOk);
        Sound* sub = nullptr;
        if (sound) sound->getSubSound(0, &sub);
        return sub;
    }

    // Renders `frames` stereo frames.
    std::vector<float> Render(uint32_t frames) {
        // Two floats a frame, interleaved: left at 2f, right at 2f + 1.
        std::vector<float> out(frames * 2u);
        EXPECT_EQ(system->render(out.data(), frames), qel::audio::kOk);
        return out;
    }
};

inline std::vector<int16_t> Constant(int16_t value, size_t n) { return std::vector<int16_t>(n, value); }
inline std::vector<int16_t> Ramp(size_t n) {
    std::vector<int16_t> v(n);
    // Steps of 16 fit a 16-bit sample up to index 2047, which gives 32752; a longer ramp would
    // wrap.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(i * 16);
    return v;
}

}  // namespace audiotest
