/*
 * Refills both free-index pools, then takes the head record from the first, so buffer, sizes and
 * pools must be set beforehand.
 */
#include "core/containers/keyed_record_list.h"

#include <cstring>

namespace {
KeyedRecordList s_list;
constexpr uint32_t kHeaderBytes = 4;
}  // namespace

KeyedRecordList& GetKeyedRecordList() { return s_list; }

void KeyedRecordList_Reset(KeyedRecordList& list) {
    for (KeyedRecordPool& pool : list.pools) {
        if (pool.freeIndices == nullptr || pool.capacity < 0) {
            pool.count = 0;
            continue;
        }
        // With capacity 8 and 5 records, all 8 entries are written but count becomes 5.
        int32_t usable = pool.capacity < list.recordCount ? pool.capacity : list.recordCount;
        if (usable < 0) usable = 0;
        for (int32_t i = 0; i < pool.capacity; ++i) pool.freeIndices[i] = i;
        pool.count = usable;
    }
    // Cleared before the early return, so a list without a usable record ends with a null head.
    list.head = nullptr;
    KeyedRecordPool& first = list.pools[0];
    if (list.records == nullptr || list.recordSize < kHeaderBytes || first.count <= 0) return;
    const int32_t index = first.freeIndices[0];
    std::memmove(first.freeIndices, first.freeIndices + 1, sizeof(int32_t) * static_cast<size_t>(first.count - 1));
    --first.count;
    list.head = list.records + static_cast<size_t>(index) * list.recordSize;
    std::memset(list.head, 0, kHeaderBytes);
}
