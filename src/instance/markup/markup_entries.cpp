/*
 * Serves entries of one static table, so their addresses stay valid throughout.
 */
#include "instance/markup/markup_entries.h"

namespace {
constinit MarkupEntry s_entries[kMarkupEntryCount];
}  // namespace

MarkupEntry* MARKUP_GetEntry(int32_t index) {
    return index >= 0 && index < kMarkupEntryCount ? &s_entries[index] : nullptr;
}
