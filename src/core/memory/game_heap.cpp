#include "core/memory/game_heap.h"

#include <pthread.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "core/memory/allocator_channel.h"
#include "core/memory/heap_poison.h"
#include "core/memory/prefetch.h"

namespace qel {

// ---------------------------------------------------------------------------
// Per-thread caches of the registry's game heap. Plain static TLS with a
// trivial type: usable from the first allocation of any thread, including the
// runtime's own, with no construction or registration of its own.

namespace {

constexpr uint32_t kPool0CacheMax = 256;   // blocks kept per thread
constexpr uint32_t kPool0Batch = 64;       // moved per refill or overflow
constexpr uint32_t kClassCount = 130;      // pool 1 chunk sizes 16..2064 in 16-byte steps
constexpr uint32_t kFirstCachedClass = 2;  // 32-byte chunks; 16-byte ones are pool 0's overflow
constexpr size_t kPool1CacheBytes = 256 * 1024;
// Pool-1 blocks the class caches cannot take wait here and go back to the pool
// together, under one hold of the lock: the heap's bins and bitmap then move to
// this core once per batch rather than once per block.
constexpr uint32_t kPendingFreeMax = 64;

enum : uint32_t { kCacheFresh = 0, kCacheActive = 1, kCacheRetired = 2 };

inline void* LoadLink(const void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}
inline void StoreLink(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

constexpr uint32_t ClassLimit(uint32_t cls) {
    const uint32_t byBytes = 16384 / (cls * 16);
    return byBytes > 64 ? 64 : (byBytes < 4 ? 4 : byBytes);
}

inline uint32_t Pool1ChunkSize(size_t size) {
    const uint32_t nb = uint32_t((size + 4 + 15) & ~size_t(15));
    return nb < 16 ? 16 : nb;
}

}  // namespace

struct GameHeapThreadCache {
    void* pool0Head;
    uint32_t pool0Count;
    uint32_t state;
    size_t pool1Bytes;
    struct Class {
        void* head;
        uint32_t count;
    } classes[kClassCount];
    uint32_t pendingCount;
    void* pending[kPendingFreeMax];
    uint32_t arena;     // index + 1 of the arena the thread allocates from; 0: none yet
    uint32_t bulkFree;  // freeing many blocks in a row: the class caches stay empty
};

namespace {
constinit thread_local GameHeapThreadCache t_cache{};
OSHeapWithSmallPoolAllocator* s_cacheOwner = nullptr;
pthread_key_t s_cacheKey;
}  // namespace

void FlushGameHeapThreadCache(void* cache) {
    auto* tc = static_cast<GameHeapThreadCache*>(cache);
    OSHeapWithSmallPoolAllocator* heap = s_cacheOwner;
    if (!tc || !heap) return;
    if (tc->pool0Head) {
        std::lock_guard<HeapLock> hold(heap->m_lock);
        for (void* b = tc->pool0Head; b;) {
            void* next = LoadLink(b);
            heap->m_pool0->FixedAllocator::Free(b);
            b = next;
        }
    }
    tc->pool0Head = nullptr;
    tc->pool0Count = 0;
    heap->ReleaseCachedArenaBlocks(*tc);
}

void ThreadCacheExit(void* cache) {
    FlushGameHeapThreadCache(cache);
    auto* tc = static_cast<GameHeapThreadCache*>(cache);
    if (s_cacheOwner) s_cacheOwner->DetachThread(*tc);
    // Frees later in this thread's exit go straight to the pools.
    tc->state = kCacheRetired;
}

namespace {

// Returns whether the calling thread may keep blocks in its cache.
inline bool CacheUsable(GameHeapThreadCache& tc) {
    if (tc.state == kCacheActive) return true;
    if (tc.state == kCacheRetired) return false;
    tc.state = kCacheActive;
    pthread_setspecific(s_cacheKey, &tc);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

namespace {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spin rounds before a waiter sleeps; the pause per round doubles up to the cap.
constexpr int kSpinRounds = 400;
constexpr int kMaxPausesPerRound = 32;

}  // namespace

void HeapLock::LockContended() {
    int pauses = 1;
    for (int round = 0; round < kSpinRounds; ++round) {
        for (int i = 0; i < pauses; ++i) CpuRelax();
        if (pauses < kMaxPausesPerRound) pauses <<= 1;
        int expected = kFree;
        if (m_state.load(std::memory_order_relaxed) == kFree &&
            m_state.compare_exchange_weak(expected, kLocked, std::memory_order_acquire))
            return;
    }
    // Marked as having sleepers from here on: the owner's unlock wakes one.
    while (m_state.exchange(kLockedWithSleepers, std::memory_order_acquire) != kFree)
        syscall(SYS_futex, &m_state, FUTEX_WAIT_PRIVATE, kLockedWithSleepers, nullptr, nullptr, 0);
}

void HeapLock::WakeOne() { syscall(SYS_futex, &m_state, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

// ---------------------------------------------------------------------------

OSHeapWithSmallPoolAllocator::OSHeapWithSmallPoolAllocator(uint32_t alignmentRequest, size_t reservation,
                                                           bool threadCache)
    : OSHeapAllocator(alignmentRequest, reservation), m_useThreadCache(threadCache) {
    m_reservationBase = GetOSHeap().GetReservationBase();
    m_reservationSize = GetOSHeap().GetCapacity();
    // Only the registry's heap marks its memory: private instances (tests) keep
    // their exact sizes and routes.
    m_poison = threadCache && heap_poison::Active();
    if (m_poison) {
        OSHeap& os = GetOSHeap();
        os.SetPoisonCommitted(true);
        heap_poison::Poison(reinterpret_cast<void*>(m_reservationBase), os.GetCommittedEnd() - m_reservationBase);
    }
    if (m_useThreadCache) {
        // As many arenas as processors can run threads at once (at least two):
        // more would only hold more memory apart.
        cpu_set_t usable;
        const long processors = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable)
                                                                                  : sysconf(_SC_NPROCESSORS_ONLN);
        m_arenaLimit = processors < 2 ? 2 : (processors > kMaxSmallArenas ? kMaxSmallArenas : int(processors));
        s_cacheOwner = this;
        pthread_key_create(&s_cacheKey, &ThreadCacheExit);
        // A child forked while another thread holds a lock would never get it.
        pthread_atfork(&LockAllForFork, &UnlockAllAfterFork, &UnlockAllAfterFork);
    }
}

void OSHeapWithSmallPoolAllocator::LockAllForFork() {
    OSHeapWithSmallPoolAllocator* heap = s_cacheOwner;
    heap->m_arenaChoiceLock.lock();
    const int count = heap->GetSmallArenaCount();
    for (int i = 0; i < count; ++i) heap->m_arenas[i]->lock.lock();
    heap->m_lock.lock();
}

void OSHeapWithSmallPoolAllocator::UnlockAllAfterFork() {
    OSHeapWithSmallPoolAllocator* heap = s_cacheOwner;
    heap->m_lock.unlock();
    const int count = heap->GetSmallArenaCount();
    for (int i = count - 1; i >= 0; --i) heap->m_arenas[i]->lock.unlock();
    heap->m_arenaChoiceLock.unlock();
}

OSHeapWithSmallPoolAllocator::~OSHeapWithSmallPoolAllocator() {
    FixedAllocator* pool0 = m_pool0;
    const int arenas = m_arenaCount.exchange(0);
    m_poolsState.store(0);
    m_pool0Span.store(0);
    m_pool0 = nullptr;
    m_pool1 = nullptr;
    if (pool0) pool0->~FixedAllocator();  // its chunk goes back to the OS heap
    // Arenas made for threads keep their record in a block of their own.
    for (int i = arenas - 1; i >= 0; --i) {
        SmallBlockArena* arena = m_arenas[i];
        m_arenas[i] = nullptr;
        if (arena->heap) arena->heap->~MemHeapAllocator();
        if (arena->block) GameHeapAllocator::Free(arena->block);
        if (arena != &m_arena0) {
            arena->~SmallBlockArena();
            GameHeapAllocator::Free(arena);
        }
    }
}

void OSHeapWithSmallPoolAllocator::CreateSmallBlockPools() {
    int expected = 0;
    if (!m_poolsState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        while (m_poolsState.load(std::memory_order_acquire) != 2) sched_yield();
        return;
    }
    // Both pools take their memory from this heap's large path, so building them
    // needs no pool.
    auto* pool0 = new (m_pool0Storage) FixedAllocator(kPool0MaxRequest, kPool0BlockCount, 0, 16, this);
    m_pool0 = pool0;
    if (pool0->GetNewestChunkFirstBlock()) {
        m_pool0Begin.store(reinterpret_cast<uintptr_t>(pool0->GetNewestChunkFirstBlock()), std::memory_order_relaxed);
        m_pool0Span.store(pool0->GetNewestChunkBytes(), std::memory_order_relaxed);
    }
    void* block = AllocAligned(16, kPool1Bytes, kMemTagAlloc);
    if (block) {
        m_pool1 = new (m_pool1Storage) MemHeapAllocator(block, kPool1Bytes, 16);
        m_arena0.heap = m_pool1;
        m_arena0.block = block;
        m_arenas[0] = &m_arena0;
        m_arenaBegin[0].store(reinterpret_cast<uintptr_t>(block), std::memory_order_relaxed);
    }
    // The pools' memory came out as blocks; until the pools hand it out again
    // none of it is addressable.
    if (m_poison) {
        if (m_pool0Span.load(std::memory_order_relaxed))
            heap_poison::Poison(reinterpret_cast<void*>(m_pool0Begin.load(std::memory_order_relaxed)),
                                m_pool0Span.load(std::memory_order_relaxed));
        if (block) heap_poison::Poison(block, kPool1Bytes);
    }
    if (block) m_arenaCount.store(1, std::memory_order_release);
    m_poolsState.store(2, std::memory_order_release);
}

MemHeapAllocator* OSHeapWithSmallPoolAllocator::GetSmallArena(int index) const {
    return index >= 0 && index < GetSmallArenaCount() ? m_arenas[index]->heap : nullptr;
}

SmallBlockArena* OSHeapWithSmallPoolAllocator::MakeArena() {
    // Called with the choice lock held, which orders the arenas' publication.
    const int count = m_arenaCount.load(std::memory_order_relaxed);
    if (count == 0 || count >= m_arenaLimit) return nullptr;
    void* record = TryAllocAligned(alignof(SmallBlockArena), sizeof(SmallBlockArena) + sizeof(MemHeapAllocator));
    if (!record) return nullptr;
    void* block = TryAllocAligned(16, kPool1Bytes);
    if (!block) {
        Free(record);
        return nullptr;
    }
    auto* arena = new (record) SmallBlockArena;
    arena->heap = new (static_cast<uint8_t*>(record) + sizeof(SmallBlockArena)) MemHeapAllocator(block, kPool1Bytes, 16);
    arena->block = block;
    if (m_poison) heap_poison::Poison(block, kPool1Bytes);
    m_arenas[count] = arena;
    m_arenaBegin[count].store(reinterpret_cast<uintptr_t>(block), std::memory_order_relaxed);
    m_arenaCount.store(count + 1, std::memory_order_release);
    return arena;
}

SmallBlockArena& OSHeapWithSmallPoolAllocator::ThreadArena(GameHeapThreadCache& tc) {
    if (tc.arena) return *m_arenas[tc.arena - 1];
    // A thread past its exit no longer counts as a user of any arena.
    if (tc.state == kCacheRetired) return *m_arenas[0];
    std::lock_guard<HeapLock> hold(m_arenaChoiceLock);
    // The arena fewest threads use; a new one while every arena has a thread.
    const int count = m_arenaCount.load(std::memory_order_relaxed);
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (m_arenas[i]->threads.load(std::memory_order_relaxed) < m_arenas[best]->threads.load(std::memory_order_relaxed))
            best = i;
    SmallBlockArena* arena = m_arenas[best];
    if (arena->threads.load(std::memory_order_relaxed) > 0)
        if (SmallBlockArena* fresh = MakeArena()) arena = fresh;
    arena->threads.fetch_add(1, std::memory_order_relaxed);
    for (int i = 0; i < m_arenaCount.load(std::memory_order_relaxed); ++i)
        if (m_arenas[i] == arena) tc.arena = uint32_t(i + 1);
    return *arena;
}

bool OSHeapWithSmallPoolAllocator::MoveToNewArena(GameHeapThreadCache& tc) {
    if (tc.state == kCacheRetired) return false;
    std::lock_guard<HeapLock> hold(m_arenaChoiceLock);
    SmallBlockArena* fresh = MakeArena();
    if (!fresh) return false;
    if (tc.arena) m_arenas[tc.arena - 1]->threads.fetch_sub(1, std::memory_order_relaxed);
    fresh->threads.fetch_add(1, std::memory_order_relaxed);
    tc.arena = uint32_t(m_arenaCount.load(std::memory_order_relaxed));
    return true;
}

void OSHeapWithSmallPoolAllocator::DetachThread(GameHeapThreadCache& tc) {
    if (!tc.arena) return;
    std::lock_guard<HeapLock> hold(m_arenaChoiceLock);
    m_arenas[tc.arena - 1]->threads.fetch_sub(1, std::memory_order_relaxed);
    tc.arena = 0;
}

void OSHeapWithSmallPoolAllocator::EmitReport(const PendingReport& report) const {
    if (report.pool == 0)
        QEL_DPRINTF(AllocatorChannel(), "Small block allocator %d is out of space.\n", 0);
    else if (report.pool == 1)
        QEL_DPRINTF(AllocatorChannel(), "Small block allocator %d is out of space - tried alloc %zu, free space %zu\n",
                    1, report.size, report.freeSpace);
}

void* OSHeapWithSmallPoolAllocator::OSHeapAllocLocked(size_t size) {
    return GameHeapAllocator::TryAlloc(size, kMemTagMisc);
}

void* OSHeapWithSmallPoolAllocator::ArenaTryLocked(SmallBlockArena& arena, size_t size, MemTag tag) {
    // A full arena fails every request at least as large as one it failed,
    // until something goes back to it: skip the walk of its bins for those.
    const uint32_t nb = Pool1ChunkSize(size);
    if (nb >= arena.failedChunk) return nullptr;
    void* block = arena.heap->GameHeapAllocator::TryAlloc(size, tag);
    if (!block) arena.failedChunk = nb;
    return block;
}

void OSHeapWithSmallPoolAllocator::ArenaFreeLocked(SmallBlockArena& arena, void* block) {
    arena.failedChunk = SmallBlockArena::kNoFailedChunk;
    arena.heap->GameHeapAllocator::Free(block);
}

// Gives blocks back to their arenas, holding one arena's lock for as long as
// the blocks that follow are that arena's too.
class OSHeapWithSmallPoolAllocator::ArenaReleaser {
public:
    explicit ArenaReleaser(OSHeapWithSmallPoolAllocator& heap) : m_heap(heap) {}
    ~ArenaReleaser() {
        if (m_held) m_held->lock.unlock();
    }
    ArenaReleaser(const ArenaReleaser&) = delete;
    ArenaReleaser& operator=(const ArenaReleaser&) = delete;
    void Release(void* block) {
        SmallBlockArena* arena = m_heap.ArenaOf(reinterpret_cast<uintptr_t>(block));
        if (arena != m_held) {
            if (m_held) m_held->lock.unlock();
            arena->lock.lock();
            m_held = arena;
        }
        m_heap.ArenaFreeLocked(*arena, block);
    }

private:
    OSHeapWithSmallPoolAllocator& m_heap;
    SmallBlockArena* m_held = nullptr;
};

void OSHeapWithSmallPoolAllocator::ReleasePending(GameHeapThreadCache& tc) {
    if (!tc.pendingCount) return;
    // Each release reads the header of the chunk behind the block, far from
    // anything touched lately: ask for all of them before the first is needed.
    for (uint32_t i = 0; i < tc.pendingCount; ++i)
        PrefetchForWrite(static_cast<uint8_t*>(tc.pending[i]) + Heap::ChunkSizeOfBlock(tc.pending[i]) - 4);
    ArenaReleaser releaser(*this);
    for (uint32_t i = 0; i < tc.pendingCount; ++i) releaser.Release(tc.pending[i]);
    tc.pendingCount = 0;
}

void OSHeapWithSmallPoolAllocator::ReleaseCachedArenaBlocks(GameHeapThreadCache& tc) {
    {
        ArenaReleaser releaser(*this);
        for (auto& cls : tc.classes) {
            for (void* b = cls.head; b;) {
                void* next = LoadLink(b);
                releaser.Release(b);
                b = next;
            }
            cls.head = nullptr;
            cls.count = 0;
        }
    }
    tc.pool1Bytes = 0;
    ReleasePending(tc);
}

void* OSHeapWithSmallPoolAllocator::RouteLocked(size_t size, MemTag tag, PendingReport* report) {
    if (size <= kPool0MaxRequest && m_pool0) {
        if (void* block = m_pool0->FixedAllocator::Alloc(size, tag)) return block;
        if (!m_pool0Reported) {
            m_pool0Reported = true;
            report->pool = 0;
        }
    }
    if (size <= kPool1MaxRequest && m_pool1) {
        // Private instances only: their one arena is taken under the heap's lock.
        std::lock_guard<HeapLock> hold(m_arena0.lock);
        if (void* block = ArenaTryLocked(m_arena0, size, tag)) return block;
        if (!m_pool1Reported) {
            m_pool1Reported = true;
            report->pool = 1;
            report->size = size;
            const size_t capacity = m_pool1->GetCapacity();
            const size_t inUse = m_pool1->GetBytesInUse();
            report->freeSpace = capacity > inUse ? capacity - inUse : 0;
        }
    }
    return OSHeapAllocLocked(size);
}

void* OSHeapWithSmallPoolAllocator::LockedAlloc(size_t size, MemTag tag) {
    if (size <= kPool1MaxRequest) EnsurePools();
    PendingReport report;
    void* block;
    {
        std::lock_guard<HeapLock> hold(m_lock);
        block = RouteLocked(size, tag, &report);
    }
    EmitReport(report);
    return block;
}

size_t OSHeapWithSmallPoolAllocator::Padded(size_t size) const {
    if (!m_poison) return size;
    // A request too large for its red zone fails as any too-large one does.
    return size > ~size_t(0) - heap_poison::kRedZone ? ~size_t(0) : size + heap_poison::kRedZone;
}

size_t OSHeapWithSmallPoolAllocator::UsableBytes(const void* block) const {
    return InPool0(reinterpret_cast<uintptr_t>(block)) ? kPool0MaxRequest : Heap::UsableSize(block);
}

void* OSHeapWithSmallPoolAllocator::HandOut(void* block, size_t size) const {
    if (!m_poison || !block) return block;
    const size_t usable = UsableBytes(block);
    heap_poison::Poison(static_cast<uint8_t*>(block) + size, usable - size);
    heap_poison::Unpoison(block, size);
    return block;
}

void OSHeapWithSmallPoolAllocator::Retire(void* block) const {
    if (m_poison) heap_poison::Poison(block, UsableBytes(block));
}

void* OSHeapWithSmallPoolAllocator::MovingRealloc(void* block, size_t size) {
    const size_t old = heap_poison::AddressablePrefix(block, UsableBytes(block));
    void* moved = TryAlloc(size, kMemTagMisc);
    if (!moved) return nullptr;
    std::memcpy(moved, block, old < size ? old : size);
    Free(block);
    return moved;
}

void* OSHeapWithSmallPoolAllocator::TryAlloc(size_t size, MemTag tag) {
    const size_t padded = Padded(size);
    return HandOut(m_useThreadCache ? CachedAlloc(padded) : LockedAlloc(padded, tag), size);
}

void* OSHeapWithSmallPoolAllocator::Alloc(size_t size, MemTag tag) {
    void* block = TryAlloc(size, tag);
    return block ? block : ReportOutOfMemory(size);
}

void* OSHeapWithSmallPoolAllocator::RefillPool0(size_t size) {
    EnsurePools();
    GameHeapThreadCache& tc = t_cache;
    const bool cacheUsable = CacheUsable(tc);
    PendingReport report;
    void* block = nullptr;
    {
        std::lock_guard<HeapLock> hold(m_lock);
        if (m_pool0) block = m_pool0->FixedAllocator::Alloc(size, kMemTagMisc);
        if (block && cacheUsable) {
            for (uint32_t i = 1; i < kPool0Batch; ++i) {
                void* extra = m_pool0->FixedAllocator::Alloc(size, kMemTagMisc);
                if (!extra) break;
                StoreLink(extra, tc.pool0Head);
                tc.pool0Head = extra;
                ++tc.pool0Count;
            }
        }
        if (block) return block;
        if (!m_pool0Reported) {
            m_pool0Reported = true;
            report.pool = 0;
        }
    }
    EmitReport(report);
    // A full pool 0 overflows into the arenas.
    return Pool1Miss(size);
}

void* OSHeapWithSmallPoolAllocator::Pool1Miss(size_t size) {
    EnsurePools();
    GameHeapThreadCache& tc = t_cache;
    if (GetSmallArenaCount() > 0) {
        CacheUsable(tc);  // a thread that takes an arena must give it up when it ends
        // The blocks waiting to go back go first: the request may fit where
        // they and their neighbours join.
        tc.bulkFree = 0;
        ReleasePending(tc);
        bool flushed = false;
        for (;;) {
            SmallBlockArena& arena = ThreadArena(tc);
            void* block;
            {
                std::lock_guard<HeapLock> hold(arena.lock);
                block = ArenaTryLocked(arena, size, kMemTagMisc);
            }
            if (block) return block;
            if (!flushed && (tc.pool1Bytes != 0 || tc.pendingCount != 0)) {
                // Blocks this thread holds may be what the arena lacks.
                ReleaseCachedArenaBlocks(tc);
                flushed = true;
                continue;
            }
            if (!MoveToNewArena(tc)) break;
        }
    }
    // Every arena this thread can have is full: the OS heap serves it.
    PendingReport report;
    void* block;
    {
        std::lock_guard<HeapLock> hold(m_lock);
        if (m_pool1 && !m_pool1Reported) {
            m_pool1Reported = true;
            report.pool = 1;
            report.size = size;
            const size_t capacity = m_pool1->GetCapacity();
            const size_t inUse = m_pool1->GetBytesInUse();
            report.freeSpace = capacity > inUse ? capacity - inUse : 0;
        }
        block = OSHeapAllocLocked(size);
    }
    EmitReport(report);
    return block;
}

void* OSHeapWithSmallPoolAllocator::CachedAlloc(size_t size) {
    GameHeapThreadCache& tc = t_cache;
    if (size <= kPool0MaxRequest) {
        if (void* block = tc.pool0Head) {
            tc.pool0Head = LoadLink(block);
            --tc.pool0Count;
            return block;
        }
        return RefillPool0(size);
    }
    if (size <= kPool1MaxRequest) {
        const uint32_t nb = Pool1ChunkSize(size);
        auto& cls = tc.classes[nb >> 4];
        if (void* block = cls.head) {
            cls.head = LoadLink(block);
            --cls.count;
            tc.pool1Bytes -= nb;
            return block;
        }
        return Pool1Miss(size);
    }
    std::lock_guard<HeapLock> hold(m_lock);
    return OSHeapAllocLocked(size);
}

void OSHeapWithSmallPoolAllocator::FreeLocked(void* block) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(block);
    if (InPool0(a))
        m_pool0->FixedAllocator::Free(block);
    else if (InPool1(a)) {
        std::lock_guard<HeapLock> hold(m_arena0.lock);
        ArenaFreeLocked(m_arena0, block);
    } else {
        GameHeapAllocator::Free(block);
    }
}

void OSHeapWithSmallPoolAllocator::CachedFree(void* block) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(block);
    GameHeapThreadCache& tc = t_cache;
    if (InPool0(a)) {
        if (!CacheUsable(tc)) {
            std::lock_guard<HeapLock> hold(m_lock);
            m_pool0->FixedAllocator::Free(block);
            return;
        }
        StoreLink(block, tc.pool0Head);
        tc.pool0Head = block;
        if (++tc.pool0Count <= kPool0CacheMax) return;
        std::lock_guard<HeapLock> hold(m_lock);
        for (uint32_t i = 0; i < kPool0Batch; ++i) {
            void* b = tc.pool0Head;
            tc.pool0Head = LoadLink(b);
            m_pool0->FixedAllocator::Free(b);
        }
        tc.pool0Count -= kPool0Batch;
        return;
    }
    if (SmallBlockArena* arena = ArenaOf(a)) {
        const uint32_t nb = Heap::ChunkSizeOfBlock(block);
        const uint32_t index = nb >> 4;
        if (!CacheUsable(tc)) {
            std::lock_guard<HeapLock> hold(arena->lock);
            ArenaFreeLocked(*arena, block);
            return;
        }
        if (index >= kFirstCachedClass && index < kClassCount && !tc.bulkFree) {
            auto& cls = tc.classes[index];
            if (cls.count < ClassLimit(index) && tc.pool1Bytes + nb <= kPool1CacheBytes) {
                StoreLink(block, cls.head);
                cls.head = block;
                ++cls.count;
                tc.pool1Bytes += nb;
                return;
            }
        }
        tc.pending[tc.pendingCount++] = block;
        // A full batch means the thread is freeing many blocks at once: what
        // its caches hold goes back too, and until it allocates again its
        // frees skip the caches, so the arena can join the blocks with their
        // neighbours rather than keep holes of them.
        if (tc.pendingCount == kPendingFreeMax) {
            ReleaseCachedArenaBlocks(tc);
            tc.bulkFree = 1;
        }
        return;
    }
    std::lock_guard<HeapLock> hold(m_lock);
    GameHeapAllocator::Free(block);
}

void OSHeapWithSmallPoolAllocator::Free(void* block) {
    if (!block) return;
#if defined(VEMRA_SANITIZE)
    // Sanitizer builds keep the system allocator behind operator new; a block
    // from there handed to the default allocator goes back where it came from.
    if (!InReservation(reinterpret_cast<uintptr_t>(block))) {
        ::operator delete(block);
        return;
    }
#endif
    Retire(block);
    if (m_useThreadCache) {
        CachedFree(block);
        return;
    }
    std::lock_guard<HeapLock> hold(m_lock);
    FreeLocked(block);
}

void* OSHeapWithSmallPoolAllocator::AllocDefault(size_t size) {
    void* block = HandOut(CachedAlloc(Padded(size)), size);
    return block ? block : ReportOutOfMemory(size);
}

void OSHeapWithSmallPoolAllocator::FreeDefault(void* block) {
    if (!block) return;
    Retire(block);
    CachedFree(block);
}

void OSHeapWithSmallPoolAllocator::ReleaseThreadCache() {
    if (m_useThreadCache && s_cacheOwner == this) FlushGameHeapThreadCache(&t_cache);
}

void* OSHeapWithSmallPoolAllocator::TryAllocAligned(size_t alignment, size_t size) {
    void* block;
    {
        std::lock_guard<HeapLock> hold(m_lock);
        block = m_heap->AllocateAligned(alignment, Padded(size));
        if (block) {
            ++m_liveBlocks;
            m_bytesInUse += ChunkBytes(block);
        }
    }
    return HandOut(block, size);
}

void* OSHeapWithSmallPoolAllocator::AllocAligned(size_t alignment, size_t size, MemTag) {
    void* block = TryAllocAligned(alignment, size);
    return block ? block : ReportOutOfMemory(size);
}

void* OSHeapWithSmallPoolAllocator::Realloc(void* block, size_t size) {
    // A reallocation of nothing is an allocation, which takes the lock itself:
    // it must not be reached with the lock already held.
    if (!block) return TryAlloc(size, kMemTagMisc);
    // Growing or shrinking in place would have to move the red zone over bytes
    // the heap itself uses: a marking heap always moves the block.
    if (m_poison) return MovingRealloc(block, size);
    const uintptr_t a = reinterpret_cast<uintptr_t>(block);
    if (block && InPool0(a)) {
        if (size != 0 && size <= kPool0MaxRequest) return block;
        void* moved = Alloc(size, kMemTagMisc);
        // The new block may be a 12-byte pool-1 chunk: copy what fits.
        const size_t room = GetBlockSize(moved);
        std::memcpy(moved, block, room < kPool0MaxRequest ? room : kPool0MaxRequest);
        Free(block);
        return moved;
    }
    if (SmallBlockArena* arena = ArenaOf(a)) {
        if (size <= kPool1MaxRequest) {
            std::lock_guard<HeapLock> hold(arena->lock);
            arena->failedChunk = SmallBlockArena::kNoFailedChunk;  // a shrink may free room
            return arena->heap->Realloc(block, size);
        }
        const size_t oldUsable = GetBlockSize(block);
        void* moved = Alloc(size, kMemTagMisc);
        std::memcpy(moved, block, oldUsable);
        Free(block);
        return moved;
    }
    std::lock_guard<HeapLock> hold(m_lock);
    return GameHeapAllocator::Realloc(block, size);
}

bool OSHeapWithSmallPoolAllocator::IsAllocatedBlock(const void* address) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    if (SmallBlockArena* arena = ArenaOf(a)) {
        std::lock_guard<HeapLock> hold(arena->lock);
        return arena->heap->IsAllocatedBlock(address);
    }
    std::lock_guard<HeapLock> hold(m_lock);
    if (InPool0(a)) return m_pool0->IsAllocatedBlock(address);
    return GameHeapAllocator::IsAllocatedBlock(address);
}

size_t OSHeapWithSmallPoolAllocator::GetBlockSize(const void* block) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(block);
    // What was asked for: the bytes behind it are the red zone.
    if (m_poison && block && InReservation(a)) return heap_poison::AddressablePrefix(block, UsableBytes(block));
    if (SmallBlockArena* arena = ArenaOf(a)) {
        std::lock_guard<HeapLock> hold(arena->lock);
        return arena->heap->GetBlockSize(block);
    }
    std::lock_guard<HeapLock> hold(m_lock);
    if (InPool0(a)) return m_pool0->GetBlockSize(block);
    return GameHeapAllocator::GetBlockSize(block);
}

size_t OSHeapWithSmallPoolAllocator::GetLargestFree() const {
    std::lock_guard<HeapLock> hold(m_lock);
    return GameHeapAllocator::GetLargestFree();
}

size_t OSHeapWithSmallPoolAllocator::GetTotalSize() const {
    std::lock_guard<HeapLock> hold(m_lock);
    return GameHeapAllocator::GetTotalSize();
}

bool OSHeapWithSmallPoolAllocator::Contains(const void* address) const {
    std::lock_guard<HeapLock> hold(m_lock);
    return GameHeapAllocator::Contains(address);
}

bool OSHeapWithSmallPoolAllocator::IsEmpty() const {
    std::lock_guard<HeapLock> hold(m_lock);
    return GameHeapAllocator::IsEmpty();
}

uintptr_t OSHeapWithSmallPoolAllocator::NextBlock(uintptr_t handle) const {
    std::lock_guard<HeapLock> hold(m_lock);
    return GameHeapAllocator::NextBlock(handle);
}

void* OSHeapWithSmallPoolAllocator::GetHeapEnd() const {
    std::lock_guard<HeapLock> hold(m_lock);
    return GameHeapAllocator::GetHeapEnd();
}

size_t OSHeapWithSmallPoolAllocator::GetBytesInUse() const {
    std::lock_guard<HeapLock> hold(m_lock);
    return GameHeapAllocator::GetBytesInUse();
}

OSHeapWithSmallPoolAllocator::Usage OSHeapWithSmallPoolAllocator::GetUsage() const {
    Usage u{};
    const int arenas = GetSmallArenaCount();
    u.smallArenas = arenas;
    for (int i = 0; i < arenas; ++i) {
        std::lock_guard<HeapLock> hold(m_arenas[i]->lock);
        u.pool1Committed += m_arenas[i]->heap->GetHeap()->GetCommittedBytes();
        u.pool1PeakCommitted += m_arenas[i]->heap->GetHeap()->GetPeakCommittedBytes();
    }
    std::lock_guard<HeapLock> hold(m_lock);
    u.osCommitted = m_heap->GetCommittedBytes();
    u.osPeakCommitted = m_heap->GetPeakCommittedBytes();
    if (m_pool0) u.pool0FreeBlocks = m_pool0->GetFreeCount();
    return u;
}

}  // namespace qel
