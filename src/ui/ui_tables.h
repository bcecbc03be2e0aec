// Process-wide tables of the UI: the reader position over its buffer and the
// texts a network listing screen fills. Main thread only.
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
