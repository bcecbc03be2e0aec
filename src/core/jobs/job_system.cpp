#include "core/jobs/job_system.h"

#include "core/jobs/job_chain.h"
#include "core/jobs/job_ring.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qel {

namespace {

std::atomic<int32_t> g_workerCountSetting{kJobWorkerCountAutomatic};
std::atomic<size_t> g_workerStackSize{kDefaultJobWorkerStackSize};
std::atomic<bool> g_workersExist{false};
std::atomic<bool> g_quit{false};
int32_t g_workerCount = 0;    // entries of the handle table in use
int32_t g_runningWorkers = 0;  // threads that did start
pthread_t g_threads[kMaxJobWorkers];
bool g_threadStarted[kMaxJobWorkers];
thread_local bool t_isWorker = false;
thread_local uint8_t t_workerTag = jobs_detail::kAnyWorkerTag;

// Lowers the chains' counts of jobs in the ring for `count` taken entries, once
// per run of one chain's jobs: an atomic step waits for every store before it,
// and one per entry would make a taker wait for each entry's cache lines in turn.
void DropInRingCounts(const JobRingEntry* entries, int32_t count) {
    JobChainImplWithThreads* chain = nullptr;
    int32_t chainJobs = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (entries[k].m_type != kJobEntryJob) continue;
        auto* entryChain = static_cast<JobChainImplWithThreads*>(entries[k].m_chain);
        if (entryChain != chain && chainJobs > 0) {
            chain->m_inRing.fetch_sub(chainJobs, std::memory_order_relaxed);
            chainJobs = 0;
        }
        chain = entryChain;
        ++chainJobs;
    }
    if (chainJobs > 0) chain->m_inRing.fetch_sub(chainJobs, std::memory_order_relaxed);
}

// Runs entries taken together; consecutive jobs of one chain are reported
// finished together (one visit to the chain's lock). Once the first has run,
// the chains' counts of jobs in the ring drop for all of them and the tokens
// released for the others are given up: atomic steps on cache lines every
// taker shares, which the first job need not wait for. Both come before any
// chain hears that its jobs finished (a chain may be freed from then on).
void JobWorkerRunEntries(JobRingEntry* entries, int32_t count) {
    int32_t run = 0;
    for (int32_t k = 0; k < count; ++k) {
        JobRingEntry& entry = entries[k];
        if (entry.m_type == kJobEntryJob) {
            entry.m_record.m_function.m_function(&entry.m_record);
            ++run;
        } else if (entry.m_type == kJobEntrySignal) {
            entry.m_chain->ReceiveSignal();
        }
        if (k == 0) {
            DropInRingCounts(entries, count);
            jobs_detail::GetJobRing().m_jobs.TryAcquireUpTo(count - 1);
        }
        if (entry.m_type != kJobEntryJob) continue;
        if (k + 1 < count && entries[k + 1].m_type == kJobEntryJob && entries[k + 1].m_chain == entry.m_chain) continue;
        static_cast<JobChainImplWithThreads*>(entry.m_chain)->FinishJobs(run);
        run = 0;
    }
}

// Claims, without the ring lock, the entries meant for this worker that are
// queued before the first entry meant for any worker (at most kTakeMax), into
// `entries`; returns how many. Workers woken together for their lanes do not
// queue for the lock one after another: each only writes the tags of its own
// entries. Entries the hints do not show yet are left to the locked visit.
int32_t ClaimOwnEntries(jobs_detail::JobRing& ring, JobRingEntry* entries) {
    if (t_workerTag >= kMaxJobWorkers) return 0;
    constexpr uint32_t kSize = jobs_detail::kJobRingSize;
    const uint32_t size = ring.m_sizeHint.load(std::memory_order_relaxed);
    const uint32_t read = ring.m_readHint.load(std::memory_order_relaxed) % kSize;
    // All claims first, then the copies: the tags share cache lines with the
    // other workers' tags, and a line taken away during a copy would have to
    // come back for the next claim.
    uint32_t claimed[jobs_detail::kTakeMax];
    int32_t count = 0;
    for (uint32_t n = 0; n < size && n < kSize && count < jobs_detail::kTakeMax; ++n) {
        const uint32_t index = (read + n) % kSize;
        const uint8_t tag = ring.m_workerTags[index].load(std::memory_order_relaxed);
        if (tag == jobs_detail::kAnyWorkerTag) break;
        if (tag == t_workerTag && ring.Claim(index, tag)) claimed[count++] = index;
    }
    for (int32_t k = 0; k < count; ++k) UnpackRingEntry(entries[k], ring.m_entries[claimed[k]]);
    for (int32_t k = 0; k < count; ++k) ring.MarkTaken(claimed[k]);
    return count;
}

