// A bump allocator for one frame's data: reset as a whole, never freed item
// by item. A heap that is not chained fails (null) when its one block is
// full; a chained one moves on to further blocks, made on first need and
// kept for later frames.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qel {

class FrameHeap {
public:
    static constexpr uint32_t kDefaultBlockSize = 10485760;  // used for a block size of 0

    FrameHeap(uint32_t blockSize, bool chained, const char* name);
    // `alignment` is a power of two; null when the heap is full.
    void* Alloc(size_t size, size_t alignment = 16);
    void Reset();
    size_t Used() const { return m_used; }
    uint32_t BlockSize() const { return m_blockSize; }

private:
    uint8_t* BlockBase(size_t index) const;

    uint32_t m_blockSize;
    bool m_chained;
    const char* m_name;
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    size_t m_block = 0;  // index of the block in use
    size_t m_used = 0;   // bytes used in it
};

}  // namespace qel
