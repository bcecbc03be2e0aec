// The save buffer's fixed records. Until the save buffer itself exists this
// holds the two players' profile records, live (working) and committed, each
// starting zeroed. Main thread only.
#pragma once
#include <cstdint>

#include "data/save/profile_record.h"

// The profile record of player `which` (0 or 1) in the working (buffer 0) or
// committed (buffer 1) buffer, and its size in bytes; null (size 0) for any
// other player or buffer.
uint8_t* SAVE_GetFixedRecord(int32_t* outSize, int32_t which, int32_t buffer);

// The first player's live profile record (never null).
inline uint8_t* SAVE_GetFirstLiveProfile() { return SAVE_GetFixedRecord(nullptr, 0, 0); }

// True when the record's version word is kProfileVersionCurrent.
bool IsProfileVersionCurrent(const uint8_t* record);
// Stores the 64-bit time stamp when it is not smaller than the stored one.
void RaiseToAtLeast(uint8_t* record, uint64_t value);
