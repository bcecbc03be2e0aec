/*
 * Hands out pointers into one fixed array, with the index range-checked.
 */
#include "sound/sound_records.h"

namespace {
constinit SoundRecord s_records[kSoundRecordCount];
}  // namespace

SoundRecord* SOUND_GetRecord(int32_t index) {
    return index >= 0 && index < kSoundRecordCount ? &s_records[index] : nullptr;
}
