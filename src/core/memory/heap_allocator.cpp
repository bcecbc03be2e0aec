/*
 * Puts an allocator interface over a boundary-tagged heap and keeps running totals of live blocks
 * and bytes in use. The shared constructor copies the tracking offsets first, then each subclass
 * builds its own heap and points m_heap at it, which the shared methods depend on. Bytes are
 * charged by chunk size as read from the chunk header, so freeing or resizing needs no separate
 * record of what was charged. The locking variant runs the same methods under a recursive mutex.
 */
#include "core/memory/heap_allocator.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "core/fatal/fatal_error.h"
#include "core/memory/game_heap.h"

namespace qel {

namespace {
// Used by both functions that build this message; each must pass the same six arguments in this
// order.
constexpr const char* kOutOfMemoryFormat =
    "ERROR: Out of memory requesting %zu bytes (%.1f kB %.1f MB) (%zu total free (%.1f kB %.1f MB))\n";
}

// Output is cut to textSize. A request of 1536 bytes prints as 1.5 kB and 1.5 kB / 1024, rounded
// to 0.0 MB.
void FormatOutOfMemory(char* text, size_t textSize, size_t requested, size_t totalFree) {
    std::snprintf(text, textSize, kOutOfMemoryFormat, requested, double(requested) / 1024.0,
                  double(requested) / 1048576.0, totalFree, double(totalFree) / 1024.0,
                  double(totalFree) / 1048576.0);
}

GameHeapAllocator::GameHeapAllocator(const char* name) : Allocator(name) {
    m_trackingBase = m_globals->m_trackingBase;
    m_trackingEnd = m_trackingBase + m_globals->m_trackingHeaderSize;
}

// Counts only room the heap has not committed yet; free chunks inside the committed part are left
// out.
size_t GameHeapAllocator::GetLargestFree() const {
    const size_t capacity = m_heap->GetCapacity();
    const size_t committed = m_heap->GetCommittedBytes();
    return capacity > committed ? capacity - committed : 0;
}

void GameHeapAllocator::GetOverhead(AllocatorStats* stats) const {
    stats->words[0] = 4;
    stats->words[1] = static_cast<uint32_t>(m_trackingEnd);
    stats->words[2] = 0;
    stats->words[3] = 0;
}

// A range test only: free chunks below the top chunk also pass, and the top chunk itself does not.
bool GameHeapAllocator::Contains(const void* address) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const uintptr_t base = m_heap->GetBreakBase();
    return base != Heap::kNoBreak && a >= base && a < reinterpret_cast<uintptr_t>(m_heap->GetTopChunk());
}

// Takes a pointer as BlockPointer returns it, so the tracking base comes off before the heap walk.
bool GameHeapAllocator::IsAllocatedBlock(const void* address) const {
    return m_heap->IsAllocatedBlock(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(address) - m_trackingBase));
}

size_t GameHeapAllocator::GetBlockSize(const void* block) const {
    if (!block || !Heap::IsBlockInUse(block)) return 0;
    const size_t usable = Heap::UsableSize(block);
    // A chunk of 48 has 44 usable bytes; with a tracking end of 16 the result is 28. The
    // comparison keeps the unsigned subtraction from wrapping.
    return usable > m_trackingEnd ? usable - m_trackingEnd : 0;
}

size_t GameHeapAllocator::ChunkBytes(const void* block) {
    return Heap::IsBlockInUse(block) ? Heap::UsableSize(block) + 4 : 4;
}

void* GameHeapAllocator::TryAlloc(size_t size, MemTag) {
    void* block = m_heap->Allocate(size);
    if (block) {
        ++m_liveBlocks;
        m_bytesInUse += ChunkBytes(block);
    }
    return block;
}

// Returns null for every allocator but the global game heap's, whose failure is fatal.
void* GameHeapAllocator::ReportOutOfMemory(size_t size) const {
    const Allocator* gameHeap = AllocGlobals::Get()->m_gameHeapAllocator;
    if (static_cast<const Allocator*>(this) != gameHeap) return nullptr;
    const size_t capacity = GetCapacity();
    const size_t inUse = GetBytesInUse();
    // Includes holes between live blocks, so a request smaller than this total can still fail.
    const size_t totalFree = capacity > inUse ? capacity - inUse : 0;
    FatalError(kOutOfMemoryFormat, size, double(size) / 1024.0, double(size) / 1048576.0, totalFree,
               double(totalFree) / 1024.0, double(totalFree) / 1048576.0);
}

