// The default allocator (global operator new on the game heap) against glibc
// malloc/free, and the fixed-size allocator against the standard library's
// unsynchronised pool resource, in one run. The summary prints each engine time
// as a ratio to its baseline (below 1.0 = faster) and the memory each workload
// commits at its peak (growth of resident memory in a fresh child process)
// beside glibc's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory_resource>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/fixed_allocator.h"
#include "core/memory/game_heap.h"

using namespace qel;

namespace {

// One workload: a batch of sizes allocated in order and freed in a given order.
struct Workload {
    std::vector<size_t> sizes;
    std::vector<uint32_t> freeOrder;
};

Workload MakeWorkload(size_t count, size_t minSize, size_t maxSize, bool randomOrder, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> size(minSize, maxSize);
    Workload w;
    w.sizes.resize(count);
    for (auto& s : w.sizes) s = size(rng);
    w.freeOrder.resize(count);
    std::iota(w.freeOrder.begin(), w.freeOrder.end(), 0u);
    if (randomOrder)
        std::shuffle(w.freeOrder.begin(), w.freeOrder.end(), rng);
    else
        std::reverse(w.freeOrder.begin(), w.freeOrder.end());  // last in, first out
    return w;
}

struct EngineNew {
    static void* Allocate(size_t n) { return ::operator new(n); }
    static void Release(void* p) { ::operator delete(p); }
};
struct GlibcMalloc {
    static void* Allocate(size_t n) { return std::malloc(n); }
    static void Release(void* p) { std::free(p); }
};

template <class A>
void RunBatch(const Workload& w, std::vector<void*>& blocks) {
    for (size_t i = 0; i < w.sizes.size(); ++i) {
        void* p = A::Allocate(w.sizes[i]);
        static_cast<char*>(p)[0] = char(i);  // touch it, as any user would
        blocks[i] = p;
    }
    benchmark::ClobberMemory();
    for (uint32_t i : w.freeOrder) A::Release(blocks[i]);
}

// Resident bytes of this process, read without allocating.
size_t ResidentBytes() {
    char text[128] = {};
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return 0;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    unsigned long long total = 0, resident = 0;
    std::sscanf(text, "%llu %llu", &total, &resident);
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// Growth of resident memory at the peak of one batch, run once in a child
// process forked before any benchmark warmed either allocator up.
template <class A>
double PeakResidentKB(const Workload& w) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        std::vector<void*> blocks(w.sizes.size());
        const size_t before = ResidentBytes();
        size_t peak = before;
        for (size_t i = 0; i < w.sizes.size(); ++i) {
            blocks[i] = A::Allocate(w.sizes[i]);
            std::memset(blocks[i], 1, w.sizes[i]);
            if ((i & 63) == 0) peak = std::max(peak, ResidentBytes());
        }
        peak = std::max(peak, ResidentBytes());
        const double kb = double(peak - before) / 1024.0;
        const ssize_t ignored = write(fds[1], &kb, sizeof kb);
        (void)ignored;
        _exit(0);
    }
    double kb = -1;
    close(fds[1]);
    if (read(fds[0], &kb, sizeof kb) != sizeof kb) kb = -1;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return kb;
}

template <class A>
void BatchBenchmark(benchmark::State& state, const Workload& w) {
    std::vector<void*> blocks(w.sizes.size());
    RunBatch<A>(w, blocks);  // warm up
    for (auto _ : state) RunBatch<A>(w, blocks);
    state.SetItemsProcessed(state.iterations() * int64_t(w.sizes.size()));
}

const Workload& Small8Lifo() {
    static const Workload w = MakeWorkload(4096, 8, 8, false, 1);
    return w;
}
const Workload& Small8Random() {
    static const Workload w = MakeWorkload(4096, 8, 8, true, 2);
    return w;
}
const Workload& Small16Lifo() {
    static const Workload w = MakeWorkload(4096, 16, 16, false, 3);
    return w;
}
const Workload& Small16Random() {
    static const Workload w = MakeWorkload(4096, 16, 16, true, 4);
    return w;
}
const Workload& Mixed() {
    static const Workload w = MakeWorkload(4096, 17, 2048, true, 5);
    return w;
}
const Workload& MixedShortLived() {
    static const Workload w = MakeWorkload(64, 17, 2048, true, 7);
    return w;
}
const Workload& Large() {
    static const Workload w = MakeWorkload(64, 2048, 1u << 20, true, 6);
    return w;
}

struct Footprint {
    double engineKB;
    double glibcKB;
};
std::map<std::string, Footprint>& Footprints() {
    static std::map<std::string, Footprint> footprints;
    return footprints;
}
std::vector<std::pair<std::string, const Workload& (*)()>>& FootprintWorkloads() {
    static std::vector<std::pair<std::string, const Workload& (*)()>> workloads;
    return workloads;
}
bool AddFootprintWorkload(const char* name, const Workload& (*make)()) {
    FootprintWorkloads().emplace_back(name, make);
    return true;
}
void MeasureFootprints() {
    for (const auto& [name, make] : FootprintWorkloads())
        Footprints()[name] = {PeakResidentKB<EngineNew>(make()), PeakResidentKB<GlibcMalloc>(make())};
}

