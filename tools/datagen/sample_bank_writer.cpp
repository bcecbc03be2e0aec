/*
 * Turns 16-bit mono samples into a sample bank, a header followed by the encoded data, and places
 * such a bank behind a 16-byte wave header to form a section. Data runs one way: tones are
 * synthesised, packed into a bank, then appended to the section's bytes. The functions share no
 * state and hand their results back by value.
 */
#include "datagen/sample_bank_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "datagen/res_writer.h"
#include "platform/audio/adpcm.h"
#include "platform/audio/sample_bank.h"

namespace datagen {

std::vector<uint8_t> BuildSampleBank(const std::vector<int16_t>& samples, uint32_t rate, uint32_t encoding) {
    using namespace qel::audio;
    SampleBankHeader h{};
    std::memcpy(h.magic, kSampleBankMagic, 4);
    h.version = kSampleBankVersion;
    h.encoding = encoding;
    h.channels = 1;
    h.sampleRate = rate;
    h.sampleCount = static_cast<uint32_t>(samples.size());
    // The data size depends on the encoding, and the zero-filled buffer is sized from it once, so
    // both branches below write into bytes that already exist.
    h.dataBytes = SampleBank_DataBytes(encoding, h.sampleCount);
    std::vector<uint8_t> out(kSampleBankHeaderSize + h.dataBytes, 0);
    std::memcpy(out.data(), &h, sizeof h);
    uint8_t* data = out.data() + kSampleBankHeaderSize;
    if (encoding == kSampleEncodingAdpcm) {
        for (size_t at = 0, unit = 0; at < samples.size(); at += kAdpcmUnitSamples, ++unit) {
            // The last unit takes just the samples that are left, while the output position still
            // moves by whole units.
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kAdpcmUnitSamples, samples.size() - at));
            AdpcmEncodeUnit(samples.data() + at, n, data + unit * kAdpcmUnitBytes);
        }
    } else if (!samples.empty()) {
        std::memcpy(data, samples.data(), samples.size() * 2);
    }
    return out;
}

std::vector<int16_t> SineSamples(float hz, float seconds, uint32_t rate, float amplitude) {
    // A fractional length is rounded, not cut: 0.25 s at 22050 Hz is 5512.5, which becomes 5513
    // samples.
    const size_t n = static_cast<size_t>(std::lround(static_cast<double>(seconds) * rate));
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(6.283185307179586 * hz * i / rate)));
    return out;
}

ResSectionSpec BuildWaveSection(uint32_t id, const std::vector<int16_t>& samples, uint32_t headerRate,
                                uint32_t priority, uint32_t loopStart, uint32_t loopEnd, uint32_t bankRate) {
    ResSectionSpec section;
    section.type = 6;
    section.id = id;
    const uint32_t header[4] = {headerRate, loopStart, loopEnd, priority};
    section.data.resize(16);
    std::memcpy(section.data.data(), header, 16);
    // A header rate of 0 still needs a real rate in the bank, so bankRate wins, then headerRate,
    // then 22050.
    const std::vector<uint8_t> bank = BuildSampleBank(samples, bankRate != 0 ? bankRate : (headerRate ? headerRate : 22050));
    section.data.insert(section.data.end(), bank.begin(), bank.end());
    return section;
}

std::vector<ResSectionSpec> DemoWaveSections() {
    return {BuildWaveSection(1, SineSamples(440.0f, 1.0f, 22050), 22050, 100),
            BuildWaveSection(2, SineSamples(880.0f, 0.25f, 22050), 22050, 10)};
}

}  // namespace datagen
