// The global job ring shared by the chains and the workers. Internal to core_jobs.
#pragma once
#include "core/jobs/job_chain.h"
#include "core/memory/prefetch.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#else
#include <thread>
#endif

namespace qel::jobs_detail {

constexpr uint32_t kJobRingSize = 128;

// How long a helping waiter spins for jobs running elsewhere before it sleeps:
// the particle jobs are a few microseconds long, and a thread put to sleep
// takes far longer than that to wake again.
constexpr int64_t kHelperSpinMicros = 50;

// How long an idle worker looks for new entries before it sleeps: frames queue
// their jobs in bursts close together, and a worker that went to sleep takes
// longer to wake than the jobs of a burst take to run. After the first fifth
// it yields between looks.
constexpr int64_t kWorkerSpinMicros = 50;

// Attempts on a busy ring or chain lock before the caller blocks on it.
constexpr int32_t kLockSpins = 200;

// One short pause of a spinning thread.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Takes a ring or chain lock. They are held for a few hundred nanoseconds at a
// time, so a caller that finds one taken tries again for a while before it
// blocks: a waiter put to sleep turns each hand-over into a wake-up that costs
// far more than the work the lock guards. Returns the mutex, now held, for a
// guard that adopts it.
inline std::mutex& LockSpinning(std::mutex& mutex) {
    for (int32_t k = 0; k < kLockSpins; ++k) {
        if (mutex.try_lock()) return mutex;
        CpuRelax();
    }
    mutex.lock();
    return mutex;
}

// The count of ring entries not yet claimed by a worker. A release costs a
// system call only when a worker sleeps: idle workers look for entries for
// kWorkerSpinMicros before they sleep.
class JobTokens {
public:
    void Release(int64_t count = 1);
    bool TryAcquire();
    // Takes up to `count` tokens without waiting: a worker that took several
    // entries on one token gives up the tokens released for the others, which
    // would only send idle workers to look for entries already gone.
    void TryAcquireUpTo(int64_t count);
    // Spins for a while, then sleeps until a token is released.
    void Acquire();

private:
    std::atomic<int64_t> m_count{0};
    std::atomic<int32_t> m_sleepers{0};
    std::mutex m_lock;
    std::condition_variable m_wake;
};

// Ring entry tags: the worker an entry is meant for, or any.
constexpr uint8_t kAnyWorkerTag = 0xFF;
// An entry already taken (out of order): nothing to run.
constexpr uint8_t kHoleTag = 0xFE;
// An entry being copied out by the thread that claimed it; it becomes a hole
// once copied. Only then may the read index pass it and its slot be reused.
constexpr uint8_t kClaimedTag = 0xFC;
// An entry meant for the thread that waits for its chain (WaitHelping).
constexpr uint8_t kHelperTag = 0xFD;
// The most entries one visit to the ring takes (lane jobs only).
constexpr int32_t kTakeMax = 8;
// The tag of lane `lane` (JobChainImpl::AddJobs): lane 0 and every (workers +
// 1)-th after it are the helping waiter's, the others one running worker's each.
uint8_t WorkerTagForLane(int32_t lane);

// A ring entry as the ring holds it: a small header, then the record's lists
// packed one behind the other, each only as long as its count. Workers copy
// entries in and out of the ring from other processors' caches; a typical job
// (a few integers and buffers) spans two cache lines this way instead of the
// whole record's thirteen. Unpacking gives the same record back (list slots
// past the counts are not carried).
struct alignas(64) PackedRingEntry {
    int32_t m_type;
    int32_t m_waitCount;
    JobChainImpl* m_chain;
    int32_t m_intCount;
    int32_t m_bufferCount;
    int32_t m_constBufferCount;
    uint32_t m_sizeWord;
    uint32_t m_scratchSize;
    uint32_t m_flags;
    JobFunction m_function;
    uint32_t m_hasOutput;   // the output buffer follows the lists
    uint32_t m_unused;
    // Integers, buffers, constant buffers, then the output buffer if any.
    alignas(16) unsigned char m_lists[sizeof(int64_t) * JobRecord::kMaxInts +
                                      sizeof(JobRecord::Buffer) * (JobRecord::kMaxBuffers + 1) +
                                      sizeof(JobRecord::ConstBuffer) * JobRecord::kMaxConstBuffers];
};
static_assert(offsetof(PackedRingEntry, m_lists) == 64, "the header fills one cache line");
static_assert(std::is_trivially_copyable_v<PackedRingEntry>);

// Packs an entry of `type` (the record only for a job).
void PackRingEntry(PackedRingEntry& to, int32_t type, const JobRecord* record, JobChainImpl* chain);
void UnpackRingRecord(JobRecord& to, const PackedRingEntry& from);
void UnpackRingEntry(JobRingEntry& to, const PackedRingEntry& from);

// Lock order: a chain lock, then the ring lock; never two chain locks.
// Fields that different threads write at different times sit on cache lines
// of their own: idle workers spin on the job tokens, a helping waiter reads the
// hints, and whoever holds the lock writes the indices.
//
// Entries meant for one worker (lanes) are also claimed without the lock, by
// that worker: it turns the entry's tag from its own into kClaimedTag, copies
// the entry and leaves a hole. Every taker claims a worker's entry that way,
// so only one of them gets it; a tag becomes a worker's only once its entry is
// written, and slots outside the read and write indices are always holes.
struct JobRing {
    alignas(64) std::mutex m_lock;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
    // Chains whose ready entries found the ring full; each holds one pending
    // count while listed. The next worker to take an entry retries one of them.
    JobChainImplWithThreads* m_stalledHead = nullptr;
    // Producers off the workers that wait for the ring to have room.
    int32_t m_spaceWaiters = 0;
    // Entries in the ring, written under the lock and read without it by a
    // helping waiter, so that it looks without taking the lock.
    alignas(64) std::atomic<uint32_t> m_sizeHint{0};
    // The read index, likewise: a worker about to take an entry fetches its
    // cache lines before it takes the lock, so that the copy made under the
    // lock does not wait for them one after another.
    std::atomic<uint32_t> m_readHint{0};
    // Per entry, the worker it is meant for (kAnyWorkerTag: any). Kept apart
    // from the entries so that a worker looks for its own without touching them.
    // Changed under the lock, except where a worker claims its own entries.
    alignas(64) std::atomic<uint8_t> m_workerTags[kJobRingSize];
    // Acquire: a hole left by a claimer that held no lock is read after its copy.
    uint8_t TagLocked(uint32_t index) const { return m_workerTags[index].load(std::memory_order_acquire); }
    // Takes the entry at `index` for copying if its tag still reads `tag`;
    // false for a hole, an entry being copied, or one another thread claimed
    // first. The one step every taker uses, with the ring lock or without.
    bool Claim(uint32_t index, uint8_t tag) {
        if (tag == kHoleTag || tag == kClaimedTag) return false;
        return m_workerTags[index].compare_exchange_strong(tag, kClaimedTag, std::memory_order_acquire,
                                                           std::memory_order_relaxed);
    }
    // Per entry, the chain of a job entry (else null), likewise apart.
    JobChainImpl* m_jobChains[kJobRingSize]{};
    PackedRingEntry m_entries[kJobRingSize]{};
    std::condition_variable m_space;
    // Released once for every entry written; workers sleep on it.
    alignas(64) JobTokens m_jobs;

