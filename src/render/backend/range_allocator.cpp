/*
 * Keeps all committed offsets in an address-ordered list of nodes, with the free ones also linked
 * in a second list. A node stores only its start; its size runs to the next node's start or, for
 * the tail, to the committed end, so adding or removing a node resizes its neighbour. Alloc tries
 * Take on the free nodes, then lets Grow extend the end once and tries again. Free merges free
 * neighbours and cuts the result at block boundaries.
 */
#include "render/backend/range_allocator.h"

namespace qel {

RangeAllocator::RangeAllocator(uint32_t blockSize, uint32_t limit) : m_blockSize(blockSize), m_limit(limit) {}

// Free nodes are in the address list too, so walking that list alone deletes each node once,
// allocated ones included.
RangeAllocator::~RangeAllocator() {
    while (m_head) {
        Node* next = m_head->next;
        delete m_head;
        m_head = next;
    }
}

uint32_t RangeAllocator::FreeNodeCount() const {
    uint32_t n = 0;
    for (const Node* f = m_freeHead; f; f = f->nextFree) ++n;
    return n;
}

// With blocks of 1000, a node at 1010 and alignment 16, the offset within the block is 10 and the
// padding 6.
uint32_t RangeAllocator::Padding(const Node* node, uint32_t alignment) const {
    if (alignment <= 1) return 0;
    const uint32_t inBlock = m_blockSize ? node->start % m_blockSize : node->start;
    return (alignment - inBlock % alignment) % alignment;
}

RangeAllocator::Node* RangeAllocator::InsertAfter(Node* node, uint32_t start) {
    Node* n = new Node{start};
    n->prev = node;
    n->next = node->next;
    if (node->next) node->next->prev = n;
    else m_tail = n;
    node->next = n;
    return n;
}

void RangeAllocator::Unlink(Node* node) {
    if (node->prev) node->prev->next = node->next;
    else m_head = node->next;
    if (node->next) node->next->prev = node->prev;
    else m_tail = node->prev;
}

void RangeAllocator::PushFree(Node* node) {
    node->free = true;
    node->prevFree = nullptr;
    node->nextFree = m_freeHead;
    if (m_freeHead) m_freeHead->prevFree = node;
    m_freeHead = node;
}

void RangeAllocator::UnlinkFree(Node* node) {
    if (node->prevFree) node->prevFree->nextFree = node->nextFree;
    else m_freeHead = node->nextFree;
    if (node->nextFree) node->nextFree->prevFree = node->prevFree;
    node->prevFree = node->nextFree = nullptr;
    node->free = false;
}

void RangeAllocator::SplitAtBlocks(Node* node) {
    if (!m_blockSize || !node->free) return;
    for (;;) {
        const uint32_t end = node->start + SizeOf(node);
        const uint32_t boundary = (node->start / m_blockSize + 1) * m_blockSize;
        if (boundary >= end) return;
        // The insertion shortens `node`, which keeps its place on the free list. With blocks of
        // 1000, 500-2500 becomes 500-1000, 1000-2000 and 2000-2500.
        Node* rest = InsertAfter(node, boundary);
        PushFree(rest);
        node = rest;
    }
}

bool RangeAllocator::Take(Node* node, uint32_t size, uint32_t alignment, Allocation* out) {
    const uint32_t d = Padding(node, alignment);
    // The sum is 64-bit so a huge size cannot wrap. Failing before any link changes lets Alloc go
    // on walking the free list.
    if (SizeOf(node) < static_cast<uint64_t>(d) + size) return false;
    UnlinkFree(node);
    if (d >= kMinimumSplit) {
        // The padding becomes a free range of its own in front.
        Node* taken = InsertAfter(node, node->start + d);
        PushFree(node);
        node = taken;
    } else {
        node->padding = d;
    }
    const uint32_t used = node->padding + size;
    // A remainder below 64 stays with the allocation: a node of 200 asked for 150 is handed out
    // whole, but asked for 100 it gives back 100.
    if (SizeOf(node) - used >= kMinimumSplit) PushFree(InsertAfter(node, node->start + used));
    out->offset = node->start + node->padding;
    out->node = node;
    return true;
}

bool RangeAllocator::Grow(uint32_t size, uint32_t alignment) {
    if (m_committed >= m_limit || (m_blockSize && size > m_blockSize)) return false;
    // Room for the request after the current end, aligned within its block.
    Node probe{m_committed};
    uint64_t end = static_cast<uint64_t>(m_committed) + Padding(&probe, alignment) + size;
    if (m_blockSize) {
        // A request that would cross into the next block starts there.
        const uint64_t first = static_cast<uint64_t>(m_committed) + Padding(&probe, alignment);
        if (first / m_blockSize != (end - 1) / m_blockSize) end = (end - 1) / m_blockSize * m_blockSize + size;
        // Blocks are committed whole: with 1000 committed in blocks of 1000, a request for 300
        // moves the end to 2000.
        end = (end + m_blockSize - 1) / m_blockSize * m_blockSize;
    }
    if (end > m_limit) return false;
    const uint32_t oldEnd = m_committed;
    // Must be set before the splits below, which read the tail's size from it.
    m_committed = static_cast<uint32_t>(end);
    if (m_tail && m_tail->free) {
        SplitAtBlocks(m_tail);  // the tail grew with the committed size
        return true;
    }
    Node* added = m_tail ? InsertAfter(m_tail, oldEnd) : (m_head = m_tail = new Node{oldEnd});
    PushFree(added);
    SplitAtBlocks(added);
    return true;
}

RangeAllocator::Allocation RangeAllocator::Alloc(uint32_t size, uint32_t alignment) {
    Allocation out;
    if (alignment == 0) alignment = 1;
    if (size == 0 || (m_blockSize && size > m_blockSize)) return out;
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (Node* n = m_freeHead; n; n = n->nextFree)
            if (Take(n, size, alignment, &out)) return out;
        if (attempt == 0 && !Grow(size, alignment)) break;
    }
    return Allocation{};
}

// Merging with a free neighbour deletes the node, so the caller must drop its pointer after this
// call.
void RangeAllocator::Free(Node* node) {
    if (!node || node->free) return;
    node->padding = 0;
    Node* prev = node->prev && node->prev->free ? node->prev : nullptr;
    Node* next = node->next && node->next->free ? node->next : nullptr;
    Node* survivor;
    if (prev && next) {
        UnlinkFree(next);
        Unlink(next);
        delete next;
        Unlink(node);
        delete node;
        survivor = prev;
    } else if (prev) {
        Unlink(node);
        delete node;
        survivor = prev;
    } else if (next) {
        next->start = node->start;  // the next range absorbs this one
        Unlink(node);
        delete node;
        survivor = next;
    } else {
        PushFree(node);
        survivor = node;
    }
    // Merging can join ranges across a boundary: with blocks of 1000, freeing 1000-1100 between
    // free 600-1000 and 1100-2000 gives 600-2000, cut again at 1000.
    SplitAtBlocks(survivor);
}

}  // namespace qel
