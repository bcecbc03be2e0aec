// The game heap: the default allocator of the whole engine. Requests of up to
// 16 bytes come from a pool of 16-byte blocks, up to 2048 bytes from an 8 MB
// small-block heap, everything else from the OS heap whose reservation is the
// engine arena. A failed request on the registry's instance ends the process.
//
// Unlike the other heap allocators it is safe to use from any thread: one lock
// guards pool 0 and the OS heap, and pool 1 has a lock of its own. The
// registry's instance keeps per-thread caches of recently freed pool blocks in
// front of those locks, and gives threads that allocate at the same time small-
// block heaps of their own (arenas): pool 1 is the first, and more of the same
// size are carved from the OS heap as threads need them (up to one per
// processor, at most kMaxSmallArenas), each with its own lock, so threads
// seldom wait for one another. A block may be freed on any thread: it goes back to the arena it
// came from. Arenas are never given back; an arena whose threads have ended is
// handed to the next thread that needs one. A block sitting in a thread's cache
// still counts as live for its pool's IsAllocatedBlock and statistics until the
// cache gives it back (when it overflows, when its thread ends, or on
// ReleaseThreadCache).
//
// In builds with VEMRA_HEAP_POISON the registry's instance marks what it does
// not hand out for the sanitizer (heap_poison.h): each request gets a red zone
// behind it, GetBlockSize reports the bytes asked for, and Realloc always moves
// the block.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include <pthread.h>

#include "core/memory/fixed_allocator.h"
#include "core/memory/heap_allocator.h"

namespace qel {

struct GameHeapThreadCache;


// The game heap's lock. A critical section is a few hundred instructions on
// its own and a few microseconds when other cores hold the heap's cache lines,
// so a waiter spins with growing pauses for a while before it sleeps on the
// futex: a waiter that sleeps early turns every hand-over into a wake-up, and
// the lock then sits free while the next owner is being scheduled (a convoy).
class HeapLock {
public:
    HeapLock() = default;
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;
    void lock() {
        int expected = kFree;
        if (!m_state.compare_exchange_strong(expected, kLocked, std::memory_order_acquire)) LockContended();
    }
    void unlock() {
        if (m_state.exchange(kFree, std::memory_order_release) == kLockedWithSleepers) WakeOne();
    }

private:
    enum : int { kFree = 0, kLocked = 1, kLockedWithSleepers = 2 };
    void LockContended();
    void WakeOne();
    std::atomic<int> m_state{kFree};
};

// One small-block heap of the game heap and the lock that guards it.
struct SmallBlockArena {
    static constexpr uint32_t kNoFailedChunk = ~0u;
    alignas(64) HeapLock lock;
    MemHeapAllocator* heap = nullptr;
    void* block = nullptr;                // the heap's memory, a block of the OS heap
    uint32_t failedChunk = kNoFailedChunk;  // smallest chunk it could not serve since its last release
    std::atomic<int> threads{0};          // threads that allocate from it
};

class OSHeapWithSmallPoolAllocator final : public OSHeapAllocator {
public:
    // The small-block pool table.
    static constexpr uint32_t kPool0MaxRequest = 16;
    static constexpr uint32_t kPool0BlockCount = 32768;
    static constexpr uint32_t kPool1MaxRequest = 2048;
    static constexpr uint32_t kPool1Pages = 4096;
    static constexpr size_t kPool1Bytes = size_t(kPool1MaxRequest) * kPool1Pages;  // 8 MB

    // threadCache: only for an instance that lives until the process ends (the
    // registry's); private instances serialise everything on the lock.
    explicit OSHeapWithSmallPoolAllocator(uint32_t alignmentRequest,
                                          size_t reservation = OSHeap::kDefaultReservation,
                                          bool threadCache = false);
    ~OSHeapWithSmallPoolAllocator() override;

    size_t GetLargestFree() const override;
    size_t GetTotalSize() const override;
    bool Contains(const void* address) const override;
    bool IsAllocatedBlock(const void* address) const override;
    size_t GetBlockSize(const void* block) const override;
    // TryAlloc and the out-of-memory report in one call, without a second
    // virtual dispatch: the containers' blocks all come this way.
    void* Alloc(size_t size, MemTag tag) override;
    void Free(void* block) override;
    bool IsEmpty() const override;
    uintptr_t NextBlock(uintptr_t handle) const override;
    void* GetHeapEnd() const override;
    size_t GetBytesInUse() const override;
    void* TryAlloc(size_t size, MemTag tag) override;
    void* AllocAligned(size_t alignment, size_t size, MemTag tag) override;
    void* Realloc(void* block, size_t size) override;

    // Creates pool 0 (a FixedAllocator of 32768 16-byte blocks whose chunk comes
    // from this heap) and pool 1 (a MemHeapAllocator over an 8 MB block of this
    // heap, the first small-block arena). Runs on the first request of 2048
    // bytes or less; idempotent.
    void CreateSmallBlockPools();
    FixedAllocator* GetPool0() const { return m_pool0; }
    MemHeapAllocator* GetPool1() const { return m_pool1; }

    // Small-block arenas: pool 1 and those made for threads since (the
    // registry's instance only). Arenas live as long as the heap.
    static constexpr int kMaxSmallArenas = 8;
    int GetSmallArenaCount() const { return m_arenaCount.load(std::memory_order_acquire); }
    MemHeapAllocator* GetSmallArena(int index) const;

    // The operator new / delete paths of the registry's instance.
    void* AllocDefault(size_t size);
    void FreeDefault(void* block);
    // AllocAligned without the out-of-memory report.
    void* TryAllocAligned(size_t alignment, size_t size);

