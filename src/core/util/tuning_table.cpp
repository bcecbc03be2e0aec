/*
 * Looks values up by a linear search over rows the caller owns, which must stay valid while
 * installed.
 */
#include "core/util/tuning_table.h"

namespace {
const TuningRow* s_rows = nullptr;
int32_t s_count = 0;

const TuningRow* Find(int32_t key) {
    for (int32_t i = 0; i < s_count; ++i) {
        if (s_rows[i].key == key) return &s_rows[i];
    }
    return nullptr;
}
}  // namespace

void SetTuningTable(const TuningRow* rows, int32_t count) {
    // Pointer and count are reset together, so Find never indexes a null table; a negative count
    // empties it too.
    s_rows = (rows != nullptr && count > 0) ? rows : nullptr;
    s_count = s_rows != nullptr ? count : 0;
}

float TuningTableFindValue(int32_t key) {
    const TuningRow* row = Find(key);
    return row != nullptr ? row->first : 0.0f;
}

float TuningTableFindSecondValue(int32_t key) {
    const TuningRow* row = Find(key);
    return row != nullptr ? row->second : 0.0f;
}
