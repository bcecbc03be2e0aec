// The global job ring shared by the chains and the workers. Internal to core_jobs.
#pragma once
#include "core/jobs/job_chain.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <semaphore>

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

// One short pause of a spinning thread.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Lock order: a chain lock, then the ring lock; never two chain locks.
struct JobRing {
    std::mutex m_lock;
    JobRingEntry m_entries[kJobRingSize]{};
    uint32_t m_read = 0;
    uint32_t m_write = 0;
    // Entries in the ring, written under the lock and read without it by a
    // helping waiter, so that it looks without taking the lock.
    std::atomic<uint32_t> m_sizeHint{0};
    // Chains whose ready entries found the ring full; each holds one pending
    // count while listed. The next worker to take an entry retries one of them.
    JobChainImplWithThreads* m_stalledHead = nullptr;
    // Producers off the workers that wait for the ring to have room.
    int32_t m_spaceWaiters = 0;
    std::condition_variable m_space;
    // Released once for every entry written; workers sleep on it.
    std::counting_semaphore<> m_jobs{0};

    void UpdateSizeHintLocked() {
        m_sizeHint.store((m_write + kJobRingSize - m_read) % kJobRingSize, std::memory_order_relaxed);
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

// Blocks, holding no lock, until the ring has room for one entry.
void WaitForJobRingSpace();

}  // namespace qel::jobs_detail
