/*
 * Hands out equal-sized blocks from chunks taken from a parent allocator. Free blocks form a
 * last-in, first-out list whose links live inside the blocks themselves, so Alloc and Free
 * normally touch only the list head. When the list runs dry, Alloc adds a chunk of m_growthCount
 * blocks, or fails if that is 0. Chunks return to the parent only in the destructor. No lock is
 * taken here, so callers must serialise use of an instance.
 */
#include "core/memory/fixed_allocator.h"

#include <cstring>

#include "core/memory/allocator_channel.h"

namespace qel {

namespace {

inline uintptr_t RoundUp(uintptr_t v, uintptr_t to) { return (v + to - 1) / to * to; }
inline bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Free blocks may be only 4-byte aligned: links are copied, not dereferenced.
inline void* LoadLink(const void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}
inline void StoreLink(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

}  // namespace

uint32_t ChunkHeaderSizeFor(uint32_t headerBytes, uint32_t alignment, uint32_t parentAlignment) {
    // When blocks need more alignment than the parent gives, the extra bytes let AddChunk round
    // the first block down without reaching into the header. Header 32, alignment 64 and parent 16
    // give 80: a chunk at 1056 yields 1136, rounded down to 1088, exactly 32 past the chunk.
    if (alignment > parentAlignment)
        return uint32_t(RoundUp(headerBytes, parentAlignment)) + (alignment - parentAlignment);
    return uint32_t(RoundUp(headerBytes, alignment));
}

FixedAllocator::FixedAllocator(uint32_t blockSize, uint32_t initialCount, uint32_t growthCount, uint32_t alignment,
                               Allocator* parent)
    : Allocator("FixedBlock"), m_parent(parent ? parent : GetDefaultAllocator()) {
    QEL_DPRINTF(AllocatorChannel(), "Creating new FixedAllocator %llx, size %d, initCount %d, growCount %d, alignment %d\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)), int(blockSize), int(initialCount),
                int(growthCount), int(alignment));
    // A free block must have room for the 8-byte link.
    if (blockSize < 8) blockSize = 8;
    const uint32_t parentAlignment = m_parent->GetAlignment();
    if (alignment == 0) alignment = parentAlignment;
    // Lowering the alignment avoids padding: 8-byte blocks asked for at 16 stay 8 bytes, while
    // 12-byte ones keep alignment 16 and grow to 16.
    if (blockSize < alignment && IsPowerOfTwo(blockSize)) alignment = blockSize;
    m_alignment = alignment;
    m_blockSize = uint32_t(RoundUp(blockSize, alignment));
    m_growthCount = growthCount;
    m_chunkHeaderSize = ChunkHeaderSizeFor(uint32_t(sizeof(ChunkHeader)), alignment, parentAlignment);
    if (initialCount != 0) {
        AddChunk(initialCount);
        if (m_chunks) m_chunks->count = 0;
    }
}

FixedAllocator::~FixedAllocator() {
    // Blocks still handed out become invalid with their chunk. The next pointer is read first
    // because the header lies in the memory being freed.
    for (ChunkHeader* c = m_chunks; c;) {
        ChunkHeader* next = c->next;
        m_parent->Free(c);
        c = next;
    }
    m_chunks = nullptr;
    m_freeList = nullptr;
    m_freeCount = 0;
}

void FixedAllocator::AddChunk(uint32_t count) {
    const size_t bytes = size_t(count) * m_blockSize;
    auto* chunk = static_cast<uint8_t*>(m_parent->Alloc(bytes + m_chunkHeaderSize, kMemTagMisc));
    size_t total = bytes;
    for (ChunkHeader* c = m_chunks; c; c = c->next) total += c->bytes;
    QEL_DPRINTF(AllocatorChannel(),
                "Adding new block to FixedAllocator %llx for size %d, count %d, block bytes %zu, total bytes %zu\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)), int(m_blockSize), int(count), bytes,
                total);
    // On failure the chunk and free lists stay as they were; Alloc detects this by testing
    // m_freeList again.
    if (!chunk) return;

    auto* header = reinterpret_cast<ChunkHeader*>(chunk);
    uint8_t* first = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(chunk + m_chunkHeaderSize) /
                                                m_alignment * m_alignment);
    header->next = m_chunks;
    header->bytes = bytes;
    header->firstBlock = first;
    header->count = count;
    m_chunks = header;
    // Pushed last to first, so a fresh chunk hands out ascending addresses.
    for (uint32_t i = count; i-- > 0;) {
        uint8_t* block = first + size_t(i) * m_blockSize;
        StoreLink(block, m_freeList);
        m_freeList = block;
    }
    m_freeCount += count;
}

void* FixedAllocator::Alloc(size_t size, MemTag) {
    if (size > m_blockSize) return nullptr;
    if (!m_freeList) {
        if (m_growthCount == 0) return nullptr;
        AddChunk(m_growthCount);
        if (!m_freeList) return nullptr;
    }
    void* block = m_freeList;
    m_freeList = LoadLink(block);
    --m_freeCount;
    return block;
}

void FixedAllocator::Free(void* block) {
    if (!block) return;
    // The block must come from this allocator and be in use; pushing one twice would corrupt the
    // list. Its first 8 bytes are overwritten by the link.
    StoreLink(block, m_freeList);
    m_freeList = block;
    ++m_freeCount;
}

bool FixedAllocator::Contains(const void* address) const {
    const auto* a = static_cast<const uint8_t*>(address);
    // The range covers free blocks as well as live ones, but not the chunk header.
    for (const ChunkHeader* c = m_chunks; c; c = c->next)
        if (a >= c->firstBlock && a < c->firstBlock + c->bytes) return true;
    return false;
}

bool FixedAllocator::IsAllocatedBlock(const void* address) const {
    const auto* a = static_cast<const uint8_t*>(address);
    if (reinterpret_cast<uintptr_t>(a) % m_alignment != 0) return false;
    const ChunkHeader* owner = nullptr;
    for (const ChunkHeader* c = m_chunks; c && !owner; c = c->next)
        if (a >= c->firstBlock && a < c->firstBlock + c->bytes) owner = c;
    // Only block starts count: with 24-byte blocks, offset 48 passes and 52 does not.
    if (!owner || size_t(a - owner->firstBlock) % m_blockSize != 0) return false;
    // A live block is confirmed only after the whole free list is walked, so the cost grows with
    // the number of free blocks.
    for (const void* f = m_freeList; f; f = LoadLink(f))
        if (f == address) return false;
    return true;
}

size_t FixedAllocator::GetTotalSize() const {
    AllocatorStats parentStats;
    m_parent->GetOverhead(&parentStats);
    size_t total = 0;
    for (const ChunkHeader* c = m_chunks; c; c = c->next)
        total += m_parent->GetBlockSize(c) + parentStats.words[0] + parentStats.words[1];
    return total;
}

void FixedAllocator::GetOverhead(AllocatorStats* stats) const {
    *stats = AllocatorStats{};
    AllocatorStats parentStats;
    m_parent->GetOverhead(&parentStats);
    size_t wasted = 0;
    size_t tracking = 0;
    for (const ChunkHeader* c = m_chunks; c; c = c->next) {
        // Counts the chunk header, alignment slack and the parent's per-block bytes: a usable size
        // of 1120, 16 bytes of overhead and 1024 bytes of blocks give 112.
        wasted += m_parent->GetBlockSize(c) + parentStats.words[0] - c->bytes;
        tracking += parentStats.words[1];
    }
    stats->words[2] = static_cast<uint32_t>(wasted);
    stats->words[3] = static_cast<uint32_t>(tracking);
}

void* FixedAllocator::BlockPointer(uintptr_t handle) const {
    // Handles here sit 4 bytes lower than in the base class version, hence the extra 4.
    return handle ? reinterpret_cast<void*>(handle + m_globals->m_trackingBase + 4) : nullptr;
}

const void* FixedAllocator::GetNewestChunkFirstBlock() const { return m_chunks ? m_chunks->firstBlock : nullptr; }
size_t FixedAllocator::GetNewestChunkBytes() const { return m_chunks ? m_chunks->bytes : 0; }

}  // namespace qel
