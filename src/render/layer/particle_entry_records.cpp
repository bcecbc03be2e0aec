/*
 * Hands out pointers into a static table by bounds-checked index.
 */
#include "render/layer/particle_entry_records.h"

namespace {
// constinit makes dynamic initialisation a compile error.
constinit ParticleSystemEntryRecord s_records[kParticleSystemEntryRecordCount];
}  // namespace

ParticleSystemEntryRecord* FX_GetEntryRecord(int32_t index) {
    return index >= 0 && index < kParticleSystemEntryRecordCount ? &s_records[index] : nullptr;
}
