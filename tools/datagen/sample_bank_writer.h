// Writes sample banks (platform/audio/sample_bank.h): PCM or ADPCM data of one
// channel, and the sine tones the demo and the tests play.
#pragma once
#include <cstdint>
#include <vector>

namespace datagen {

// A bank of the samples in `encoding` (kSampleEncodingPcm16 or kSampleEncodingAdpcm).
std::vector<uint8_t> BuildSampleBank(const std::vector<int16_t>& samples, uint32_t rate, uint32_t encoding = 0);
// `seconds` of a sine of `hz` at `rate`, peak `amplitude` (0..1).
std::vector<int16_t> SineSamples(float hz, float seconds, uint32_t rate, float amplitude = 0.5f);

}  // namespace datagen
