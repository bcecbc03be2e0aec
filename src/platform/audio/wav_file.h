// Writes 16-bit PCM as a RIFF WAVE file.
#pragma once
#include <cstdint>
#include <vector>

namespace qel::audio {

// `samples` interleaved, `channels` a frame. False when the file cannot be written.
bool WriteWav16(const char* path, const std::vector<int16_t>& samples, int32_t channels, int32_t rate);

}  // namespace qel::audio
