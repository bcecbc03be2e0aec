// The global job ring shared by the chains and the workers. Internal to core_jobs.
#pragma once
#include "core/jobs/job_chain.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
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
    // Spins for a while, then sleeps until a token is released.
    void Acquire();

private:
    std::atomic<int64_t> m_count{0};
    std::atomic<int32_t> m_sleepers{0};
    std::mutex m_lock;
    std::condition_variable m_wake;
};

// Lock order: a chain lock, then the ring lock; never two chain locks.
struct JobRing {
    std::mutex m_lock;
    JobRingEntry m_entries[kJobRingSize]{};
    uint32_t m_read = 0;
    uint32_t m_write = 0;
    // Entries in the ring, written under the lock and read without it by a
    // helping waiter, so that it looks without taking the lock.
    std::atomic<uint32_t> m_sizeHint{0};
    // The read index, likewise: a worker about to take an entry fetches its
    // cache lines before it takes the lock, so that the copy made under the
    // lock does not wait for them one after another.
    std::atomic<uint32_t> m_readHint{0};
    // Chains whose ready entries found the ring full; each holds one pending
    // count while listed. The next worker to take an entry retries one of them.
    JobChainImplWithThreads* m_stalledHead = nullptr;
    // Producers off the workers that wait for the ring to have room.
    int32_t m_spaceWaiters = 0;
    std::condition_variable m_space;
    // Released once for every entry written; workers sleep on it.
    JobTokens m_jobs;

    void UpdateSizeHintLocked() {
        m_sizeHint.store((m_write + kJobRingSize - m_read) % kJobRingSize, std::memory_order_relaxed);
        m_readHint.store(m_read, std::memory_order_relaxed);
    }
    bool EmptyLocked() const { return m_read == m_write; }
    bool FullLocked() const { return (m_write + 1) % kJobRingSize == m_read; }
    JobRingEntry& PushSlotLocked() {
        JobRingEntry& slot = m_entries[m_write];
        m_write = (m_write + 1) % kJobRingSize;
        UpdateSizeHintLocked();
        return slot;
    }
};

JobRing& GetJobRing();

// Asks for the cache lines of the entry at the ring's read index, if any (a
// hint only: the entry may be taken by another thread first).
inline void PrefetchNextEntry(const JobRing& ring) {
    if (ring.m_sizeHint.load(std::memory_order_relaxed) == 0) return;
    const uint32_t read = ring.m_readHint.load(std::memory_order_relaxed) % kJobRingSize;
    const char* bytes = reinterpret_cast<const char*>(&ring.m_entries[read]);
    for (size_t offset = 0; offset < sizeof(JobRingEntry); offset += 64) __builtin_prefetch(bytes + offset);
}

// Blocks, holding no lock, until the ring has room for one entry.
void WaitForJobRingSpace();

}  // namespace qel::jobs_detail
