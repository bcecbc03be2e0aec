// Process-wide tables of the UI: the reader position over its buffer, the
// texts a network listing screen fills, the screens' array records, their two
// 21-entry tables and two small records. All hold their start state before
// main. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"

struct UiReaderPosition {
    const uint8_t* buffer = nullptr;  // start of the buffer
    const uint8_t* cursor = nullptr;
    int32_t index = 0;
    uint8_t flag = 0;
};
UiReaderPosition& UI_GetReaderPosition();
// Cursor back to the start of the buffer, index and flag 0.
void UI_ResetReaderPosition();

// Heap texts (from the default allocator) owned by the array; freed with it at
// process exit.
qel::DynArray<char*>& UI_GetListingTexts();
// Appends a copy of text (null: nothing).
void UI_AddListingText(const char* text);
// Frees every text and the array's storage.
void UI_ReleaseListingTexts();

// 128 records of the shell and the UI screens, each an array that starts empty
// (memory category 2). Storage an array took is freed at process exit, last
// record first; an array that never grew frees nothing.
struct UiArrayRecord {
    qel::DynArray<uint32_t> entries{qel::kMemTagContainer};
};
struct UiArrayRecords {
    static constexpr int32_t kCount = 128;
    UiArrayRecord records[kCount];
};
UiArrayRecords& UI_GetArrayRecords();

// The screens' two 21-entry tables, each with its trailing fields.
struct UiTableEntry {
    uint32_t word = 0;
    uint16_t half = 0;
    uint8_t byte = 0;
};
struct UiFirstTable {
    static constexpr int32_t kEntryCount = 21;
    UiTableEntry entries[kEntryCount];
    uint32_t word = 0;
    uint8_t byte = 0;
    uint32_t entryCount = kEntryCount;
    uint8_t bytes[2] = {};
    uint32_t tail = 0;
};
struct UiSecondTable {
    UiTableEntry entries[UiFirstTable::kEntryCount];
    uint32_t word = 1;
    uint8_t byte = 0;
};
UiFirstTable& UI_GetFirstTable();
UiSecondTable& UI_GetSecondTable();

// Two small records of the shell and the UI: three bytes, two 16-bit words.
struct UiSmallRecord {
    uint8_t bytes[3] = {};
    uint16_t words[2] = {};
};
UiSmallRecord* UI_GetSmallRecords();  // 2 records
