/*
 * Builds the 44-byte header in memory, writes it, then streams the samples one at a time.
 * Multi-byte numbers go through the two byte-wise helpers, so the file is little-endian whatever
 * the host's byte order.
 */
#include "platform/audio/wav_file.h"

#include <cstdio>
#include <cstring>

namespace qel::audio {
namespace {
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

bool WriteWav16(const char* path, const std::vector<int16_t>& samples, int32_t channels, int32_t rate) {
    if (path == nullptr || channels <= 0 || rate <= 0) return false;
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    // Counts what follows this field: the other 36 header bytes plus the data, so 100 samples give
    // 200 data bytes and 236 here.
    Put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, static_cast<uint16_t>(channels));
    Put32(h + 24, static_cast<uint32_t>(rate));
    Put32(h + 28, static_cast<uint32_t>(rate * channels * 2));
    Put16(h + 32, static_cast<uint16_t>(channels * 2));
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
    bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
    for (int16_t s : samples) {
        uint8_t b[2];
        Put16(b, static_cast<uint16_t>(s));
        ok = ok && std::fwrite(b, 1, 2, f) == 2;
    }
    // The file is closed first, even after a failed write; buffered bytes may fail only at this
    // point.
    return std::fclose(f) == 0 && ok;
}

}  // namespace qel::audio
