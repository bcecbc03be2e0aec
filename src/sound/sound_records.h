// The sound layer's 64 records, each starting with the factors 1.0, 0.0, 1.0,
// 1.0 and a zero word before main (constant-initialised). Main thread only.
#pragma once
#include <cstdint>

struct SoundRecord {
    float factors[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    uint32_t word = 0;
};

constexpr int32_t kSoundRecordCount = 64;
// The record of an index; null outside 0..63.
SoundRecord* SOUND_GetRecord(int32_t index);
