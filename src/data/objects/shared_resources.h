// The global shared-resource table: resources several objects use, found by id.
// Objects refer to rows by index once loaded. Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t kSharedResourceRows = 3000;

struct SharedResourceRow {
    uint16_t useCount = 0;   // 0: the row is free
    uint16_t id = 0;
    void* data = nullptr;
};

SharedResourceRow* SharedResource_GetRow(int32_t row);
// The first row in use with `id`, or -1.
int32_t SharedResource_FindRow(uint16_t id);
// Clears every row and both counters (game-data start-up).
void SharedResource_Reset();
// Rows in use and the highest row used + 1.
int32_t SharedResource_UsedCount();
int32_t SharedResource_HighWater();