void* GameHeapAllocator::Alloc(size_t size, MemTag tag) {
    void* block = TryAlloc(size, tag);
    return block ? block : ReportOutOfMemory(size);
}

void* GameHeapAllocator::AllocAligned(size_t alignment, size_t size, MemTag) {
    void* block = m_heap->AllocateAligned(alignment, size);
    if (!block) return ReportOutOfMemory(size);
    // This path bypasses TryAlloc, so it does its own counting.
    ++m_liveBlocks;
    m_bytesInUse += ChunkBytes(block);
    return block;
}

void GameHeapAllocator::Free(void* block) {
    if (!block) return;
    --m_liveBlocks;
    // The size must be read before Release, which may merge the chunk and rewrite its header.
    m_bytesInUse -= ChunkBytes(block);
    m_heap->Release(block);
}

void* GameHeapAllocator::Realloc(void* block, size_t size) {
    if (!block) {
        // A reallocation of nothing is an allocation: count it as one.
        return TryAlloc(size, kMemTagMisc);
    }
    // Read first, because Reallocate may resize or give up the old chunk.
    const size_t oldBytes = ChunkBytes(block);
    void* moved = m_heap->Reallocate(block, size);
    if (!moved) return nullptr;  // the old block and its statistics stay as they were
    // With 1000 bytes in use, growing a chunk from 48 to 96 gives 1048; the live count is
    // unchanged.
    m_bytesInUse = m_bytesInUse - oldBytes + ChunkBytes(moved);
    return moved;
}

void* GameHeapAllocator::GetHeapEnd() const {
    return static_cast<uint8_t*>(m_heap->GetFirstBlock()) + m_heap->GetCommittedBytes();
}

// Handle 0 starts the walk just after the heap's own first block, and 0 comes back at the top.
uintptr_t GameHeapAllocator::NextBlock(uintptr_t handle) const {
    return reinterpret_cast<uintptr_t>(m_heap->NextAllocatedBlock(reinterpret_cast<const void*>(handle)));
}

void* GameHeapAllocator::BlockPointer(uintptr_t handle) const {
    return handle ? reinterpret_cast<void*>(handle + m_trackingBase) : nullptr;
}

OSHeapAllocator::OSHeapAllocator(uint32_t alignmentRequest, size_t reservation)
    : GameHeapAllocator("Heap"), m_osHeap(m_trackingBase, alignmentRequest, reservation) {
    // The heap is a member of the subclass, so it exists only after the shared constructor has
    // finished.
    m_heap = &m_osHeap;
}

MemHeapAllocator::MemHeapAllocator(void* blockBase, size_t blockSize, uint32_t alignment)
    : GameHeapAllocator("Heap"), m_blockHeap(blockBase, blockSize, m_trackingBase, alignment) {
    m_heap = &m_blockHeap;
}

ThreadSafeMemHeapAllocator::ThreadSafeMemHeapAllocator(void* blockBase, size_t blockSize, uint32_t alignment,
                                                       const char* name)
    : GameHeapAllocator(name), m_blockHeap(blockBase, blockSize, 0, alignment) {
    // The shared constructor took the global offsets; zeroing them makes handles equal block
    // pointers and matches the 0 given to the heap.
    m_noTracking = true;
    m_trackingBase = 0;
    m_trackingEnd = 0;
    m_heap = &m_blockHeap;
}

void* ThreadSafeMemHeapAllocator::Alloc(size_t size, MemTag tag) {
    // The mutex is recursive so that the same thread can lock again if the shared Alloc dispatches
    // to the locked TryAlloc.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return GameHeapAllocator::Alloc(size, tag);
}

void ThreadSafeMemHeapAllocator::Free(void* block) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    GameHeapAllocator::Free(block);
}

bool ThreadSafeMemHeapAllocator::IsEmpty() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // A write inside a query, so it too must happen under the lock.
    m_ownerThread = static_cast<uint32_t>(syscall(SYS_gettid));
    return GameHeapAllocator::IsEmpty();
}

void* ThreadSafeMemHeapAllocator::TryAlloc(size_t size, MemTag tag) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return GameHeapAllocator::TryAlloc(size, tag);
}

void* ThreadSafeMemHeapAllocator::AllocAligned(size_t alignment, size_t size, MemTag tag) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return GameHeapAllocator::AllocAligned(alignment, size, tag);
}

void* ThreadSafeMemHeapAllocator::Realloc(void* block, size_t size) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return GameHeapAllocator::Realloc(block, size);
}

}  // namespace qel