    // Gives the calling thread's cached blocks back to the pools.
    void ReleaseThreadCache();

    // Whether this instance marks its free memory for the sanitizer.
    bool IsPoisoning() const { return m_poison; }

    struct Usage {
        size_t osCommitted;      // committed bytes of the OS heap (pool blocks included)
        size_t osPeakCommitted;
        size_t pool1Committed;   // bytes of the arenas' blocks in use by their heaps
        size_t pool1PeakCommitted;
        size_t pool0FreeBlocks;
        int smallArenas;         // pool 1 and the arenas made for threads
    };
    Usage GetUsage() const;

private:
    struct PendingReport {
        int pool = -1;
        size_t size = 0;
        size_t freeSpace = 0;
    };
    class ArenaReleaser;

    bool PoolsReady() const { return m_poolsState.load(std::memory_order_acquire) == 2; }
    void EnsurePools() {
        if (!PoolsReady()) CreateSmallBlockPools();
    }
    bool InPool0(uintptr_t a) const {
        return a - m_pool0Begin.load(std::memory_order_relaxed) < m_pool0Span.load(std::memory_order_relaxed);
    }
    bool InReservation(uintptr_t a) const {
        return a - m_reservationBase < m_reservationSize;
    }
    // The arena holding an address, or null.
    SmallBlockArena* ArenaOf(uintptr_t a) const {
        const int count = m_arenaCount.load(std::memory_order_acquire);
        for (int i = 0; i < count; ++i)
            if (a - m_arenaBegin[i].load(std::memory_order_relaxed) < kPool1Bytes) return m_arenas[i];
        return nullptr;
    }
    bool InPool1(uintptr_t a) const { return ArenaOf(a) != nullptr; }
    // The routing of one request with the lock held.
    void* RouteLocked(size_t size, MemTag tag, PendingReport* report);
    void* OSHeapAllocLocked(size_t size);
    // An arena's request and release; the arena's lock is held.
    void* ArenaTryLocked(SmallBlockArena& arena, size_t size, MemTag tag);
    void ArenaFreeLocked(SmallBlockArena& arena, void* block);
    // Gives the thread cache's pending and cached arena blocks back.
    void ReleasePending(GameHeapThreadCache& tc);
    void ReleaseCachedArenaBlocks(GameHeapThreadCache& tc);
    // The arena the calling thread allocates from, chosen on its first request.
    SmallBlockArena& ThreadArena(GameHeapThreadCache& tc);
    // Moves the thread to a new arena when its own is full; false when no more
    // can be made.
    bool MoveToNewArena(GameHeapThreadCache& tc);
    SmallBlockArena* MakeArena();
    void DetachThread(GameHeapThreadCache& tc);
    void FreeLocked(void* block);
    void EmitReport(const PendingReport& report) const;
    void* LockedAlloc(size_t size, MemTag tag);
    void* CachedAlloc(size_t size);
    void CachedFree(void* block);
    void* RefillPool0(size_t size);
    void* Pool1Miss(size_t size);
    // Marking of blocks (no-ops unless m_poison).
    size_t Padded(size_t size) const;
    size_t UsableBytes(const void* block) const;
    void* HandOut(void* block, size_t size) const;
    void Retire(void* block) const;
    void* MovingRealloc(void* block, size_t size);

    friend struct GameHeapThreadCache;
    friend void FlushGameHeapThreadCache(void*);
    friend void ThreadCacheExit(void*);
    static void LockAllForFork();
    static void UnlockAllAfterFork();

    // Read by every request without the lock. Kept off the cache lines that
    // each hold of the lock writes (the lock word, the heaps' bins and
    // statistics), so other threads' cached requests do not miss on them.
    alignas(64) bool m_useThreadCache;
    bool m_poison = false;
    std::atomic<int> m_poolsState{0};  // 0 none, 1 being built, 2 ready
    FixedAllocator* m_pool0 = nullptr;
    MemHeapAllocator* m_pool1 = nullptr;
    std::atomic<uintptr_t> m_pool0Begin{0};
    std::atomic<uintptr_t> m_pool0Span{0};
    uintptr_t m_reservationBase;
    size_t m_reservationSize;
    // Arenas are published by their count: an entry below it never changes.
    std::atomic<int> m_arenaCount{0};
    int m_arenaLimit = 1;  // private instances keep to pool 1
    std::atomic<uintptr_t> m_arenaBegin[kMaxSmallArenas] = {};
    SmallBlockArena* m_arenas[kMaxSmallArenas] = {};
    // The lock and what only its holder touches.
    alignas(64) mutable HeapLock m_lock;
    bool m_pool0Reported = false;
    bool m_pool1Reported = false;
    // Serialises the making of arenas and the choice of a thread's arena.
    HeapLock m_arenaChoiceLock;
    SmallBlockArena m_arena0;  // pool 1's
    alignas(FixedAllocator) unsigned char m_pool0Storage[sizeof(FixedAllocator)];
    alignas(MemHeapAllocator) unsigned char m_pool1Storage[sizeof(MemHeapAllocator)];
};

namespace detail {
// The registry's game heap, set with the default allocator. Global operator
// new and delete take it from here rather than from the default allocator, so
// a scope that stands another allocator in as the default (one that hands its
// requests on) leaves them on the game heap.
extern std::atomic<OSHeapWithSmallPoolAllocator*> g_gameHeap;
}  // namespace detail

}  // namespace qel
