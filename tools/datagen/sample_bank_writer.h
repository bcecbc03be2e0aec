// Writes sample banks (platform/audio/sample_bank.h): PCM or ADPCM data of one
// channel, and the sine tones the demo and the tests play.
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/res_writer.h"

namespace datagen {

// A bank of the samples in `encoding` (kSampleEncodingPcm16 or kSampleEncodingAdpcm).
std::vector<uint8_t> BuildSampleBank(const std::vector<int16_t>& samples, uint32_t rate, uint32_t encoding = 0);
// A wave section (type 6): the 16-byte wave header (rate, 0 for the mixer's;
// loop start; loop end, 0 for none; priority) and a PCM sample bank at `rate`.
ResSectionSpec BuildWaveSection(uint32_t id, const std::vector<int16_t>& samples, uint32_t headerRate,
                                uint32_t priority, uint32_t loopStart = 0, uint32_t loopEnd = 0, uint32_t bankRate = 0);
// The demo's waves: id 1, a 1 s 440 Hz sine of priority 100, and id 2, a 0.25 s
// 880 Hz sine of priority 10, both at 22,050 Hz.
std::vector<ResSectionSpec> DemoWaveSections();

// `seconds` of a sine of `hz` at `rate`, peak `amplitude` (0..1).
std::vector<int16_t> SineSamples(float hz, float seconds, uint32_t rate, float amplitude = 0.5f);

}  // namespace datagen
