// A pool of equal blocks handed out by 16-bit index: a stack of free indices
// (initialised 0, 1, 2, ...) over one buffer of count x size bytes, both from
// the default allocator. Pooled records link to each other by index, so the
// gameplay start-up takes block 0 at once and 0 serves as the null link.
// No lock: one thread at a time.
#pragma once
#include <cstdint>

namespace qel {

struct FixedBlockPool {
    uint16_t blockSize = 0;
    uint16_t taken = 0;        // blocks handed out
    uint16_t count = 0;
    uint16_t* indices = nullptr;   // free indices from `taken` on
    uint8_t* buffer = nullptr;

    // Allocates the stack and buffer; false (pool left empty) when either
    // allocation fails or count is 0.
    bool Init(uint16_t blockCount, uint16_t size);
    // Frees both; the pool becomes empty.
    void Release();
    // The next free index, or -1 when every block is taken.
    int32_t Take();
    // Gives a taken index back; an index out of range or with nothing taken is ignored.
    void Give(uint16_t index);
    uint8_t* Block(uint16_t index) const { return index < count && buffer != nullptr ? buffer + index * blockSize : nullptr; }
};

// The two pools the animation graph and the player code draw from.
FixedBlockPool& GetFixedBlockPool400();   // 256 blocks of 400 bytes
FixedBlockPool& GetFixedBlockPool112();   // 2,048 blocks of 112 bytes, block 0 reserved

}  // namespace qel