    JobRing() { ResetLocked(); }
    // Empty: both indices at 0 and every slot a hole.
    void ResetLocked() {
        m_read = m_write = 0;
        for (auto& tag : m_workerTags) tag.store(kHoleTag, std::memory_order_relaxed);
        UpdateSizeHintLocked();
    }
    void UpdateSizeHintLocked() {
        m_sizeHint.store((m_write + kJobRingSize - m_read) % kJobRingSize, std::memory_order_relaxed);
        m_readHint.store(m_read, std::memory_order_relaxed);
    }
    // An entry taken out of order stays in the ring as an empty one; the read
    // index passes empty entries (SkipHolesLocked), so that the entry it names
    // is a real one or one being copied. An empty entry is known by its tag
    // alone: every reader looks at the tag first, and the entry and its chain
    // slot keep what they held until they are written again (a taker writes one
    // cache line, not three). Release: the copy comes first.
    void MarkTaken(uint32_t index) { m_workerTags[index].store(kHoleTag, std::memory_order_release); }
    void SkipHolesLocked() {
        const uint32_t read = m_read;
        while (m_read != m_write && TagLocked(m_read) == kHoleTag) m_read = (m_read + 1) % kJobRingSize;
        if (m_read != read) UpdateSizeHintLocked();
    }
    bool EmptyLocked() {
        SkipHolesLocked();
        return m_read == m_write;
    }
    bool FullLocked() {
        SkipHolesLocked();
        return (m_write + 1) % kJobRingSize == m_read;
    }
    // Writes an entry of `type` (the record only for a job) at the write index,
    // then its tag: a worker may claim it without the lock from then on. The
    // hints are left to the caller, once it has written all its entries (idle
    // workers read them, and each store would fetch their line back).
    void PushEntryLocked(int32_t type, const JobRecord* record, JobChainImpl* chain, uint8_t workerTag = kAnyWorkerTag);
};

JobRing& GetJobRing();

// Hints only, taken without the lock (the entries may change before it is
// taken): they start moving the cache lines an entry copy under the lock would
// otherwise wait for one after another, while no thread waits for the lock.
//
// The entries meant for the worker with `tag` (else the one at the read index).
inline void PrefetchEntriesFor(const JobRing& ring, uint8_t tag) {
    const uint32_t size = ring.m_sizeHint.load(std::memory_order_relaxed);
    if (size == 0) return;
    const uint32_t read = ring.m_readHint.load(std::memory_order_relaxed) % kJobRingSize;
    int32_t found = 0;
    for (uint32_t n = 0; n < size && n < kJobRingSize && found < kTakeMax; ++n) {
        const uint32_t index = (read + n) % kJobRingSize;
        if (ring.m_workerTags[index].load(std::memory_order_relaxed) != tag) continue;
        const char* bytes = reinterpret_cast<const char*>(&ring.m_entries[index]);
        __builtin_prefetch(bytes);
        __builtin_prefetch(bytes + 64);
        ++found;
    }
    if (found == 0) {
        const char* bytes = reinterpret_cast<const char*>(&ring.m_entries[read]);
        __builtin_prefetch(bytes);
        __builtin_prefetch(bytes + 64);
    }
}

// The slots the next `count` entries will be written to, for writing.
inline void PrefetchSlotsToWrite(const JobRing& ring, int32_t count) {
    const uint32_t write = (ring.m_readHint.load(std::memory_order_relaxed) +
                            ring.m_sizeHint.load(std::memory_order_relaxed)) % kJobRingSize;
    for (int32_t n = 0; n < count && n < static_cast<int32_t>(kJobRingSize); ++n) {
        const char* bytes = reinterpret_cast<const char*>(&ring.m_entries[(write + n) % kJobRingSize]);
        qel::PrefetchForWrite(bytes);
        qel::PrefetchForWrite(bytes + 64);
    }
}

// Blocks, holding no lock, until the ring has room for one entry.
void WaitForJobRingSpace();

}  // namespace qel::jobs_detail
