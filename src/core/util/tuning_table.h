// The tuning table: rows {key, first value, second value} that gameplay code
// looks values up in by key. Game thread only.
#pragma once
#include <cstdint>

struct TuningRow {
    int32_t key = 0;
    float first = 0.0f;
    float second = 0.0f;
};

// Installs the rows (the table does not copy them); null or 0 rows empties it.
void SetTuningTable(const TuningRow* rows, int32_t count);
// The first or second column of the first row with the key; 0 when absent.
float TuningTableFindValue(int32_t key);
float TuningTableFindSecondValue(int32_t key);
