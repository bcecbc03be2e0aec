/*
 * Carves 16-byte aligned pieces out of large blocks by moving one offset, m_used, through the
 * block at m_current. AllocSlow takes what the inline Alloc turns down and steps along the chain
 * or adds to it. Reset only rewinds to m_first, so the blocks stay linked and later frames walk
 * them again without a heap call.
 */
#include "render/backend/frame_heap.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/game_heap.h"

namespace qel {

namespace {
constexpr size_t RoundUp16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }
}  // namespace

// Blocks come from the game heap with the heap's own alignment; they go back
// through the default allocator, which is that heap.
void* FrameHeap::NewBlock(uint32_t size) {
    void* block = AllocGlobals::Get()->m_gameHeapAllocator->AllocAligned(kAlignment, size, kMemTagMisc);
    // A null next link marks the end of the chain for AllocSlow, BlockCount and the destructor.
    // Only the header is cleared here.
    if (block) std::memset(block, 0, kChainHeader);
    return block;
}

FrameHeap::FrameHeap(uint32_t blockSize, bool chained, DebugChannel* channel, const char* name)
    : m_blockSize(blockSize == 0 ? kDefaultBlockSize : (blockSize & ~(kAlignment - 1))),
      m_chained(chained),
      m_channel(channel),
      m_name(name) {
    // A chained block needs its header and at least one piece: a size of 20 is cut to 16, then
    // raised to 32.
    if (m_chained && m_blockSize <= kChainHeader) m_blockSize = kChainHeader + kAlignment;
    m_first = static_cast<uint8_t*>(NewBlock(m_blockSize));
    Reset();
}

FrameHeap::~FrameHeap() {
    void* block = m_first;
    while (block) {
        void* next = m_chained ? NextOf(block) : nullptr;
        GetDefaultAllocator()->Free(block);
        block = next;
    }
}

void FrameHeap::Reset() {
    m_current = m_first;
    m_used = m_chained ? kChainHeader : 0;
}

uint32_t FrameHeap::BlockCount() const {
    if (!m_first) return 0;
    if (!m_chained) return 1;
    uint32_t n = 0;
    for (void* b = m_first; b; b = NextOf(b)) ++n;
    return n;
}

void* FrameHeap::Peek(size_t size) {
    auto* out = static_cast<uint8_t*>(Alloc(size));
    // Alloc may have moved to another block, so the offset is taken from the new m_current. The
    // bump is undone, the move is not.
    if (out) m_used = static_cast<size_t>(out - m_current);
    return out;
}

void* FrameHeap::AllocSlow(size_t size) {
    if (!m_current) return nullptr;
    const size_t start = m_chained ? kChainHeader : 0;
    const size_t capacity = m_blockSize - start;
    // Checked before rounding, so a size near the top of the range cannot
    // wrap into a small request.
    if (size > capacity) {
        if (m_channel) QEL_DPRINTF(*m_channel, "%s: frame heap request of %zu bytes is larger than a block\n", m_name, size);
        return nullptr;
    }
    const size_t rounded = RoundUp16(size == 0 ? 1 : size);
    // With chained 1024-byte blocks and 1008 used, a request for 20 rounds to 32 and would end at
    // 1040, so it goes to offset 16 of the next block.
    if (m_used + rounded > m_blockSize) {
        if (!m_chained) return nullptr;
        void* next = NextOf(m_current);
        if (!next) {
            next = NewBlock(m_blockSize);
            if (!next) return nullptr;
            NextOf(m_current) = next;
            static_cast<void**>(next)[1] = m_current;
        }
        m_current = static_cast<uint8_t*>(next);
        m_used = start;
    }
    void* out = m_current + m_used;
    m_used += rounded;
    return out;
}

void* FrameHeap::AllocAligned(size_t size, size_t alignment) {
    if (size > m_blockSize || (alignment & (alignment - 1)) != 0 || alignment > m_blockSize) return nullptr;
    // Alloc returns multiples of 16, so rounding up skips at most alignment - 16 bytes: size 100
    // at alignment 64 asks for 148.
    uint8_t* p = static_cast<uint8_t*>(Alloc(size + alignment - kAlignment));
    if (!p) return nullptr;
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
    return reinterpret_cast<void*>(a);
}

}  // namespace qel
