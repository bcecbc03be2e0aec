// Heap allocators: the allocator interface over a Heap, with statistics.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/memory/allocator.h"
#include "core/memory/heap.h"

namespace qel {

class GameHeapAllocator : public Allocator {
public:
    ~GameHeapAllocator() override = default;

    int32_t GetKind() const override { return kAllocatorKindHeap; }
    uint32_t GetAlignment() const override { return m_heap->GetAlignment(); }
    size_t GetLargestFree() const override;
    size_t GetTotalSize() const override { return m_heap->GetCommittedBytes(); }
    void GetOverhead(AllocatorStats* stats) const override;
    bool Contains(const void* address) const override;
    bool IsAllocatedBlock(const void* address) const override;
    size_t GetBlockSize(const void* block) const override;
    // TryAlloc; a null result ends the process when this is the registry's game
    // heap ("ERROR: Out of memory requesting ..."), else it is returned.
    void* Alloc(size_t size, MemTag tag) override;
    void Free(void* block) override;
    bool IsEmpty() const override { return m_liveBlocks == 0; }
    uintptr_t NextBlock(uintptr_t handle) const override;
    void* BlockPointer(uintptr_t handle) const override;

    virtual size_t GetCapacity() const { return m_heap->GetCapacity(); }
    virtual uint32_t GetGranularity() const { return m_heap->GetGranularity(); }
    virtual void* GetHeapEnd() const;
    virtual size_t GetBytesInUse() const { return m_bytesInUse; }
    // Null on failure, without a report.
    virtual void* TryAlloc(size_t size, MemTag tag);
    // Reports a null result as Alloc does.
    virtual void* AllocAligned(size_t alignment, size_t size, MemTag tag);
    // Null on failure without a report; the old block then stays valid.
    virtual void* Realloc(void* block, size_t size);
    virtual Heap* GetHeap() const { return m_heap; }

    int32_t GetLiveBlockCount() const { return m_liveBlocks; }

protected:
    explicit GameHeapAllocator(const char* name);
    // Bytes a block counts in the statistics: chunk size, or 4 when not in use.
    static size_t ChunkBytes(const void* block);
    // Ends the process when this is the registry's game heap; else returns null.
    void* ReportOutOfMemory(size_t size) const;

    uintptr_t m_trackingBase = 0;
    uintptr_t m_trackingEnd = 0;
    int32_t m_liveBlocks = 0;
    size_t m_bytesInUse = 0;
    Heap* m_heap = nullptr;
    bool m_noTracking = false;
    mutable uint32_t m_ownerThread = 0;
};

// The heap allocator over its own address-space reservation.
class OSHeapAllocator : public GameHeapAllocator {
public:
    explicit OSHeapAllocator(uint32_t alignmentRequest, size_t reservation = OSHeap::kDefaultReservation);
    ~OSHeapAllocator() override = default;

    OSHeap& GetOSHeap() { return m_osHeap; }

private:
    OSHeap m_osHeap;
};

// The heap allocator over a block its creator owns (and frees after destroying
// the allocator).
class MemHeapAllocator : public GameHeapAllocator {
public:
    MemHeapAllocator(void* blockBase, size_t blockSize, uint32_t alignment);
    ~MemHeapAllocator() override = default;

private:
    MemBlockHeap m_blockHeap;
};

// A MemHeapAllocator whose allocation, release, reallocation and IsEmpty are
// serialised on a re-entrant lock; its other queries are unlocked.
class ThreadSafeMemHeapAllocator : public GameHeapAllocator {
public:
    ThreadSafeMemHeapAllocator(void* blockBase, size_t blockSize, uint32_t alignment, const char* name);
    ~ThreadSafeMemHeapAllocator() override = default;

    void* Alloc(size_t size, MemTag tag) override;
    void Free(void* block) override;
    bool IsEmpty() const override;
    void* TryAlloc(size_t size, MemTag tag) override;
    void* AllocAligned(size_t alignment, size_t size, MemTag tag) override;
    void* Realloc(void* block, size_t size) override;

    // Thread that last asked IsEmpty.
    uint32_t GetOwnerThread() const { return m_ownerThread; }

private:
    MemBlockHeap m_blockHeap;
    mutable std::recursive_mutex m_lock;
};

// Formats the game heap's out-of-memory report into text (sizes of any width).
void FormatOutOfMemory(char* text, size_t textSize, size_t requested, size_t totalFree);

}  // namespace qel
