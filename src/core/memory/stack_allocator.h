// Memory by moving a top pointer through blocks taken from a parent allocator
// (the default allocator unless given). Single allocations are never released;
// blocks go back when the allocator is destroyed. No lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/allocator.h"

namespace qel {

class StackAllocator : public Allocator {
public:
    // growthSize is the usable size of each block taken; 0 never takes one.
    // firstBlockSize is kept for reference only.
    StackAllocator(const char* name, uint32_t firstBlockSize, uint32_t growthSize, Allocator* parent = nullptr);
    // Frees every owned block to the parent.
    ~StackAllocator() override;

    int32_t GetKind() const override { return kAllocatorKindStack; }
    uint32_t GetAlignment() const override { return m_alignment; }
    size_t GetLargestFree() const override;
    size_t GetTotalSize() const override;
    void GetOverhead(AllocatorStats* stats) const override;
    bool Contains(const void* address) const override;
    bool IsAllocatedBlock(const void*) const override { return false; }
    size_t GetBlockSize(const void*) const override { return 0; }
    void* Alloc(size_t size, MemTag tag) override;
    // Does nothing: memory returns only with the allocator.
    void Free(void*) override {}
    bool IsEmpty() const override;
    uintptr_t NextBlock(uintptr_t) const override { return 0; }
    void* BlockPointer(uintptr_t handle) const override;

    uint32_t GetFirstBlockSize() const { return m_firstBlockSize; }
    uint32_t GetGrowthSize() const { return m_growthSize; }
    uint32_t GetBlockHeaderSize() const { return m_blockHeaderSize; }

private:
    struct BlockHeader {
        uintptr_t previous;  // previous block | bit 0: memory not owned
        uint8_t* top;
        size_t remaining;
        uint8_t* start;
    };
    static BlockHeader* Previous(const BlockHeader* b) {
        return reinterpret_cast<BlockHeader*>(b->previous & ~uintptr_t(3));
    }
    void AddBlock(size_t usableSize);

    Allocator* m_parent;
    uint32_t m_alignment;
    uint32_t m_firstBlockSize;
    uint32_t m_growthSize;
    uint32_t m_blockHeaderSize;
    BlockHeader* m_current = nullptr;
};

}  // namespace qel
