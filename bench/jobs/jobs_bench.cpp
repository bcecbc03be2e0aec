// Job chains against a plain thread pool (mutex, condition variable and a queue
// of std::function) with as many threads as the chains have workers: empty jobs,
// barrier pipelines and 16 KB block copies. Every benchmark also counts the
// allocations made per job; the figures printed last are the chain's time as a
// ratio of the pool's.
#include "core/jobs/job_chain.h"
#include "core/jobs/job_harness.h"
#include "core/jobs/job_system.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

// ---------------------------------------------------------------------------
// Allocation counting: every global operator new of this program is counted.
// The replacements are weak: when the engine's own operator new is linked in,
// it wins, nothing is counted and the figures read "n/a".

namespace {
// Constant-initialised, so it is ready even for allocations made by static constructors before
// main.
std::atomic<uint64_t> g_allocations{0};

// Out of line, so that the compiler does not pair a new it sees with a free it
// sees and warn about the mix.
__attribute__((noinline)) void* CountedAlloc(std::size_t size) {
    // Relaxed is enough: only the total matters, and the count orders no other memory.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new would take for a failure, so one byte is asked
    // for instead.
    return std::malloc(size ? size : 1);
}
__attribute__((noinline)) void CountedFree(void* p) { std::free(p); }
}  // namespace

__attribute__((weak)) void* operator new(std::size_t size) {
    if (void* p = CountedAlloc(size)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once.
__attribute__((weak)) void* operator new[](std::size_t size) { return operator new(size); }
// The nothrow forms hand a null from malloc back to the caller, where the plain form throws.
__attribute__((weak)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
__attribute__((weak)) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
// All the delete forms end in free, to match the malloc behind every form of new above; the two
// sets must be replaced together.
__attribute__((weak)) void operator delete(void* p) noexcept { CountedFree(p); }
__attribute__((weak)) void operator delete[](void* p) noexcept { CountedFree(p); }
__attribute__((weak)) void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
__attribute__((weak)) void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

namespace {

// ---------------------------------------------------------------------------
// Baseline: the usual pool.

class ThreadPool {
public:
    explicit ThreadPool(int threads) {
        for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Run(); });
    }
    ~ThreadPool() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Set under the lock, so that a worker which has just found nothing to do cannot miss
            // it between its check and its sleep.
            m_quit = true;
        }
        m_work.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    // The task is queued and counted under one lock, so WaitAll cannot see a zero count while it
    // is still in the queue. The notify comes after the unlock, so the woken worker does not run
    // straight into a held lock.
    void Submit(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_queue.push_back(std::move(task));
            ++m_outstanding;
        }
        m_work.notify_one();
    }
    // Waits for tasks to finish, not just for the queue to empty: with one task running and two
    // queued, m_outstanding is 3.
    void WaitAll() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_idle.wait(lock, [this] { return m_outstanding == 0; });
    }

private:
    void Run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_work.wait(lock, [this] { return m_quit || !m_queue.empty(); });
                // Quitting waits for an empty queue, so tasks already submitted still run before
                // the destructor's join returns.
                if (m_quit && m_queue.empty()) return;
                task = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Runs with the lock released, so that other workers can take tasks and the submitter
            // can add more meanwhile.
            task();
            std::lock_guard<std::mutex> lock(m_lock);
            // Counted down only after the task has returned; whoever brings it to 0 wakes WaitAll.
            if (--m_outstanding == 0) m_idle.notify_all();
        }
    }

    std::mutex m_lock;
    // m_work wakes workers for a new task or for quitting, m_idle wakes WaitAll.
    std::condition_variable m_work, m_idle;
    std::deque<std::function<void()>> m_queue;
    int m_outstanding = 0;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

// One thread fewer than the hardware offers, leaving room for the submitting thread: 8 gives 7.
// hardware_concurrency may return 0 when the number is unknown; that gives -1 and, like a single
// core, ends up as 1.
int WorkerThreads() {
    const int n = static_cast<int>(std::thread::hardware_concurrency()) - 1;
    return n < 1 ? 1 : n;
}

// Started once for the whole run, with the same thread count for both.
struct Systems {
    Systems() {
        // The setting comes before InitJobSystem, which starts the system with it.
        qel::SetJobWorkerCountSetting(WorkerThreads());
        qel::InitJobSystem();
        pool = new ThreadPool(WorkerThreads());
    }
    ThreadPool* pool;
};
// Each benchmark calls this before its timed loop, even when it does not use the result, so that
// starting the threads is never part of a measurement.
Systems& GetSystems() {
    static Systems s_systems;
    return s_systems;
}

// Gives the counting jobs a visible effect, so that their work cannot be optimised away.
std::atomic<uint64_t> g_sink{0};
void EmptyJob(JobRecord*) {}
void CountJob(JobRecord* record) { g_sink.fetch_add(static_cast<uint64_t>(record->m_ints[0]), std::memory_order_relaxed); }

