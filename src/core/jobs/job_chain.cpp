#include "core/jobs/job_chain.h"

#include "core/fatal/fatal_error.h"
#include "core/jobs/job_ring.h"
#include "core/jobs/job_system.h"

#include <chrono>
#include <new>

namespace qel {

namespace {

bool IsReady(int32_t type) { return type == kJobEntryJob || type == kJobEntrySignal; }

void CheckRecord(const JobRecord& record) {
    if (record.m_function.m_function == nullptr) FatalError("Job record without a job function\n");
}

}  // namespace

JobChainImpl::~JobChainImpl() = default;

// ---------------------------------------------------------------------------
// Threaded chain

JobChainImplWithThreads::JobChainImplWithThreads() : m_queue{} {}

JobChainImplWithThreads::~JobChainImplWithThreads() { WaitUntilDone(); }

void JobChainImplWithThreads::NotifyLocked() {
    // Under the chain lock, so that a waiter can only return, and free the chain,
    // after this thread has let go of it.
    if (m_sleepers != 0) m_changed.notify_all();
}

void JobChainImplWithThreads::WaitForChangeLocked(std::unique_lock<std::mutex>& lock) {
    ++m_sleepers;
    m_changed.wait(lock);
    --m_sleepers;
}

// Writes a job or signal straight into the ring when this chain holds nothing
// back; otherwise queues it behind what is held back.
void JobChainImplWithThreads::AddToRing(int32_t type, const JobRecord* record, JobChainImpl* chain) {
    jobs_detail::JobRing& ring = jobs_detail::GetJobRing();
    std::unique_lock<std::mutex> lock(jobs_detail::LockSpinning(m_lock), std::adopt_lock);
    for (;;) {
        if (QueueEmpty()) {
            std::unique_lock<std::mutex> ringLock(jobs_detail::LockSpinning(ring.m_lock), std::adopt_lock);
            if (!ring.FullLocked()) {
                ring.PushEntryLocked(type, record, chain);
                ring.UpdateSizeHintLocked();
                if (type == kJobEntryJob) m_inRing.fetch_add(1, std::memory_order_relaxed);
                ringLock.unlock();
                if (type == kJobEntryJob) AddPendingLocked(1);
                ring.m_jobs.Release();
                return;
            }
            if (!IsJobWorkerThread()) {
                // Wait holding no lock: workers need the chain locks to finish jobs.
                ringLock.unlock();
                lock.unlock();
                jobs_detail::WaitForJobRingSpace();
                lock.lock();
                continue;
            }
            // A worker never waits for the ring: the entry is queued and released
            // by the next worker that takes an entry from the ring.
        } else if (QueueFull()) {
            WaitForChangeLocked(lock);
            continue;
        }
        JobRingEntry& entry = m_queue[m_tail];
        entry.m_type = type;
        if (record != nullptr) CopyFilledJobRecord(entry.m_record, *record);
        entry.m_waitCount = 0;
        entry.m_chain = chain;
        m_tail = (m_tail + 1) % kQueueSize;
        if (IsReady(m_queue[m_head].m_type) && ReleaseReadyEntries()) NotifyLocked();
        return;
    }
}

void JobChainImplWithThreads::AddJob(const JobRecord& record) {
    CheckRecord(record);
    if (!JobWorkersExist()) {
        // The workers were stopped after this chain was made: nothing would ever
        // take the job from the ring. With nothing held back the job runs here,
        // on its own copy as on a worker; behind a wait or unfinished jobs it
        // could only hang.
        {
            std::lock_guard<std::mutex> lock(jobs_detail::LockSpinning(m_lock), std::adopt_lock);
            if (!Done())
                FatalError("Job added to a threaded job chain after the worker threads stopped, behind work that "
                           "can no longer run\n");
        }
        JobRecord copy = record;
        copy.m_function.m_function(&copy);
        return;
    }
    AddToRing(kJobEntryJob, &record, this);
}

void JobChainImplWithThreads::AddSignal(JobChainImpl* target) {
    if (target == nullptr) return;
    AddToRing(kJobEntrySignal, nullptr, target);
}

void JobChainImplWithThreads::AddBarrier() {
    std::unique_lock<std::mutex> lock(jobs_detail::LockSpinning(m_lock), std::adopt_lock);
    while (QueueFull()) WaitForChangeLocked(lock);
    // Nothing queued and nothing pending: there is nothing to wait for.
    if (QueueEmpty() && m_pending == 0) return;
    JobRingEntry& entry = m_queue[m_tail];
    entry.m_type = kJobEntryBarrier;
    entry.m_chain = nullptr;
    m_tail = (m_tail + 1) % kQueueSize;
}

void JobChainImplWithThreads::AddWait(int32_t count) {
    if (count < 1) return;
    std::unique_lock<std::mutex> lock(jobs_detail::LockSpinning(m_lock), std::adopt_lock);
    while (QueueFull()) WaitForChangeLocked(lock);
    JobRingEntry& entry = m_queue[m_tail];
    entry.m_type = kJobEntryWait;
    entry.m_waitCount = count;
    entry.m_chain = nullptr;
    m_tail = (m_tail + 1) % kQueueSize;
}

void JobChainImplWithThreads::WaitUntilDone() {
    std::unique_lock<std::mutex> lock(jobs_detail::LockSpinning(m_lock), std::adopt_lock);
    while (!Done()) {
        // Work left behind when the workers stopped never finishes.
        if (!JobWorkersExist())
            FatalError("Job chain waited for after the worker threads stopped with %d jobs unfinished\n", m_pending);
        WaitForChangeLocked(lock);
    }
}

void JobChainImpl::AddJobs(const JobRecord* records, int32_t count, const int32_t* /*lanes*/) {
    for (int32_t i = 0; i < count; ++i) AddJob(records[i]);
}

void JobChainImplWithThreads::AddJobs(const JobRecord* records, int32_t count, const int32_t* lanes) {
    if (count <= 0) return;
    for (int32_t i = 0; i < count; ++i) CheckRecord(records[i]);
    int32_t written = 0;
    if (JobWorkersExist()) {
        jobs_detail::JobRing& ring = jobs_detail::GetJobRing();
        jobs_detail::PrefetchSlotsToWrite(ring, count);
        {
            std::lock_guard<std::mutex> lock(jobs_detail::LockSpinning(m_lock), std::adopt_lock);
            // Only with nothing held back may the jobs go straight into the ring.
            if (QueueEmpty()) {
                std::lock_guard<std::mutex> ringLock(jobs_detail::LockSpinning(ring.m_lock), std::adopt_lock);
                for (; written < count && !ring.FullLocked(); ++written) {
                    ring.PushEntryLocked(kJobEntryJob, &records[written], this,
                                         lanes != nullptr ? jobs_detail::WorkerTagForLane(lanes[written])
                                                          : jobs_detail::kAnyWorkerTag);
                }
                ring.UpdateSizeHintLocked();
                m_inRing.fetch_add(written, std::memory_order_relaxed);
                AddPendingLocked(written);
            }
        }
        if (written > 0) ring.m_jobs.Release(written);
    }
    // What did not fit (or must queue behind held entries) goes the usual way.
    for (int32_t i = written; i < count; ++i) AddJob(records[i]);
}

void JobChainImplWithThreads::WaitHelping() {
    if (!JobWorkersExist()) {
        WaitUntilDone();
        return;
    }
    jobs_detail::JobRing& ring = jobs_detail::GetJobRing();
    using Clock = std::chrono::steady_clock;
    auto spinUntil = Clock::now() + std::chrono::microseconds(jobs_detail::kHelperSpinMicros);
    for (;;) {
        // This chain's jobs from the ring, wherever they stand: jobs in the ring
        // have passed the chain's barriers and may run in any order. The slots
        // are left empty. First every job meant for this thread (lanes, see
        // AddJobs), in one visit; else the oldest meant for any thread; else
        // the newest meant for a worker, which reaches it last.
        JobRecord records[jobs_detail::kTakeMax];
        int32_t taken = 0;
        if (m_inRing.load(std::memory_order_relaxed) != 0) {
            constexpr uint32_t kSize = jobs_detail::kJobRingSize;
            std::lock_guard<std::mutex> ringLock(jobs_detail::LockSpinning(ring.m_lock), std::adopt_lock);
            ring.SkipHolesLocked();
            const uint32_t size = (ring.m_write + kSize - ring.m_read) % kSize;
            uint32_t picks[jobs_detail::kTakeMax];
            int32_t found = 0;
            uint32_t oldestAny = size, newestOther = size;
            for (uint32_t n = 0; n < size && found < jobs_detail::kTakeMax; ++n) {
                const uint32_t index = (ring.m_read + n) % kSize;
                // An empty entry's chain slot is stale: the tag goes first.
                const uint8_t tag = ring.TagLocked(index);
                if (tag == jobs_detail::kHoleTag || tag == jobs_detail::kClaimedTag || ring.m_jobChains[index] != this)
                    continue;
                if (tag == jobs_detail::kHelperTag) {
                    picks[found++] = n;
                } else if (tag == jobs_detail::kAnyWorkerTag) {
                    if (oldestAny == size) oldestAny = n;
                } else {
                    newestOther = n;
                }
            }
            if (found == 0 && (oldestAny < size || newestOther < size))
                picks[found++] = oldestAny < size ? oldestAny : newestOther;
            for (int32_t k = 0; k < found; ++k) {
                const uint32_t index = (ring.m_read + picks[k]) % kSize;
                // A worker's entry may have been claimed by its worker meanwhile.
                if (!ring.Claim(index, ring.TagLocked(index))) continue;
                UnpackRingRecord(records[taken++], ring.m_entries[index]);
                ring.MarkTaken(index);
            }
            if (taken > 0) {
                ring.SkipHolesLocked();
                m_inRing.fetch_sub(taken, std::memory_order_relaxed);
            }
        }
        if (taken > 0) {
            for (int32_t k = 0; k < taken; ++k) records[k].m_function.m_function(&records[k]);
            FinishJobs(taken);
            continue;
        }
        if (Clock::now() < spinUntil) {
            // The rest runs on workers and is short: look again soon. The chain
            // lock is only tried once no job seems pending (the workers take it
            // to finish each job), and one held by a worker is not waited for.
            if (m_pendingHint.load(std::memory_order_relaxed) != 0) {
                // Read-only looks at one line cost the workers nothing until
                // one of them writes it; the frame waits on the last of them.
                for (int32_t k = 0; k < 2; ++k) jobs_detail::CpuRelax();
                continue;
            }
            // The count reads 0 while the last worker still holds the lock to
            // finish: it lets go within a few hundred nanoseconds.
            std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
            if (lock.owns_lock() && Done()) return;
            if (lock.owns_lock()) lock.unlock();
            for (int32_t k = 0; k < 2; ++k) jobs_detail::CpuRelax();
            continue;
        }
        std::unique_lock<std::mutex> lock(jobs_detail::LockSpinning(m_lock), std::adopt_lock);
        if (Done()) return;
        if (!JobWorkersExist())
            FatalError("Job chain waited for after the worker threads stopped with %d jobs unfinished\n", m_pending);
        WaitForChangeLocked(lock);
        lock.unlock();
        spinUntil = Clock::now() + std::chrono::microseconds(jobs_detail::kHelperSpinMicros);
    }
}

// Moves the jobs and signals at the head into the ring, skipping waits that have
// had all their signals; stops at a barrier or an open wait. When the ring is
// full the chain goes on the stalled list instead.
bool JobChainImplWithThreads::ReleaseReadyEntries() {
    // Nothing held: the ring lock is not needed (this runs after every job).
    if (QueueEmpty()) return false;
    jobs_detail::JobRing& ring = jobs_detail::GetJobRing();
    ptrdiff_t released = 0;
    bool moved = false;
    {
        std::lock_guard<std::mutex> ringLock(jobs_detail::LockSpinning(ring.m_lock), std::adopt_lock);
        while (!QueueEmpty()) {
            JobRingEntry& head = m_queue[m_head];
            if (head.m_type == kJobEntryWait && head.m_waitCount <= 0) {
                m_head = (m_head + 1) % kQueueSize;
                moved = true;
                continue;
            }
            if (!IsReady(head.m_type)) break;
            if (ring.FullLocked()) {
                if (!m_stalled) {
                    m_stalled = true;
                    m_nextStalled = ring.m_stalledHead;
                    ring.m_stalledHead = this;
                    AddPendingLocked(1);
                }
                break;
            }
            ring.PushEntryLocked(head.m_type, &head.m_record, head.m_chain);
            if (head.m_type == kJobEntryJob) {
                AddPendingLocked(1);
                m_inRing.fetch_add(1, std::memory_order_relaxed);
            }
            m_head = (m_head + 1) % kQueueSize;
            moved = true;
            ++released;
        }
        if (released != 0) ring.UpdateSizeHintLocked();
    }
    if (released != 0) ring.m_jobs.Release(released);
    return moved;
}

// Passes barriers once nothing before them is pending and releases what follows.
// Signals released here are not pending, so a barrier behind them is passed at
// once rather than left waiting for a job that will never finish.
void JobChainImplWithThreads::AdvanceLocked() {
    bool moved = false;
    for (;;) {
        if (m_pending == 0) {
            while (!QueueEmpty() && m_queue[m_head].m_type == kJobEntryBarrier) {
                m_head = (m_head + 1) % kQueueSize;
                moved = true;
            }
        }
        moved = ReleaseReadyEntries() || moved;
        if (m_pending != 0 || QueueEmpty() || m_queue[m_head].m_type != kJobEntryBarrier) break;
    }
    // Sleepers wait either for the chain to be done or for room in its queue.
    if (moved || Done()) NotifyLocked();
}

void JobChainImplWithThreads::FinishJobs(int32_t count) {
    std::lock_guard<std::mutex> lock(jobs_detail::LockSpinning(m_lock), std::adopt_lock);
    AddPendingLocked(-count);
    AdvanceLocked();
}

void JobChainImplWithThreads::ServiceStall() {
    std::lock_guard<std::mutex> lock(jobs_detail::LockSpinning(m_lock), std::adopt_lock);
    AddPendingLocked(-1);  // the count the chain held while listed
    AdvanceLocked();
}

void JobChainImplWithThreads::ReceiveSignal() {
    std::lock_guard<std::mutex> lock(jobs_detail::LockSpinning(m_lock), std::adopt_lock);
    // Entries before the first open wait are only ready entries the full ring has
    // not taken yet (or waits already satisfied): logically the wait is the head.
    for (uint32_t i = m_head; i != m_tail; i = (i + 1) % kQueueSize) {
        JobRingEntry& entry = m_queue[i];
        if (IsReady(entry.m_type) || (entry.m_type == kJobEntryWait && entry.m_waitCount <= 0)) continue;
        if (entry.m_type == kJobEntryWait && --entry.m_waitCount == 0) AdvanceLocked();
        break;
    }
}

// ---------------------------------------------------------------------------
// Unthreaded chain

JobChainImplWithoutThreads::JobChainImplWithoutThreads() : m_queue{} {}

JobChainImplWithoutThreads::~JobChainImplWithoutThreads() {
    // Jobs still waiting for a signal never got it: drop them.
    for (; m_head != m_tail; m_head = (m_head + 1) % kQueueSize) {
        if (m_queue[m_head].m_type == kJobEntryJob) delete static_cast<JobRecord*>(m_queue[m_head].m_pointer);
    }
}

void JobChainImplWithoutThreads::CheckRoom() const {
    if ((m_tail + 1) % kQueueSize == m_head) {
        FatalError("Job chain queue full: %u entries wait for a signal\n", kQueueSize - 1);
    }
}

void JobChainImplWithoutThreads::Append(int32_t type, int32_t waitCount, void* pointer) {
    CheckRoom();
    m_queue[m_tail] = Entry{type, waitCount, pointer};
    m_tail = (m_tail + 1) % kQueueSize;
}

void JobChainImplWithoutThreads::AddJob(const JobRecord& record) {
    CheckRecord(record);
    if (m_head == m_tail) {
        // The job gets its own copy, as on a worker.
        JobRecord copy;
        CopyFilledJobRecord(copy, record);
        copy.m_function.m_function(&copy);
        return;
    }
    CheckRoom();
    Append(kJobEntryJob, 0, new JobRecord(record));
}

void JobChainImplWithoutThreads::AddWait(int32_t count) {
    if (count < 1) return;
    Append(kJobEntryWait, count, nullptr);
}

void JobChainImplWithoutThreads::AddSignal(JobChainImpl* target) {
    if (target == nullptr) return;
    if (m_head == m_tail) {
        target->ReceiveSignal();
        return;
    }
    Append(kJobEntrySignal, 0, target);
}

void JobChainImplWithoutThreads::ReceiveSignal() {
    if (m_head == m_tail || m_queue[m_head].m_type != kJobEntryWait) return;
    if (--m_queue[m_head].m_waitCount != 0) return;
    m_head = (m_head + 1) % kQueueSize;
    // The head moves before each entry runs, so that a job or signal that adds to
    // this chain sees the queue as it now is.
    while (m_head != m_tail && m_queue[m_head].m_type != kJobEntryWait) {
        const Entry entry = m_queue[m_head];
        m_head = (m_head + 1) % kQueueSize;
        if (entry.m_type == kJobEntryJob) {
            auto* record = static_cast<JobRecord*>(entry.m_pointer);
            record->m_function.m_function(record);
            delete record;
        } else if (entry.m_type == kJobEntrySignal) {
            static_cast<JobChainImpl*>(entry.m_pointer)->ReceiveSignal();
        }
    }
}

// ---------------------------------------------------------------------------
// Handle

JobChain::JobChain() {
    if (JobWorkersExist()) {
        m_impl = new (std::nothrow) JobChainImplWithThreads();
    } else {
        m_impl = new (std::nothrow) JobChainImplWithoutThreads();
    }
}

void JobChain::AddJob(const JobRecord& record) {
    if (m_impl == nullptr) FatalError("Job added to a job chain that has no implementation\n");
    m_impl->AddJob(record);
}

void JobChain::AddJobs(const JobRecord* records, int32_t count, const int32_t* lanes) {
    if (m_impl == nullptr) FatalError("Job added to a job chain that has no implementation\n");
    m_impl->AddJobs(records, count, lanes);
}

void JobChain::WaitHelping() {
    if (m_impl != nullptr) m_impl->WaitHelping();
}

void JobChain::PrepareToAdd(int32_t count) {
    if (m_impl != nullptr && count > 0) m_impl->PrepareToAdd(count);
}

void JobChainImplWithThreads::PrepareToAdd(int32_t count) {
    if (!JobWorkersExist()) return;
    jobs_detail::JobRing& ring = jobs_detail::GetJobRing();
    jobs_detail::PrefetchSlotsToWrite(ring, count);
    PrefetchForWrite(&ring.m_lock);
    PrefetchForWrite(&ring.m_sizeHint);
    for (uint32_t n = 0; n < jobs_detail::kJobRingSize; n += 64) PrefetchForWrite(&ring.m_workerTags[n]);
    PrefetchForWrite(&m_lock);
    PrefetchForWrite(&m_pendingHint);
    PrefetchForWrite(&m_inRing);
}

void JobChain::AddBarrier() {
    if (m_impl != nullptr) m_impl->AddBarrier();
}

void JobChain::Reset() {
    if (m_impl != nullptr) m_impl->Reset();
}

void JobChain::Wait() {
    if (m_impl != nullptr) m_impl->WaitUntilDone();
}

void JobChain::Destroy() {
    delete m_impl;
    m_impl = nullptr;
}

}  // namespace qel
