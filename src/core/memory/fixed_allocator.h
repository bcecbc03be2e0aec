// Blocks of one size from chunks taken whole from a parent allocator (the
// default allocator unless given), free blocks threaded through themselves.
// No lock: one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/allocator.h"

namespace qel {

class FixedAllocator : public Allocator {
public:
    // Block size at least 8, rounded up to the alignment (0: the parent's). A
    // power-of-two block size below the alignment becomes the alignment. A
    // non-zero initial count adds the first chunk now; growth 0 never grows.
    FixedAllocator(uint32_t blockSize, uint32_t initialCount, uint32_t growthCount, uint32_t alignment,
                   Allocator* parent = nullptr);
    // Frees every chunk to the parent.
    ~FixedAllocator() override;

    int32_t GetKind() const override { return kAllocatorKindFixed; }
    uint32_t GetAlignment() const override { return m_alignment; }
    size_t GetLargestFree() const override { return m_blockSize; }
    size_t GetTotalSize() const override;
    void GetOverhead(AllocatorStats* stats) const override;
    bool Contains(const void* address) const override;
    // Aligned, inside a chunk, on a block boundary and not on the free list.
    bool IsAllocatedBlock(const void* address) const override;
    size_t GetBlockSize(const void*) const override { return m_blockSize; }
    // Null for requests above the block size, and when empty without growth.
    void* Alloc(size_t size, MemTag tag) override;
    void Free(void* block) override;
    // True only when no chunk exists.
    bool IsEmpty() const override { return m_chunks == nullptr; }
    uintptr_t NextBlock(uintptr_t) const override { return 0; }
    void* BlockPointer(uintptr_t handle) const override;

    size_t GetFreeBytes() const { return size_t(m_freeCount) * m_blockSize; }
    // Adds a chunk of count blocks; nothing changes when the parent has no memory.
    void AddChunk(uint32_t count);

    uint32_t GetBlockSizeValue() const { return m_blockSize; }
    uint32_t GetChunkHeaderSize() const { return m_chunkHeaderSize; }
    uint32_t GetFreeCount() const { return m_freeCount; }
    uint32_t GetGrowthCount() const { return m_growthCount; }
    // First block and block bytes of the newest chunk (range checks of callers).
    const void* GetNewestChunkFirstBlock() const;
    size_t GetNewestChunkBytes() const;

private:
    struct ChunkHeader {
        ChunkHeader* next;
        size_t bytes;  // block count x block size
        uint8_t* firstBlock;
        uint32_t count;
    };

    Allocator* m_parent;
    uint32_t m_chunkHeaderSize;
    uint32_t m_alignment;
    uint32_t m_blockSize;
    uint32_t m_growthCount;
    ChunkHeader* m_chunks = nullptr;
    void* m_freeList = nullptr;
    uint32_t m_freeCount = 0;
};

// Header room in front of the first block of a chunk obtained from a parent of
// the given alignment, so a block of the larger alignment always fits behind it.
uint32_t ChunkHeaderSizeFor(uint32_t headerBytes, uint32_t alignment, uint32_t parentAlignment);

}  // namespace qel
