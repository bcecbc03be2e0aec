// The keyed record list: records of one size in a fixed buffer owned by the
// caller, two pools of free record indices and the list's head record. The
// level-change and death-reset paths empty it in one step. Main thread only.
#pragma once
#include <cstdint>

struct KeyedRecordPool {
    int32_t* freeIndices;  // capacity entries
    int32_t count;         // free entries at the front
    int32_t capacity;
};

struct KeyedRecordList {
    uint8_t* records = nullptr;  // recordCount records of recordSize bytes
    uint32_t recordSize = 0;     // at least the 4-byte header
    int32_t recordCount = 0;
    KeyedRecordPool pools[2] = {};
    uint8_t* head = nullptr;
};

// The game's one list.
KeyedRecordList& GetKeyedRecordList();

// Every index of both pools free again (index i at position i), the first free
// record of the first pool taken as the head and its header (a 16-bit word and
// two bytes) cleared. Indices past the record buffer are never handed out: a
// pool larger than the buffer counts only the records that exist.
void KeyedRecordList_Reset(KeyedRecordList& list);
inline void KeyedRecordList_Reset() { KeyedRecordList_Reset(GetKeyedRecordList()); }
