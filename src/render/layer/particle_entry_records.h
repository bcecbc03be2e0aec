// The particle system's 64 entry records: eight four-float entries and five
// words each, all zero before main (constant-initialised). Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct ParticleSystemEntryRecord {
    qel::Vector4 entries[8];
    uint32_t words[5] = {};
};

constexpr int32_t kParticleSystemEntryRecordCount = 64;
// The record of an index; null outside 0..63.
ParticleSystemEntryRecord* FX_GetEntryRecord(int32_t index);
