// Sub-allocates offsets in [0, limit) that are backed by fixed-size blocks
// (one graphics buffer each): first fit over a free list, alignment relative
// to the block an offset lands in, growth by whole blocks, merging of freed
// neighbours. No free range ever crosses a block boundary, so no allocation
// spans two buffers. Not thread-safe: its owner locks.
#pragma once
#include <cstdint>

namespace qel {

class RangeAllocator {
public:
    struct Node;
    struct Allocation {
        uint32_t offset = 0;  // aligned start
        Node* node = nullptr; // null: failed
    };

    static constexpr uint32_t kDefaultLimit = 0x7FFFFFFF;
    static constexpr uint32_t kMinimumSplit = 64;

    RangeAllocator(uint32_t blockSize, uint32_t limit = kDefaultLimit);
    ~RangeAllocator();
    RangeAllocator(const RangeAllocator&) = delete;
    RangeAllocator& operator=(const RangeAllocator&) = delete;

    // `alignment` 0 counts as 1. Fails (null node) when the request is larger
    // than a block or the committed size would pass the limit.
    Allocation Alloc(uint32_t size, uint32_t alignment);
    // Null is ignored.
    void Free(Node* node);

    uint32_t Committed() const { return m_committed; }
    uint32_t BlockSize() const { return m_blockSize; }
    // Free ranges as (start, size), in address order, for tests.
    template <class F>
    void ForEachFree(F f) const;
    uint32_t FreeNodeCount() const;

    struct Node {
        uint32_t start;
        uint32_t padding = 0;  // an allocated node's alignment padding below the minimum split
        Node* prev = nullptr;
        Node* next = nullptr;
        Node* prevFree = nullptr;
        Node* nextFree = nullptr;
        bool free = false;
    };
    uint32_t SizeOf(const Node* node) const { return (node->next ? node->next->start : m_committed) - node->start; }

private:
    uint32_t Padding(const Node* node, uint32_t alignment) const;
    bool Take(Node* node, uint32_t size, uint32_t alignment, Allocation* out);
    bool Grow(uint32_t size, uint32_t alignment);
    Node* InsertAfter(Node* node, uint32_t start);
    void Unlink(Node* node);
    void PushFree(Node* node);
    void UnlinkFree(Node* node);
    void SplitAtBlocks(Node* node);

    uint32_t m_blockSize;
    uint32_t m_limit;
    uint32_t m_committed = 0;
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    Node* m_freeHead = nullptr;
};

template <class F>
void RangeAllocator::ForEachFree(F f) const {
    for (const Node* n = m_head; n; n = n->next)
        if (n->free) f(n->start, SizeOf(n));
}

}  // namespace qel