#define MEMORY_PAIR(Name, WorkloadFn)                                                                           \
    void Engine_##Name(benchmark::State& state) { BatchBenchmark<EngineNew>(state, WorkloadFn()); }      \
    void Baseline_Glibc_##Name(benchmark::State& state) { BatchBenchmark<GlibcMalloc>(state, WorkloadFn()); } \
    BENCHMARK(Engine_##Name);                                                                                   \
    BENCHMARK(Baseline_Glibc_##Name);                                                                           \
    const bool kFootprint_##Name = AddFootprintWorkload(#Name, &WorkloadFn)

MEMORY_PAIR(New8_Lifo, Small8Lifo);
MEMORY_PAIR(New8_Random, Small8Random);
MEMORY_PAIR(New16_Lifo, Small16Lifo);
MEMORY_PAIR(New16_Random, Small16Random);
MEMORY_PAIR(Mixed17To2048, Mixed);
MEMORY_PAIR(Mixed17To2048_ShortLived, MixedShortLived);
MEMORY_PAIR(Large2KTo1M, Large);

// The mixed workloads on several threads at once: the cost of making the
// default allocator safe for concurrent use. Short-lived batches stay within
// the per-thread caches; 4 x 4096 live blocks overflow them and one arena's
// 8 MB, so each thread works in a small-block arena of its own.
void Engine_Mixed17To2048_Threads(benchmark::State& state) {
    BatchBenchmark<EngineNew>(state, Mixed());
}
void Baseline_Glibc_Mixed17To2048_Threads(benchmark::State& state) {
    BatchBenchmark<GlibcMalloc>(state, Mixed());
}
BENCHMARK(Engine_Mixed17To2048_Threads)->Threads(4)->UseRealTime();
BENCHMARK(Baseline_Glibc_Mixed17To2048_Threads)->Threads(4)->UseRealTime();
void Engine_Mixed17To2048_ShortLived_Threads(benchmark::State& state) {
    BatchBenchmark<EngineNew>(state, MixedShortLived());
}
void Baseline_Glibc_Mixed17To2048_ShortLived_Threads(benchmark::State& state) {
    BatchBenchmark<GlibcMalloc>(state, MixedShortLived());
}
BENCHMARK(Engine_Mixed17To2048_ShortLived_Threads)->Threads(4)->UseRealTime();
BENCHMARK(Baseline_Glibc_Mixed17To2048_ShortLived_Threads)->Threads(4)->UseRealTime();

// Fixed-size blocks: the engine's fixed allocator against the standard pool.
constexpr int kFixedCount = 4096;
constexpr size_t kFixedSize = 64;

void Engine_FixedAllocator64(benchmark::State& state) {
    FixedAllocator fixed(kFixedSize, kFixedCount, 0, 0);
    std::vector<void*> blocks(kFixedCount);
    const auto& order = Mixed().freeOrder;
    for (auto _ : state) {
        for (int i = 0; i < kFixedCount; ++i) blocks[i] = fixed.Alloc(kFixedSize, kMemTagMisc);
        benchmark::ClobberMemory();
        for (int i = 0; i < kFixedCount; ++i) fixed.Free(blocks[order[i]]);
    }
    state.SetItemsProcessed(state.iterations() * kFixedCount);
}
void Baseline_PmrPool_FixedAllocator64(benchmark::State& state) {
    std::pmr::unsynchronized_pool_resource pool;
    std::vector<void*> blocks(kFixedCount);
    const auto& order = Mixed().freeOrder;
    for (auto _ : state) {
        for (int i = 0; i < kFixedCount; ++i) blocks[i] = pool.allocate(kFixedSize, 16);
        benchmark::ClobberMemory();
        for (int i = 0; i < kFixedCount; ++i) pool.deallocate(blocks[order[i]], kFixedSize, 16);
    }
    state.SetItemsProcessed(state.iterations() * kFixedCount);
}
BENCHMARK(Engine_FixedAllocator64);
BENCHMARK(Baseline_PmrPool_FixedAllocator64);

// Prints every engine benchmark's time as a ratio to its baseline's, with the
// peak committed memory of both.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Single runs, or the median when repetitions are asked for. Threaded
        // runs compare wall time; single-threaded ones CPU time, which other
        // load on the machine disturbs less.
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
            const std::string name = run.run_name.str();
            m_entries[name] = name.find("real_time") != std::string::npos ? run.GetAdjustedRealTime()
                                                                          : run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        std::printf("\n%-40s %-48s %10s\n", "engine", "baseline", "time ratio");
        for (const auto& [name, engine] : m_entries) {
            if (name.rfind("Engine_", 0) != 0) continue;
            const std::string rest = name.substr(7);
            const double* base = nullptr;
            std::string baseName;
            for (const auto& [candidate, entry] : m_entries) {
                if (candidate.rfind("Baseline_", 0) != 0) continue;
                const size_t cut = candidate.find('_', 9);
                if (cut != std::string::npos && candidate.substr(cut + 1) == rest) {
                    base = &entry;
                    baseName = candidate;
                }
            }
            if (!base) continue;
            std::printf("%-40s %-48s %10.3f\n", name.c_str(), baseName.c_str(), engine / *base);
        }
        std::printf("\n%-24s %22s %22s\n", "workload (one batch)", "engine peak KB", "glibc peak KB");
        for (const auto& [name, f] : Footprints())
            std::printf("%-24s %22.0f %22.0f\n", name.c_str(), f.engineKB, f.glibcKB);
        ConsoleReporter::Finalize();
    }

private:
    std::map<std::string, double> m_entries;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MeasureFootprints();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
