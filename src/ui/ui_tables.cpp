#include "ui/ui_tables.h"

#include <cstring>

#include "core/memory/allocator.h"

namespace {

UiReaderPosition s_reader;

// Built before main; its release runs at process exit.
struct ListingTexts {
    qel::DynArray<char*> texts{qel::kMemTagContainer};
    ~ListingTexts() { UI_ReleaseListingTexts(); }
};
ListingTexts s_listing;

UiArrayRecords s_arrayRecords;
UiFirstTable s_firstTable;
UiSecondTable s_secondTable;
UiSmallRecord s_smallRecords[2];

}  // namespace

UiArrayRecords& UI_GetArrayRecords() { return s_arrayRecords; }
UiFirstTable& UI_GetFirstTable() { return s_firstTable; }
UiSecondTable& UI_GetSecondTable() { return s_secondTable; }
UiSmallRecord* UI_GetSmallRecords() { return s_smallRecords; }

UiReaderPosition& UI_GetReaderPosition() { return s_reader; }

void UI_ResetReaderPosition() {
    s_reader.cursor = s_reader.buffer;
    s_reader.index = 0;
    s_reader.flag = 0;
}

qel::DynArray<char*>& UI_GetListingTexts() { return s_listing.texts; }

void UI_AddListingText(const char* text) {
    if (!text) return;
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc));
    std::memcpy(copy, text, size);
    s_listing.texts.Append(copy);
}

void UI_ReleaseListingTexts() {
    qel::DynArray<char*>& texts = s_listing.texts;
    for (char*& text : texts) {
        if (text) qel::GetDefaultAllocator()->Free(text);
        text = nullptr;
    }
    // An empty array in its place returns the storage (an array that never
    // held anything has none to return).
    texts = qel::DynArray<char*>(qel::kMemTagContainer);
}
