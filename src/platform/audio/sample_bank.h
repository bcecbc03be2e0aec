// The sample bank: how sampled sound data is held on disk and in memory, read by
// the mixer (System::createSound), written by the demo builder and carried
// inside wave resources after their 16-byte header. This is the one definition.
//
// Layout (little-endian, 28-byte header, then the data):
//   0   char[4] magic "VSBK"
//   4   u32 version (1)
//   8   u32 encoding: 0 PCM 16-bit signed, 1 IMA ADPCM in 36-byte units of 64
//       samples (adpcm.h)
//   12  u32 channels (1)
//   16  u32 sample rate in Hz (0: the caller gives it, e.g. the mixer's rate)
//   20  u32 sample count
//   24  u32 data bytes (PCM: 2 x samples; ADPCM: 36 x ceil(samples / 64))
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qel::audio {

inline constexpr char kSampleBankMagic[4] = {'V', 'S', 'B', 'K'};
inline constexpr uint32_t kSampleBankVersion = 1;
inline constexpr uint32_t kSampleBankHeaderSize = 28;
inline constexpr uint32_t kSampleEncodingPcm16 = 0;
inline constexpr uint32_t kSampleEncodingAdpcm = 1;

struct SampleBankHeader {
    char magic[4];
    uint32_t version;
    uint32_t encoding;
    uint32_t channels;
    uint32_t sampleRate;
    uint32_t sampleCount;
    uint32_t dataBytes;
};
static_assert(sizeof(SampleBankHeader) == kSampleBankHeaderSize);

// Reads and checks a bank of `size` bytes: the magic and version, one channel,
// a known encoding and data bytes that hold the sample count and lie inside
// `size`. False with `why` set otherwise; nothing is read past `size`.
bool SampleBank_Parse(const void* bytes, size_t size, SampleBankHeader* out, std::string* why);

// The data bytes `samples` samples need in an encoding.
uint32_t SampleBank_DataBytes(uint32_t encoding, uint32_t samples);

}  // namespace qel::audio
