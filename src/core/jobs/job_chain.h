// Job chains order the jobs handed to them: jobs of one chain run in any order
// and in parallel unless a barrier or a wait stands between them; chains are
// independent of each other, and one chain can release another with a signal.
//
// With worker threads a chain is a JobChainImplWithThreads; without (one
// processor, or a worker count of 0) it is a JobChainImplWithoutThreads that runs
// each job on the calling thread before AddJob returns.
#pragma once
#include "core/jobs/job_record.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qel {

class JobChainImpl;

// A job any thread may take first (JobChainImpl::AddJobs).
constexpr int32_t kJobAnyLane = -1;

enum JobEntryType : int32_t {
    kJobEntryNone = 0,
    kJobEntryJob = 1,
    kJobEntryWait = 2,
    kJobEntrySignal = 3,
    kJobEntryBarrier = 4,
};

// One slot of the global ring or of a threaded chain's queue.
struct JobRingEntry {
    int32_t m_type;
    JobRecord m_record;   // kJobEntryJob
    int32_t m_waitCount;  // kJobEntryWait: signals still awaited
    JobChainImpl* m_chain;  // kJobEntryJob: the owning chain; kJobEntrySignal: the chain to signal
};

class JobChainImpl {
public:
    virtual ~JobChainImpl();
    // The record is copied; the caller may reuse or drop it at once. It must name
    // a job function.
    virtual void AddJob(const JobRecord& record) = 0;
    // Entries added after the barrier start only when every job added before it
    // has finished.
    virtual void AddBarrier() = 0;
    // Called after Wait, before the chain is filled again.
    virtual void Reset() = 0;
    // Holds back the entries added after it until `count` signals have arrived.
    // A count below 1 waits for nothing and is not queued.
    virtual void AddWait(int32_t count) = 0;
    // Sends one signal to `target`; at once when this chain holds nothing back,
    // else when the entries before it are released. The signal is not a job: a
    // barrier before it is needed to signal only after this chain's jobs. The
    // target must outlive the signal and be of the same kind as this chain (all
    // chains made while workers run are threaded). A signal that finds no wait at
    // the head of the target's queue has no effect.
    virtual void AddSignal(JobChainImpl* target) = 0;
    // Returns when nothing is queued and no job is pending.
    virtual void WaitUntilDone() = 0;
    // Delivery of one signal sent by AddSignal.
    virtual void ReceiveSignal() = 0;
    // AddJob for each record in turn, as one request: the threaded chain takes
    // the locks once and wakes the workers once for all of them.
    //
    // With `lanes`, record i is meant for lane lanes[i] (kJobAnyLane: any): lane
    // 0 and every (workers + 1)-th lane after it belong to the thread that will
    // wait for the chain with WaitHelping, each other lane to one worker. A
    // thread takes the jobs meant for it first, several at once (a worker
    // without the ring lock), and others' only when it has none left (the
    // newest first, which their own thread would reach last). A caller that
    // queues the same kind of work every frame in the same order keeps each
    // piece on one thread, whose cache still holds that piece's data from the
    // frame before. Jobs queued on lanes must never wait for other jobs: a
    // thread may hold several at once.
    virtual void AddJobs(const JobRecord* records, int32_t count, const int32_t* lanes = nullptr);
    // WaitUntilDone, but the calling thread runs this chain's jobs still in the
    // ring rather than sleep while they wait for a worker. Only for chains whose
    // jobs never wait for anything.
    virtual void WaitHelping() { WaitUntilDone(); }
    // Fetches for writing what adding jobs will write (JobChain::PrepareToAdd).
    virtual void PrepareToAdd(int32_t /*count*/) {}
};

class JobChainImplWithThreads final : public JobChainImpl {
public:
    static constexpr uint32_t kQueueSize = 32;

    JobChainImplWithThreads();
    // Waits until the chain is done.
    ~JobChainImplWithThreads() override;

    // AddJob, AddSignal, AddWait and AddBarrier wait while this chain's queue is
    // full; AddJob and AddSignal called off the workers also wait while the
    // global ring is full. Jobs may add to chains, but a job that waits for room
    // in a queue only other jobs can empty may stall every worker.
    void AddJob(const JobRecord& record) override;
    void AddBarrier() override;
    void Reset() override {}
    void AddWait(int32_t count) override;
    void AddSignal(JobChainImpl* target) override;
    void WaitUntilDone() override;
    void PrepareToAdd(int32_t count) override;
    void ReceiveSignal() override;
    void AddJobs(const JobRecord* records, int32_t count, const int32_t* lanes = nullptr) override;
    void WaitHelping() override;

