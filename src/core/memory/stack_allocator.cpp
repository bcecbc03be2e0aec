/*
 * Hands out memory by advancing a top pointer inside the newest block of a chain, where each block
 * starts with a header that links to the block before it. A request the newest block cannot hold
 * takes another block from the parent, and older blocks then serve no more requests. Statistics
 * and address lookups walk the chain from the newest block back. Destruction returns owned blocks
 * to the parent, which must therefore outlive this object.
 */
#include "core/memory/stack_allocator.h"

#include "core/memory/fixed_allocator.h"

namespace qel {

namespace {
// Divides instead of masking, so `to` need not be a power of two: 20 rounded up to 16 is 35 / 16 *
// 16 = 32.
inline uintptr_t RoundUp(uintptr_t v, uintptr_t to) { return (v + to - 1) / to * to; }
}  // namespace

StackAllocator::StackAllocator(const char* name, uint32_t firstBlockSize, uint32_t growthSize, Allocator* parent)
    : Allocator(name), m_parent(parent ? parent : GetDefaultAllocator()) {
    m_alignment = m_parent->GetAlignment();
    m_firstBlockSize = firstBlockSize;
    m_growthSize = growthSize;
    m_blockHeaderSize = ChunkHeaderSizeFor(uint32_t(sizeof(BlockHeader)), m_alignment, m_alignment);
}

StackAllocator::~StackAllocator() {
    for (BlockHeader* b = m_current; b;) {
        // The link lives inside the block, so it has to be read before the block is freed.
        BlockHeader* previous = Previous(b);
        if (!(b->previous & 1u)) m_parent->Free(b);
        b = previous;
    }
    m_current = nullptr;
}

void StackAllocator::AddBlock(size_t usableSize) {
    auto* raw = static_cast<uint8_t*>(m_parent->Alloc(usableSize + m_blockHeaderSize, kMemTagMisc));
    // m_current is left as it was, and Alloc's second check of the remaining room then returns
    // null.
    if (!raw) return;
    auto* header = reinterpret_cast<BlockHeader*>(raw);
    header->previous = reinterpret_cast<uintptr_t>(m_current);
    header->remaining = usableSize;
    header->start = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(raw + m_blockHeaderSize) / m_alignment *
                                               m_alignment);
    header->top = header->start;
    m_current = header;
}

void* StackAllocator::Alloc(size_t size, MemTag) {
    if (size == 0) size = 1;
    // Tested before rounding, so that a huge size cannot wrap round to a small one.
    if (size > (size_t(1) << 31)) return nullptr;
    const size_t n = RoundUp(size, m_alignment);
    if (!m_current || m_current->remaining < n) {
        if (m_growthSize == 0) return nullptr;
        // A request above the growth size gets a block to fit: with growth 1024, a rounded size of
        // 4096 takes 4096 usable bytes. Room left in the old block is given up.
        AddBlock(n > m_growthSize ? n : m_growthSize);
        if (!m_current || m_current->remaining < n) return nullptr;
    }
    uint8_t* result = m_current->top;
    m_current->top += n;
    m_current->remaining -= n;
    return result;
}

bool StackAllocator::IsEmpty() const { return !m_current || m_current->top == m_current->start; }

size_t StackAllocator::GetLargestFree() const {
    const size_t parentFree = m_parent->GetLargestFree();
    return parentFree > m_blockHeaderSize ? parentFree - m_blockHeaderSize : 0;
}

size_t StackAllocator::GetTotalSize() const {
    AllocatorStats parentStats;
    m_parent->GetOverhead(&parentStats);
    size_t total = 0;
    for (const BlockHeader* b = m_current; b; b = Previous(b))
        total += m_parent->GetBlockSize(b) + parentStats.words[0] + parentStats.words[1];
    return total;
}

void StackAllocator::GetOverhead(AllocatorStats* stats) const {
    *stats = AllocatorStats{};
    AllocatorStats parentStats;
    m_parent->GetOverhead(&parentStats);
    size_t wasted = 0;
    size_t tracking = 0;
    for (const BlockHeader* b = m_current; b; b = Previous(b)) {
        // Unused room is subtracted along with used bytes, so neither counts as waste.
        const size_t used = size_t(b->top - b->start);
        wasted += m_parent->GetBlockSize(b) + parentStats.words[0] - used - b->remaining;
        tracking += parentStats.words[1];
    }
    stats->words[2] = static_cast<uint32_t>(wasted);
    stats->words[3] = static_cast<uint32_t>(tracking);
}

bool StackAllocator::Contains(const void* address) const {
    const auto* a = static_cast<const uint8_t*>(address);
    // The range ends at top, so headers and room not yet handed out do not match.
    for (const BlockHeader* b = m_current; b; b = Previous(b))
        if (a >= b->start && a < b->top) return true;
    return false;
}

void* StackAllocator::BlockPointer(uintptr_t handle) const {
    return handle ? reinterpret_cast<void*>(handle + m_globals->m_trackingBase + 4) : nullptr;
}

}  // namespace qel