// Takes entries for this worker into `entries` (at most kTakeMax), and one
// stalled chain to retry; returns how many (0 when the ring holds none).
// Entries meant for this worker go first, all of them that are queued before
// the first entry meant for any worker, claimed without the lock; else, under
// the lock, the oldest entry meant for any worker, else the newest meant for
// another one: its worker reaches it last.
int32_t PopEntries(JobRingEntry* entries, JobChainImplWithThreads*& stalled) {
    jobs_detail::JobRing& ring = jobs_detail::GetJobRing();
    jobs_detail::PrefetchEntriesFor(ring, t_workerTag);
    if (const int32_t claimed = ClaimOwnEntries(ring, entries); claimed > 0) return claimed;
    std::lock_guard<std::mutex> lock(jobs_detail::LockSpinning(ring.m_lock), std::adopt_lock);
    // Chains the full ring turned away, and producers waiting for room, are
    // served on every visit: entries claimed without the lock made room
    // without telling them.
    stalled = ring.m_stalledHead;
    if (stalled != nullptr) {
        ring.m_stalledHead = stalled->m_nextStalled;
        stalled->m_nextStalled = nullptr;
        stalled->m_stalled = false;
    }
    if (ring.m_spaceWaiters != 0) ring.m_space.notify_all();
    if (ring.EmptyLocked()) return 0;
    constexpr uint32_t kSize = jobs_detail::kJobRingSize;
    const uint32_t size = (ring.m_write + kSize - ring.m_read) % kSize;
    uint32_t picks[jobs_detail::kTakeMax];
    int32_t found = 0;
    uint32_t newestOther = size;
    for (uint32_t n = 0; n < size && found < jobs_detail::kTakeMax; ++n) {
        const uint8_t tag = ring.TagLocked((ring.m_read + n) % kSize);
        if (tag == jobs_detail::kHoleTag || tag == jobs_detail::kClaimedTag) continue;
        if (tag == jobs_detail::kAnyWorkerTag) {
            if (found == 0) picks[found++] = n;
            break;
        }
        if (tag == t_workerTag) {
            picks[found++] = n;
        } else {
            newestOther = n;
        }
    }
    if (found == 0 && newestOther < size) picks[found++] = newestOther;
    int32_t count = 0;
    for (int32_t k = 0; k < found; ++k) {
        const uint32_t index = (ring.m_read + picks[k]) % kSize;
        // A worker's entry may have been claimed by its worker meanwhile (only
        // such a claim changes a tag while the lock is held).
        if (!ring.Claim(index, ring.TagLocked(index))) continue;
        UnpackRingEntry(entries[count++], ring.m_entries[index]);
        ring.MarkTaken(index);
    }
    ring.SkipHolesLocked();
    return count;
}

void* JobWorkerThreadProc(void* index) {
    t_isWorker = true;
    t_workerTag = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(index));
    jobs_detail::JobRing& ring = jobs_detail::GetJobRing();
    JobRingEntry entries[jobs_detail::kTakeMax];
    for (;;) {
        ring.m_jobs.Acquire();
        if (g_quit.load(std::memory_order_acquire)) return reinterpret_cast<void*>(1);
        // One wake-up drains every entry it finds; later wake-ups may find none.
        for (;;) {
            JobChainImplWithThreads* stalled = nullptr;
            const int32_t count = PopEntries(entries, stalled);
            if (stalled != nullptr) stalled->ServiceStall();
            if (count == 0) break;
            JobWorkerRunEntries(entries, count);
        }
    }
}

CpuMask MaskFromSet(const cpu_set_t& set) {
    CpuMask mask;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpu < static_cast<int>(mask.size()); ++cpu) {
        if (CPU_ISSET(cpu, &set)) mask.set(cpu);
    }
    return mask;
}