    // Worker side: `count` jobs of this chain have run.
    void FinishJobs(int32_t count = 1);
    // Worker side: retry releasing entries that found the ring full; called by
    // the worker that took the chain off the stalled list.
    void ServiceStall();

    // Guarded by the ring lock: the list of chains with released entries that
    // found the ring full.
    JobChainImplWithThreads* m_nextStalled = nullptr;
    bool m_stalled = false;

private:
    bool QueueEmpty() const { return m_head == m_tail; }
    bool QueueFull() const { return ((m_tail + 1) % kQueueSize) == m_head; }
    bool Done() const { return QueueEmpty() && m_pending == 0; }
    void AddToRing(int32_t type, const JobRecord* record, JobChainImpl* chain);
    // The rest run with the chain lock held.
    void WaitForChangeLocked(std::unique_lock<std::mutex>& lock);
    bool ReleaseReadyEntries();  // true when the head moved
    void AdvanceLocked();
    void NotifyLocked();

    JobRingEntry m_queue[kQueueSize];
    // The lock and what is changed under it share one cache line: a worker
    // finishing its jobs fetches one line.
    alignas(64) std::mutex m_lock;
    uint32_t m_head = 0;
    uint32_t m_tail = 0;
    // Jobs of this chain in the ring or running, plus one while the chain is on
    // the stalled list, so that a chain is never done while a worker may still
    // reach it.
    int32_t m_pending = 0;
    int32_t m_sleepers = 0;
    std::condition_variable m_changed;
    void AddPendingLocked(int32_t delta) {
        m_pending += delta;
        m_pendingHint.store(m_pending, std::memory_order_relaxed);
    }
    // m_pending as last set, read without the lock by a helping waiter; on a
    // line of its own with m_inRing, which the waiter reads as often, away from
    // the lock the workers take to finish their jobs.
    alignas(64) std::atomic<int32_t> m_pendingHint{0};

public:
    // This chain's jobs in the ring, not yet taken: changed under the ring lock,
    // read without it by a helping waiter, which looks in the ring only when
    // there is something of its own to find.
    std::atomic<int32_t> m_inRing{0};
};

// Everything runs on the calling thread; no locks.
class JobChainImplWithoutThreads final : public JobChainImpl {
public:
    static constexpr uint32_t kQueueSize = 32;

    JobChainImplWithoutThreads();
    // Jobs still queued behind a wait are dropped without running.
    ~JobChainImplWithoutThreads() override;

    // A full queue (31 entries held behind a wait) ends the process: nothing on
    // this thread could ever empty it.
    void AddJob(const JobRecord& record) override;
    void AddBarrier() override {}
    void Reset() override {}
    void AddWait(int32_t count) override;
    void AddSignal(JobChainImpl* target) override;
    void WaitUntilDone() override {}
    void ReceiveSignal() override;

private:
    struct Entry {
        int32_t m_type;
        int32_t m_waitCount;  // kJobEntryWait
        void* m_pointer;      // kJobEntryJob: heap copy of the record; kJobEntrySignal: the target
    };
    void CheckRoom() const;
    void Append(int32_t type, int32_t waitCount, void* pointer);

    Entry m_queue[kQueueSize];
    uint32_t m_head = 0;
    uint32_t m_tail = 0;
};

// The handle subsystems hold.
class JobChain {
public:
    // Threaded when workers exist, else unthreaded.
    JobChain();
    ~JobChain() { Destroy(); }
    JobChain(const JobChain&) = delete;
    JobChain& operator=(const JobChain&) = delete;

    void AddJob(const JobRecord& record);
    // The records' jobs with one wake-up of the workers (JobChainImpl::AddJobs).
    void AddJobs(const JobRecord* records, int32_t count, const int32_t* lanes = nullptr);
    void AddBarrier();
    void Reset();
    // Returns when the chain has nothing queued and no job pending.
    void Wait();
    // The same, running the chain's jobs not yet taken by a worker on this
    // thread (JobChainImpl::WaitHelping).
    void WaitHelping();
    // A hint that about `count` jobs will be added soon: the ring slots they
    // will take, and the locks and counts adding them writes, are fetched for
    // writing now (their last writers ran on other processors), so that adding
    // them later does not wait for each cache line in turn.
    void PrepareToAdd(int32_t count);
    // Waits for the chain, then frees it; later Wait and Reset do nothing.
    void Destroy();

    // For AddWait and AddSignal, which have no forwarder. Null after Destroy.
    JobChainImpl* GetImpl() const { return m_impl; }

private:
    JobChainImpl* m_impl = nullptr;
};

}  // namespace qel
