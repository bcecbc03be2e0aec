// The bytes of one loaded section seen through the Ref32 offsets that point into
// it: checks that a reference with a record count stays inside the section
// before anything reads through it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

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

// The records a section's references name, gathered while a loader checks
// them. Load steps write into some records (fix-ups of their own, positions
// moved with the unit, ids cut, hashes), so a record whose bytes another record
// also covers could be changed after its check and lead the next reader off:
// every record must own its bytes. One record named twice (the same start, size
// and kind, as a list two owners share) is still one record.
class SectionRecords {
public:
    // `bytes` at arena offset `offset`, already known to lie inside the
    // section, as a record of `kind` (the caller's own numbering). Null and
    // empty records own nothing.
    void Add(uint32_t offset, uint64_t bytes, uint32_t kind) {
        if (offset != 0 && bytes != 0) m_records.push_back({offset, bytes, kind});
    }
    // No two different records share a byte.
    bool Disjoint() {
        std::sort(m_records.begin(), m_records.end());
        uint64_t end = 0;
        const Record* last = nullptr;
        for (const Record& r : m_records) {
            if (last != nullptr && r == *last) continue;
            if (last != nullptr && r.offset < end) return false;
            end = std::max(end, r.offset + r.bytes);
            last = &r;
        }
        return true;
    }

private:
    struct Record {
        uint64_t offset;
        uint64_t bytes;
        uint32_t kind;
        bool operator==(const Record&) const = default;
        bool operator<(const Record& o) const {
            if (offset != o.offset) return offset < o.offset;
            if (bytes != o.bytes) return bytes < o.bytes;
            return kind < o.kind;
        }
    };
    std::vector<Record> m_records;
};
