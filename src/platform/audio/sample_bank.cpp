/*
 * Checks the header of an in-memory sample bank and works out how many bytes a sample count takes.
 * SampleBank_Parse copies the header out and tests its fields before weighing its counts against
 * the buffer; no sample is decoded here.
 */
#include "platform/audio/sample_bank.h"

#include <cstring>

#include "platform/audio/adpcm.h"

namespace qel::audio {

uint32_t SampleBank_DataBytes(uint32_t encoding, uint32_t samples) {
    // A started unit counts whole: 65 samples give (65 + 63) / 64 = 2 units, 72 bytes.
    if (encoding == kSampleEncodingAdpcm)
        return static_cast<uint32_t>((static_cast<uint64_t>(samples) + kAdpcmUnitSamples - 1) / kAdpcmUnitSamples *
                                     kAdpcmUnitBytes);
    return static_cast<uint32_t>(static_cast<uint64_t>(samples) * 2u);
}

bool SampleBank_Parse(const void* bytes, size_t size, SampleBankHeader* out, std::string* why) {
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    // Must stay the first test: it keeps the copy below inside the buffer and the later size -
    // kSampleBankHeaderSize from wrapping.
    if (bytes == nullptr || size < kSampleBankHeaderSize) return fail("sample bank shorter than its header");
    SampleBankHeader h;
    std::memcpy(&h, bytes, sizeof h);
    if (std::memcmp(h.magic, kSampleBankMagic, 4) != 0) return fail("not a sample bank");
    if (h.version != kSampleBankVersion) return fail("unknown sample bank version");
    if (h.channels != 1) return fail("sample bank with other than one channel");
    if (h.encoding != kSampleEncodingPcm16 && h.encoding != kSampleEncodingAdpcm)
        return fail("unknown sample encoding");
    // Both counts in 64 bits: a huge count must not wrap into a small size.
    const uint64_t need = h.encoding == kSampleEncodingAdpcm
                              ? (static_cast<uint64_t>(h.sampleCount) + kAdpcmUnitSamples - 1) / kAdpcmUnitSamples *
                                    kAdpcmUnitBytes
                              : static_cast<uint64_t>(h.sampleCount) * 2u;
    // Spare data bytes are accepted; only too few fail.
    if (need > h.dataBytes) return fail("sample count exceeds the data bytes");
    if (static_cast<uint64_t>(h.dataBytes) > size - kSampleBankHeaderSize)
        return fail("sample data past the end of the bank");
    if (out) *out = h;
    return true;
}

}  // namespace qel::audio
