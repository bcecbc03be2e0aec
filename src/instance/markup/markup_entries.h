// The 8,192 markup entries kept beside the markup manager's item pool (the
// streaming code and the render layer use them too): each a word, a float and
// a word, all zero before main (constant-initialised). Main thread only.
#pragma once
#include <cstdint>

struct MarkupEntry {
    uint32_t first = 0;
    float value = 0.0f;
    uint32_t third = 0;
};

constexpr int32_t kMarkupEntryCount = 8192;
// The entry of an index; null outside 0..8191.
MarkupEntry* MARKUP_GetEntry(int32_t index);