// Builds a record with a single integer argument, the one CountJob reads back as m_ints[0]. Clear
// comes first, as the later calls fill in the emptied record.
JobRecord PlainRecord(JobFn function, int64_t value) {
    JobRecord record;
    record.Clear();
    record.SetFlag0();
    record.AddInt64(value);
    record.SetFunction(JobFunction(function, 0));
    return record;
}

// Counts allocations made inside the timed loop only.
class AllocationMeter {
public:
    void Start() { m_start = g_allocations.load(); }
    // Adds up over all the iterations. The counter is global, so allocations made on worker
    // threads between Start and Stop are included.
    void Stop(uint64_t jobs) {
        m_allocations += g_allocations.load() - m_start;
        m_jobs += jobs;
    }
    void Report(benchmark::State& state) const {
        if (!CountingWorks()) {
            // A negative value stands for "not counted"; Finalize prints it as n/a.
            state.counters["allocs_per_job"] = -1.0;
            return;
        }
        // An average: 2,048 allocations over 1,024 jobs give 2.0.
        state.counters["allocs_per_job"] = m_jobs ? static_cast<double>(m_allocations) / static_cast<double>(m_jobs) : 0.0;
    }
    // Makes one allocation and looks whether the counter moved. Report calls it after the timed
    // loop, so the probe is not in the totals.
    static bool CountingWorks() {
        const uint64_t before = g_allocations.load();
        // Through a volatile pointer: a new and delete pair the compiler sees may
        // be left out altogether.
        void* (*volatile allocate)(std::size_t) = &::operator new;
        ::operator delete(allocate(16));
        return g_allocations.load() != before;
    }

private:
    uint64_t m_start = 0, m_allocations = 0, m_jobs = 0;
};

constexpr int kBatch = 1024;

