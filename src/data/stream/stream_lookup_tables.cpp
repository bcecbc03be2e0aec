/*
 * Owns the stream system's lookup tables and their marker block through two file-level pointers,
 * built together by STREAM_CreateLookupTables and given back by DestroyLookupTables.
 */
#include "data/stream/stream_lookup_tables.h"

#include "core/memory/allocator.h"

namespace {

StreamLookupTables* s_tables = nullptr;
void* s_marker = nullptr;

}  // namespace

StreamLookupTables* STREAM_CreateLookupTables(int32_t firstCapacity, int32_t secondCapacity, int32_t bitCapacity,
                                              uint32_t bitCount) {
    // The capacities of a repeated call are ignored; changing them needs DestroyLookupTables
    // first.
    if (s_tables) return s_tables;
    s_tables = new StreamLookupTables;
    s_tables->first = new qel::BoundedRecordList<StreamLookupRecord>(firstCapacity, qel::kMemTagContainer);
    s_tables->second = new qel::BoundedRecordList<StreamLookupRecord>(secondCapacity, qel::kMemTagContainer);
    s_tables->bits = new qel::BoundedBitSet<StreamLookupRecord>(bitCapacity, bitCount, qel::kMemTagContainer);
    s_marker = qel::GetDefaultAllocator()->Alloc(1, qel::kMemTagMisc);
    return s_tables;
}

StreamLookupTables* STREAM_GetLookupTables() { return s_tables; }
void* STREAM_GetLookupTablesMarker() { return s_marker; }

void DestroyLookupTables() {
    if (s_tables) {
        // The holder has no destructor that frees its tables, so each is deleted before it. The
        // marker came from the default allocator and goes back there, not through delete.
        delete s_tables->first;
        delete s_tables->second;
        delete s_tables->bits;
        delete s_tables;
        s_tables = nullptr;
    }
    if (s_marker) qel::GetDefaultAllocator()->Free(s_marker);
    s_marker = nullptr;
}
