#include "data/save/save_buffer.h"

namespace {
// [buffer][player]
alignas(8) uint8_t s_records[2][2][kProfileRecordSize];
}  // namespace

uint8_t* SAVE_GetFixedRecord(int32_t* outSize, int32_t which, int32_t buffer) {
    const bool valid = (which == 0 || which == 1) && (buffer == 0 || buffer == 1);
    if (outSize) *outSize = valid ? static_cast<int32_t>(kProfileRecordSize) : 0;
    return valid ? s_records[buffer][which] : nullptr;
}

bool IsProfileVersionCurrent(const uint8_t* record) {
    return ProfileLoadU16(record, profile::kVersion) == kProfileVersionCurrent;
}

void RaiseToAtLeast(uint8_t* record, uint64_t value) {
    if (value >= ProfileLoadU64(record, profile::kTimeStamp)) ProfileStoreU64(record, profile::kTimeStamp, value);
}
