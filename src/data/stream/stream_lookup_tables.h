// The lookup tables the stream system's start-up builds: two bounded record
// lists and a bit set, kept in one holder record, with a one-byte marker block
// beside them. Null until built; the shutdown deletes them.
#pragma once
#include <cstdint>

#include "core/containers/array_helpers.h"

// The tables hold 12-byte records.
struct StreamLookupRecord {
    uint32_t words[3];
};
static_assert(sizeof(StreamLookupRecord) == 12);

struct StreamLookupTables {
    qel::BoundedRecordList<StreamLookupRecord>* first = nullptr;
    qel::BoundedRecordList<StreamLookupRecord>* second = nullptr;
    qel::BoundedBitSet<StreamLookupRecord>* bits = nullptr;
};

// Builds the holder with its three tables and the marker (once; a second call
// returns the tables already built).
StreamLookupTables* STREAM_CreateLookupTables(int32_t firstCapacity, int32_t secondCapacity, int32_t bitCapacity,
                                              uint32_t bitCount);
StreamLookupTables* STREAM_GetLookupTables();
void* STREAM_GetLookupTablesMarker();
// Deletes the three tables, then the holder and the marker, leaving all null.
void DestroyLookupTables();