// Processors the system has online: the kernel's list ("0-3,6,8-9"), else the
// first N processors.
CpuMask SystemCpuMask() {
    CpuMask mask;
    if (FILE* file = std::fopen("/sys/devices/system/cpu/online", "r")) {
        char text[512] = {};
        const bool read = std::fgets(text, sizeof(text), file) != nullptr;
        std::fclose(file);
        const char* p = text;
        while (read && *p >= '0' && *p <= '9') {
            char* end = nullptr;
            long first = std::strtol(p, &end, 10);
            long last = first;
            p = end;
            if (*p == '-') {
                last = std::strtol(p + 1, &end, 10);
                p = end;
            }
            for (long cpu = first; cpu <= last && cpu < static_cast<long>(mask.size()); ++cpu) {
                if (cpu >= 0) mask.set(static_cast<size_t>(cpu));
            }
            if (*p != ',') break;
            ++p;
        }
    }
    if (mask.none()) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        for (long cpu = 0; cpu < online && cpu < static_cast<long>(mask.size()); ++cpu) mask.set(cpu);
    }
    return mask;
}

}  // namespace

namespace jobs_detail {

void JobTokens::Release(int64_t count) {
    if (count <= 0) return;
    m_count.fetch_add(count, std::memory_order_seq_cst);
    // Ordered after the add: a worker that counts itself a sleeper after this
    // load finds the new tokens before it sleeps.
    const int32_t sleepers = m_sleepers.load(std::memory_order_seq_cst);
    if (sleepers == 0) return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (count >= sleepers) {
        m_wake.notify_all();
    } else {
        for (int64_t k = 0; k < count; ++k) m_wake.notify_one();
    }
}

bool JobTokens::TryAcquire() {
    int64_t count = m_count.load(std::memory_order_seq_cst);
    while (count > 0) {
        if (m_count.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void JobTokens::TryAcquireUpTo(int64_t count) {
    if (count <= 0) return;
    int64_t available = m_count.load(std::memory_order_relaxed);
    while (available > 0) {
        const int64_t take = available < count ? available : count;
        if (m_count.compare_exchange_weak(available, available - take, std::memory_order_relaxed,
                                          std::memory_order_relaxed))
            return;
    }
}

void JobTokens::Acquire() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point yieldFrom = start + std::chrono::microseconds(kWorkerSpinMicros / 5);
    const Clock::time_point until = start + std::chrono::microseconds(kWorkerSpinMicros);
    do {
        for (int32_t k = 0; k < 64; ++k) {
            if (m_count.load(std::memory_order_relaxed) > 0 && TryAcquire()) return;
            CpuRelax();
        }
        // Past the first part the processor is offered to other threads between
        // looks: on a busy machine one of them may hold a job that is waited for.
        if (Clock::now() >= yieldFrom) sched_yield();
    } while (Clock::now() < until);
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [this] { return TryAcquire(); });
    }
    m_sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void PackRingEntry(PackedRingEntry& to, int32_t type, const JobRecord* record, JobChainImpl* chain) {
    to.m_type = type;
    to.m_waitCount = 0;
    to.m_chain = chain;
    if (type != kJobEntryJob || record == nullptr) return;
    to.m_intCount = record->m_intCount;
    to.m_bufferCount = record->m_bufferCount;
    to.m_constBufferCount = record->m_constBufferCount;
    to.m_sizeWord = record->m_sizeWord;
    to.m_scratchSize = record->m_scratchSize;
    to.m_flags = record->m_flags;
    to.m_function = record->m_function;
    unsigned char* at = to.m_lists;
    auto put = [&at](const void* from, size_t bytes) {
        CopyListBytes(at, from, bytes);
        at += bytes;
    };
    put(record->m_ints, FilledListCount(record->m_intCount, JobRecord::kMaxInts) * sizeof(int64_t));
    put(record->m_buffers, FilledListCount(record->m_bufferCount, JobRecord::kMaxBuffers) * sizeof(JobRecord::Buffer));
    put(record->m_constBuffers,
        FilledListCount(record->m_constBufferCount, JobRecord::kMaxConstBuffers) * sizeof(JobRecord::ConstBuffer));
    to.m_hasOutput = record->m_output.m_pointer != nullptr || record->m_output.m_size != 0;
    if (to.m_hasOutput) put(&record->m_output, sizeof(JobRecord::Buffer));
}

void UnpackRingRecord(JobRecord& to, const PackedRingEntry& from) {
    to.m_intCount = from.m_intCount;
    to.m_bufferCount = from.m_bufferCount;
    to.m_constBufferCount = from.m_constBufferCount;
    to.m_sizeWord = from.m_sizeWord;
    to.m_scratchSize = from.m_scratchSize;
    to.m_flags = from.m_flags;
    to.m_function = from.m_function;
    const unsigned char* at = from.m_lists;
    auto take = [&at](void* into, size_t bytes) {
        CopyListBytes(into, at, bytes);
        at += bytes;
    };
    take(to.m_ints, FilledListCount(from.m_intCount, JobRecord::kMaxInts) * sizeof(int64_t));
    take(to.m_buffers, FilledListCount(from.m_bufferCount, JobRecord::kMaxBuffers) * sizeof(JobRecord::Buffer));
    take(to.m_constBuffers,
         FilledListCount(from.m_constBufferCount, JobRecord::kMaxConstBuffers) * sizeof(JobRecord::ConstBuffer));
    if (from.m_hasOutput) {
        take(&to.m_output, sizeof(JobRecord::Buffer));
    } else {
        to.m_output = JobRecord::Buffer{nullptr, 0};
    }
}

void UnpackRingEntry(JobRingEntry& to, const PackedRingEntry& from) {
    to.m_type = from.m_type;
    to.m_waitCount = from.m_waitCount;
    to.m_chain = from.m_chain;
    if (from.m_type == kJobEntryJob) UnpackRingRecord(to.m_record, from);
}

uint8_t WorkerTagForLane(int32_t lane) {
    // Read by the thread that queues, which started the workers or runs after
    // them (the worker table does not change while they run).
    if (lane < 0 || g_workerCount <= 0) return kAnyWorkerTag;
    const int32_t slot = lane % (g_workerCount + 1);
    if (slot == 0) return kHelperTag;
    return g_threadStarted[slot - 1] ? static_cast<uint8_t>(slot - 1) : kAnyWorkerTag;
}

void JobRing::PushEntryLocked(int32_t type, const JobRecord* record, JobChainImpl* chain, uint8_t workerTag) {
    const uint32_t index = m_write;
    PackRingEntry(m_entries[index], type, record, chain);
    m_jobChains[index] = type == kJobEntryJob ? chain : nullptr;
    m_workerTags[index].store(workerTag, std::memory_order_release);
    m_write = (m_write + 1) % kJobRingSize;
}

JobRing& GetJobRing() {
    static JobRing s_ring;
    return s_ring;
}

void WaitForJobRingSpace() {
    JobRing& ring = GetJobRing();
    std::unique_lock<std::mutex> lock(ring.m_lock);
    ++ring.m_spaceWaiters;
    ring.m_space.wait(lock, [&ring] { return !ring.FullLocked(); });
    --ring.m_spaceWaiters;
}

}  // namespace jobs_detail

void SetJobWorkerCountSetting(int32_t count) { g_workerCountSetting.store(count); }
int32_t GetJobWorkerCountSetting() { return g_workerCountSetting.load(); }

void SetJobWorkerStackSize(size_t bytes) {
    g_workerStackSize.store(std::max(bytes, kMinJobWorkerStackSize));
}
size_t GetJobWorkerStackSize() { return g_workerStackSize.load(); }

bool JobWorkersExist() { return g_workersExist.load(std::memory_order_acquire); }
int32_t GetJobWorkerCount() { return JobWorkersExist() ? g_runningWorkers : 0; }
bool IsJobWorkerThread() { return t_isWorker; }

int32_t JobWorkerCountFor(int32_t setting, int32_t logicalProcessors) {
    const int32_t count = setting < 0 ? logicalProcessors - 1 : setting;
    return std::clamp(count, 0, kMaxJobWorkers);
}

int32_t CountProcessorsFromMasks(const CpuMask& process, const CpuMask& system,
                                 const std::function<bool(int32_t cpu)>& pin) {
    if (process != system) return 1;
    int32_t count = 0;
    for (size_t cpu = 0; cpu < system.size(); ++cpu) {
        // Single-bit masks up to the system mask's highest processor.
        if ((system >> cpu).none()) break;
        if (pin(static_cast<int32_t>(cpu))) ++count;
    }
    // The calling thread runs somewhere: never fewer than one processor.
    return std::max(count, 1);
}

int32_t CountLogicalProcessors() {
    cpu_set_t processSet;
    CPU_ZERO(&processSet);
    if (sched_getaffinity(0, sizeof(processSet), &processSet) != 0) return 1;
    const CpuMask process = MaskFromSet(processSet);
    const CpuMask system = SystemCpuMask();
    if (process != system) return 1;
    const int32_t count = CountProcessorsFromMasks(process, system, [](int32_t cpu) {
        if (cpu >= CPU_SETSIZE) return false;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (pthread_setaffinity_np(pthread_self(), sizeof(one), &one) != 0) return false;
        sched_yield();
        return true;
    });
    pthread_setaffinity_np(pthread_self(), sizeof(processSet), &processSet);
    sched_yield();
    return count;
}

bool InitJobSystem() {
    const int32_t setting = GetJobWorkerCountSetting();
    // The processors are only counted when the setting asks for it.
    const int32_t processors = setting < 0 ? CountLogicalProcessors() : 1;
    const int32_t count = JobWorkerCountFor(setting, processors);
    if (count != 0) {
        StartJobWorkers(count);
    } else {
        g_workersExist.store(false, std::memory_order_release);
    }
    return true;
}

namespace {
std::atomic<bool (*)(int32_t)> g_startFilter{nullptr};
}  // namespace

void SetJobWorkerStartFilter(bool (*mayStart)(int32_t index)) { g_startFilter.store(mayStart); }

bool StartJobWorkers(int32_t count) {
    if (JobWorkersExist()) return true;
    count = std::clamp(count, 0, kMaxJobWorkers);
    jobs_detail::JobRing& ring = jobs_detail::GetJobRing();
    {
        std::lock_guard<std::mutex> lock(ring.m_lock);
        ring.ResetLocked();
        ring.m_stalledHead = nullptr;
    }
    while (ring.m_jobs.TryAcquire()) {
    }
    g_quit.store(false, std::memory_order_release);

    const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    const size_t stack = (GetJobWorkerStackSize() + page - 1) / page * page;
    int32_t started = 0;
    for (int32_t i = 0; i < count; ++i) {
        g_threadStarted[i] = false;
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) continue;
        bool (*mayStart)(int32_t) = g_startFilter.load();
        if ((!mayStart || mayStart(i)) && pthread_attr_setstacksize(&attr, stack) == 0 &&
            pthread_create(&g_threads[i], &attr, &JobWorkerThreadProc,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(i))) == 0) {
            g_threadStarted[i] = true;
            ++started;
        }
        pthread_attr_destroy(&attr);
    }
    g_workerCount = count;
    g_runningWorkers = started;
    // Without a single running worker a threaded chain would wait for ever.
    if (started == 0) {
        g_workerCount = 0;
        g_runningWorkers = 0;
        g_workersExist.store(false, std::memory_order_release);
        return true;
    }
    g_workersExist.store(true, std::memory_order_release);
    return true;
}

void StopJobWorkers() {
    if (!JobWorkersExist()) return;
    g_quit.store(true, std::memory_order_release);
    jobs_detail::JobRing& ring = jobs_detail::GetJobRing();
    ring.m_jobs.Release(g_workerCount);
    for (int32_t i = 0; i < g_workerCount; ++i) {
        if (!g_threadStarted[i]) continue;
        pthread_join(g_threads[i], nullptr);
        g_threadStarted[i] = false;
    }
    g_workerCount = 0;
    g_runningWorkers = 0;
    // Chains created from now on run their jobs on the calling thread.
    g_workersExist.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(ring.m_lock);
        ring.ResetLocked();
        ring.m_stalledHead = nullptr;
    }
    while (ring.m_jobs.TryAcquire()) {
    }
}

}  // namespace qel