void BM_EmptyJobs_JobChain(benchmark::State& state) {
    GetSystems();
    qel::JobChain chain;
    // Built once outside the loop, so that only adding, running and waiting for the jobs is timed.
    const JobRecord record = PlainRecord(&EmptyJob, 0);
    AllocationMeter meter;
    for (auto _ : state) {
        meter.Start();
        for (int i = 0; i < kBatch; ++i) chain.AddJob(record);
        chain.Wait();
        meter.Stop(kBatch);
    }
    meter.Report(state);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_EmptyJobs_ThreadPool(benchmark::State& state) {
    ThreadPool& pool = *GetSystems().pool;
    AllocationMeter meter;
    for (auto _ : state) {
        meter.Start();
        for (int i = 0; i < kBatch; ++i) pool.Submit([] {});
        pool.WaitAll();
        meter.Stop(kBatch);
    }
    meter.Report(state);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// 8 stages of 64 jobs make 512 jobs per iteration.
constexpr int kStages = 8;
constexpr int kPerStage = 64;

// All the stages are queued in one go, with a barrier after each, and the thread waits only once
// at the end. The pool version has to stop and wait eight times.
void BM_BarrierPipeline_JobChain(benchmark::State& state) {
    GetSystems();
    qel::JobChain chain;
    // The value 1 makes each job add 1 to g_sink, the same work as the pool's lambda.
    const JobRecord record = PlainRecord(&CountJob, 1);
    AllocationMeter meter;
    for (auto _ : state) {
        meter.Start();
        for (int stage = 0; stage < kStages; ++stage) {
            for (int i = 0; i < kPerStage; ++i) chain.AddJob(record);
            chain.AddBarrier();
        }
        chain.Wait();
        meter.Stop(kStages * kPerStage);
    }
    meter.Report(state);
    state.SetItemsProcessed(state.iterations() * kStages * kPerStage);
}

void BM_BarrierPipeline_ThreadPool(benchmark::State& state) {
    ThreadPool& pool = *GetSystems().pool;
    AllocationMeter meter;
    for (auto _ : state) {
        meter.Start();
        // The pool has no barrier: each stage is waited for before the next.
        for (int stage = 0; stage < kStages; ++stage) {
            for (int i = 0; i < kPerStage; ++i) pool.Submit([] { g_sink.fetch_add(1, std::memory_order_relaxed); });
            pool.WaitAll();
        }
        meter.Stop(kStages * kPerStage);
    }
    meter.Report(state);
    state.SetItemsProcessed(state.iterations() * kStages * kPerStage);
}

// 64 blocks of 16 KB make 1 MB copied per iteration.
constexpr int kBlocks = 64;
constexpr uint32_t kBlockBytes = 16 * 1024;

struct CopyBuffers {
    // Filling both buffers also touches their memory before the timing starts.
    std::vector<unsigned char> source = std::vector<unsigned char>(kBlocks * kBlockBytes, 0x5A);
    std::vector<unsigned char> destination = std::vector<unsigned char>(kBlocks * kBlockBytes, 0);
};

void BM_MemCopy16K_JobChain(benchmark::State& state) {
    GetSystems();
    CopyBuffers buffers;
    qel::JobChain chain;
    std::vector<JobRecord> records(kBlocks);
    // The addresses never change, so the records are built once and added again in each iteration.
    // Block i covers the bytes from i * 16,384 in both buffers; the blocks do not overlap, so the
    // copies can run in any order.
    for (int i = 0; i < kBlocks; ++i) {
        JobHarness_JobMemCopy::BuildRecord(records[i], buffers.destination.data() + i * kBlockBytes,
                                           buffers.source.data() + i * kBlockBytes, kBlockBytes);
    }
    AllocationMeter meter;
    for (auto _ : state) {
        meter.Start();
        for (const JobRecord& record : records) chain.AddJob(record);
        chain.Wait();
        meter.Stop(kBlocks);
        benchmark::DoNotOptimize(buffers.destination.data());
    }
    meter.Report(state);
    state.SetBytesProcessed(state.iterations() * kBlocks * kBlockBytes);
}

void BM_MemCopy16K_ThreadPool(benchmark::State& state) {
    ThreadPool& pool = *GetSystems().pool;
    CopyBuffers buffers;
    AllocationMeter meter;
    for (auto _ : state) {
        meter.Start();
        for (int i = 0; i < kBlocks; ++i) {
            unsigned char* d = buffers.destination.data() + i * kBlockBytes;
            const unsigned char* s = buffers.source.data() + i * kBlockBytes;
            // Captures the two pointers by value, since d and s are gone by the time a worker runs
            // the task.
            pool.Submit([d, s] { std::memcpy(d, s, kBlockBytes); });
        }
        pool.WaitAll();
        meter.Stop(kBlocks);
        benchmark::DoNotOptimize(buffers.destination.data());
    }
    meter.Report(state);
    state.SetBytesProcessed(state.iterations() * kBlocks * kBlockBytes);
}

// The work is done on other threads, so the calling thread's CPU time would miss most of it; wall
// time covers both sides alike.
BENCHMARK(BM_EmptyJobs_JobChain)->UseRealTime();
BENCHMARK(BM_EmptyJobs_ThreadPool)->UseRealTime();
BENCHMARK(BM_BarrierPipeline_JobChain)->UseRealTime();
BENCHMARK(BM_BarrierPipeline_ThreadPool)->UseRealTime();
BENCHMARK(BM_MemCopy16K_JobChain)->UseRealTime();
BENCHMARK(BM_MemCopy16K_ThreadPool)->UseRealTime();

// Prints, after the usual table, each chain benchmark's time per iteration as a
// ratio of its pool counterpart's (below 1: the chain is faster).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Single runs, or the median when repetitions are asked for.
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0) || run.aggregate_name == "median") {
                // The full name carries a suffix such as "/real_time", which is cut off:
                // "BM_EmptyJobs_JobChain/real_time" is stored as "BM_EmptyJobs_JobChain", the form
                // Finalize looks up.
                const std::string full = run.run_name.str();
                const std::string name = full.substr(0, full.find('/'));
                // A median is reported after its repetitions and so replaces the value the last of
                // them left here.
                m_times[name] = run.GetAdjustedRealTime();
                m_allocs[name] = run.counters.count("allocs_per_job") ? double(run.counters.at("allocs_per_job")) : -1.0;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-22s %12s %14s %14s\n", "case", "chain/pool", "chain allocs", "pool allocs");
        for (const char* name : {"EmptyJobs", "BarrierPipeline", "MemCopy16K"}) {
            const std::string chain = std::string("BM_") + name + "_JobChain";
            const std::string pool = std::string("BM_") + name + "_ThreadPool";
            // Skips a case unless both sides ran and the pool's time can be divided by.
            if (!m_times.count(chain) || !m_times.count(pool) || m_times[pool] <= 0) continue;
            // The time ratio is still valid when allocations were not counted, so only the two
            // allocation columns become n/a.
            if (m_allocs[chain] < 0 || m_allocs[pool] < 0) {
                std::printf("%-22s %12.3f %14s %14s\n", name, m_times[chain] / m_times[pool], "n/a", "n/a");
            } else {
                std::printf("%-22s %12.3f %14.3f %14.3f\n", name, m_times[chain] / m_times[pool], m_allocs[chain],
                            m_allocs[pool]);
            }
        }
    }

private:
    std::map<std::string, double> m_times, m_allocs;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The workers were started by the first benchmark through GetSystems and serve all of them, so
    // they are stopped only here, after the last.
    qel::StopJobWorkers();
    return 0;
}
