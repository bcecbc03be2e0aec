// The default allocator (global operator new on the game heap) against glibc
// malloc/free, and the fixed-size allocator against the standard library's
// unsynchronised pool resource, in one run. The summary prints each engine time
// as a ratio to its baseline (below 1.0 = faster) and the peak committed memory
// of each workload beside glibc's.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

size_t GlibcCommitted() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.arena + mi.hblkhd;
}

// Bytes the game heap holds from the system, counting pool 1 by what its own
// heap uses rather than its whole 8 MB block.
size_t EngineCommitted() {
    auto* heap = static_cast<OSHeapWithSmallPoolAllocator*>(AllocGlobals::Get()->m_gameHeapAllocator);
    const auto u = heap->GetUsage();
    const size_t pool1Block = heap->GetPool1() ? OSHeapWithSmallPoolAllocator::kPool1Bytes : 0;
    return u.osCommitted - pool1Block + u.pool1Committed;
}

// Committed memory at the peak of one batch, above what was committed before.
template <class A>
double PeakCommittedKB(const Workload& w, size_t (*committed)()) {
    std::vector<void*> blocks(w.sizes.size());
    const size_t before = committed();
    size_t peak = before;
    for (size_t i = 0; i < w.sizes.size(); ++i) {
        blocks[i] = A::Allocate(w.sizes[i]);
        static_cast<char*>(blocks[i])[0] = 1;
        if ((i & 63) == 0) peak = std::max(peak, committed());
    }
    peak = std::max(peak, committed());
    for (uint32_t i : w.freeOrder) A::Release(blocks[i]);
    return double(peak - std::min(peak, before)) / 1024.0;
}

template <class A>
void BatchBenchmark(benchmark::State& state, const Workload& w, bool engine) {
    std::vector<void*> blocks(w.sizes.size());
    RunBatch<A>(w, blocks);  // warm up
    for (auto _ : state) RunBatch<A>(w, blocks);
    state.SetItemsProcessed(state.iterations() * int64_t(w.sizes.size()));
    if (state.threads() > 1) return;  // other threads' blocks would blur the figure
    state.counters["peak_committed_KB"] =
        engine ? PeakCommittedKB<A>(w, &EngineCommitted) : PeakCommittedKB<A>(w, &GlibcCommitted);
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
const Workload& Large() {
    static const Workload w = MakeWorkload(64, 2048, 1u << 20, true, 6);
    return w;
}

#define MEMORY_PAIR(Name, WorkloadFn)                                                                           \
    void Engine_##Name(benchmark::State& state) { BatchBenchmark<EngineNew>(state, WorkloadFn(), true); }      \
    void Baseline_Glibc_##Name(benchmark::State& state) { BatchBenchmark<GlibcMalloc>(state, WorkloadFn(), false); } \
    BENCHMARK(Engine_##Name);                                                                                   \
    BENCHMARK(Baseline_Glibc_##Name)

MEMORY_PAIR(New8_Lifo, Small8Lifo);
MEMORY_PAIR(New8_Random, Small8Random);
MEMORY_PAIR(New16_Lifo, Small16Lifo);
MEMORY_PAIR(New16_Random, Small16Random);
MEMORY_PAIR(Mixed17To2048, Mixed);
MEMORY_PAIR(Large2KTo1M, Large);

// The same mixed workload on several threads at once: the cost of making the
// default allocator safe for concurrent use.
void Engine_Mixed17To2048_Threads(benchmark::State& state) {
    BatchBenchmark<EngineNew>(state, Mixed(), true);
}
void Baseline_Glibc_Mixed17To2048_Threads(benchmark::State& state) {
    BatchBenchmark<GlibcMalloc>(state, Mixed(), false);
}
BENCHMARK(Engine_Mixed17To2048_Threads)->Threads(4)->UseRealTime();
BENCHMARK(Baseline_Glibc_Mixed17To2048_Threads)->Threads(4)->UseRealTime();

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
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            Entry& e = m_entries[run.benchmark_name()];
            e.time = run.GetAdjustedRealTime();
            auto it = run.counters.find("peak_committed_KB");
            e.peakKB = it == run.counters.end() ? -1.0 : double(it->second);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        std::printf("\n%-40s %-48s %10s %14s %14s\n", "engine", "baseline", "time ratio", "engine peak KB",
                    "baseline KB");
        for (const auto& [name, engine] : m_entries) {
            if (name.rfind("Engine_", 0) != 0) continue;
            const std::string rest = name.substr(7);
            const Entry* base = nullptr;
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
            std::printf("%-40s %-48s %10.3f", name.c_str(), baseName.c_str(), engine.time / base->time);
            if (engine.peakKB >= 0)
                std::printf(" %14.0f %14.0f", engine.peakKB, base->peakKB);
            std::printf("\n");
        }
        ConsoleReporter::Finalize();
    }

private:
    struct Entry {
        double time = 0;
        double peakKB = -1;
    };
    std::map<std::string, Entry> m_entries;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
