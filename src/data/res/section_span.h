// The bytes of one loaded section seen through the Ref32 offsets that point into
// it: checks that a reference with a record count stays inside the section
// before anything reads through it.
#pragma once
#include <cstdint>

#include "core/memory/arena.h"

struct SectionSpan {
    uint32_t begin = 0;   // arena offset of the section's first byte
    uint32_t size = 0;

    SectionSpan() = default;
    SectionSpan(const void* base, uint32_t bytes) : begin(qel::ArenaOffsetOf(base)), size(bytes) {}

    // `count` records of `stride` bytes at arena offset `offset`, aligned to
    // `align`, lie inside. A null offset holds only an empty list.
    bool Holds(uint32_t offset, uint64_t count, uint64_t stride, uint32_t align = 1) const {
        if (offset == 0) return count == 0;
        if (offset < begin || (align > 1 && (offset - begin) % align != 0)) return false;
        const uint64_t start = offset - begin;
        return start <= size && count * stride <= size - start;
    }
    // Bytes left from `offset` to the section's end (0 outside it).
    uint32_t Remaining(uint32_t offset) const {
        if (offset < begin || offset - begin > size) return 0;
        return size - (offset - begin);
    }
};
