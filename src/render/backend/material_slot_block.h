// A material's input signature for one mesh kind: what the vertex shaders
// read, each entry naming a vertex attribute (its key), a fallback entry, a
// usage code, the modes it is skipped in, and default values for a vertex
// layout that lacks it. Laid out as material records store it (little-endian).
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

struct MaterialSlotEntry {
    uint32_t attributeId;  // a vertex attribute key
    uint32_t fallback;     // entry index, kNoFallback for none
    uint16_t usage;        // usage code (1 position ... 16 texcoord 7)
    uint8_t modeMask;      // the entry is skipped in these modes
    uint8_t unused;
    float defaults[4];

    static constexpr uint32_t kNoFallback = 0xFFFFFFFF;
};
static_assert(sizeof(MaterialSlotEntry) == 28);

// Packed to 4: slot blocks follow each other in a record at multiples of 4
// (28-byte entries), so the 64-bit hash may sit on a 4-byte boundary.
#pragma pack(push, 4)
struct MaterialSlotBlock {
    uint64_t hash;  // Hash64 of the count word onward, bit 0 clear
    uint32_t count;
    uint32_t word;

    const MaterialSlotEntry* Entries() const { return reinterpret_cast<const MaterialSlotEntry*>(this + 1); }
    // Bytes the hash covers: the count and the word, then the entries.
    size_t HashedSize() const { return 8 + sizeof(MaterialSlotEntry) * static_cast<size_t>(count); }
};
#pragma pack(pop)
static_assert(sizeof(MaterialSlotBlock) == 16 && offsetof(MaterialSlotBlock, count) == 8);
static_assert(alignof(MaterialSlotBlock) == 4);

}  // namespace qel
