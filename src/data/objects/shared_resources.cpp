/*
 * Keeps the rows in one fixed array, reached by a range-checked index or by a linear scan over
 * ids.
 */
#include "data/objects/shared_resources.h"

namespace {
SharedResourceRow s_rows[kSharedResourceRows];
int32_t s_used = 0;
int32_t s_highWater = 0;
}  // namespace

SharedResourceRow* SharedResource_GetRow(int32_t row) {
    return (row >= 0 && row < kSharedResourceRows) ? &s_rows[row] : nullptr;
}

// Rows with no users are skipped, so looking for id 0 never matches a cleared row.
int32_t SharedResource_FindRow(uint16_t id) {
    for (int32_t i = 0; i < kSharedResourceRows; ++i)
        if (s_rows[i].useCount != 0 && s_rows[i].id == id) return i;
    return -1;
}

void SharedResource_Reset() {
    for (SharedResourceRow& r : s_rows) r = SharedResourceRow{};
    s_used = 0;
    s_highWater = 0;
}

int32_t SharedResource_UsedCount() { return s_used; }
int32_t SharedResource_HighWater() { return s_highWater; }
