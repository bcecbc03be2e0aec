// Engine containers against their standard counterparts, run side by side; the
// summary prints each one's CPU time as a ratio to its baseline's (below 1.0 =
// faster; with --benchmark_repetitions the medians are compared).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/containers/dyn_array.h"
#include "core/containers/hash_table.h"
#include "core/containers/linked_list.h"
#include "core/containers/vector_map.h"
#include "core/containers/weak_ref.h"

namespace {

using namespace qel;

// The same seed gives the same keys, so an engine benchmark and its baseline work on identical
// input, in every run.
std::vector<uint32_t> RandomKeys(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> keys(n);
    for (auto& k : keys) k = rng();
    return keys;
}

// --- growable array: append from empty -------------------------------------
void DynArray_Append(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        // Built inside the loop without reserving room, so each iteration pays for growth and for
        // the final release as well as the appends. The baseline does the same.
        DynArray<uint32_t> a;
        for (int32_t i = 0; i < n; ++i) a.Append(static_cast<uint32_t>(i));
        benchmark::DoNotOptimize(a.Data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void Baseline_StdVector_Append(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        std::vector<uint32_t> v;
        for (int32_t i = 0; i < n; ++i) v.push_back(static_cast<uint32_t>(i));
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// The argument becomes part of the reported name, as in DynArray_Append/64. The summary pairs
// names by that ending, so both sides need the same arguments or their row is left out.
BENCHMARK(DynArray_Append)->Arg(64)->Arg(4096);
BENCHMARK(Baseline_StdVector_Append)->Arg(64)->Arg(4096);

// --- linked list: push n, erase every other, then the rest ------------------
void LinkedList_PushErase(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        LinkedList<void*> list;
        // The integers only serve as pointer-sized values and are never dereferenced; the first
        // one is null.
        for (int32_t i = 0; i < n; ++i) list.PushBack(reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
        for (auto it = list.begin(); it != list.end();) {
            it = list.Erase(it);
            // Erase has already moved on to the next element, so one more step skips it: with 1024
            // elements 0, 2, 4 and so on go and 512 stay. The test matters for an odd count, where
            // erasing the last element returns end.
            if (it != list.end()) ++it;
        }
        // No increment here: the iterator that Erase returns is the only way forward, since the
        // erased one is no longer valid.
        for (auto it = list.begin(); it != list.end();) it = list.Erase(it);
        benchmark::DoNotOptimize(list.IsEmpty());
    }
    // One item is a push together with its later erase.
    state.SetItemsProcessed(state.iterations() * n);
}
void Baseline_StdList_PushErase(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        std::list<void*> list;
        for (int32_t i = 0; i < n; ++i) list.push_back(reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
        for (auto it = list.begin(); it != list.end();) {
            it = list.erase(it);
            if (it != list.end()) ++it;
        }
        for (auto it = list.begin(); it != list.end();) it = list.erase(it);
        benchmark::DoNotOptimize(list.empty());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(LinkedList_PushErase)->Arg(1024);
BENCHMARK(Baseline_StdList_PushErase)->Arg(1024);

// --- hash table: insert from empty (growth included), then find -------------
void HashTable_InsertResize(benchmark::State& state) {
    // Generated before the timed loop, so the cost of the random numbers is not measured.
    const auto keys = RandomKeys(static_cast<size_t>(state.range(0)), 1);
    for (auto _ : state) {
        HashTable<uint32_t, uint32_t> t;
        for (uint32_t k : keys) t.Insert(k, k);
        benchmark::DoNotOptimize(t.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void Baseline_StdUnorderedMap_InsertResize(benchmark::State& state) {
    const auto keys = RandomKeys(static_cast<size_t>(state.range(0)), 1);
    for (auto _ : state) {
        std::unordered_map<uint32_t, uint32_t> m;
        for (uint32_t k : keys) m.emplace(k, k);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void HashTable_Find(benchmark::State& state) {
    const auto keys = RandomKeys(static_cast<size_t>(state.range(0)), 2);
    HashTable<uint32_t, uint32_t> t;
    for (uint32_t k : keys) t.Insert(k, k);
    const auto probes = RandomKeys(4096, 3);  // mostly misses, plus every key
    for (auto _ : state) {
        uint32_t sum = 0;
        // Dereferenced without a test because every one of these keys was inserted above. With
        // 10,000 keys an iteration makes 14,096 lookups, of which at least 10,000 are hits.
        for (uint32_t k : keys) sum += *t.Find(k);
        for (uint32_t k : probes) sum += t.Find(k) != nullptr;
        // The sum depends on every lookup, and handing it over here keeps the compiler from
        // dropping them.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size() + probes.size()));
}
void Baseline_StdUnorderedMap_Find(benchmark::State& state) {
    const auto keys = RandomKeys(static_cast<size_t>(state.range(0)), 2);
    std::unordered_map<uint32_t, uint32_t> m;
    for (uint32_t k : keys) m.emplace(k, k);
    const auto probes = RandomKeys(4096, 3);
    for (auto _ : state) {
        uint32_t sum = 0;
        // As above, every key is present, so find never returns end here.
        for (uint32_t k : keys) sum += m.find(k)->second;
        for (uint32_t k : probes) sum += m.find(k) != m.end();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size() + probes.size()));
}
BENCHMARK(HashTable_InsertResize)->Arg(10000);
BENCHMARK(Baseline_StdUnorderedMap_InsertResize)->Arg(10000);
BENCHMARK(HashTable_Find)->Arg(10000);
BENCHMARK(Baseline_StdUnorderedMap_Find)->Arg(10000);

// --- sorted map: find ------------------------------------------------------
void VectorMap_Find(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    VectorMap<void*> map;
    // Keys are the multiples of 3, and the value is just some non-null pointer, so that a non-null
    // result from Find means the key was found.
    for (int32_t i = 0; i < n; ++i) map.Insert(i * 3, &map);
    const auto probes = RandomKeys(4096, 4);
    for (auto _ : state) {
        uintptr_t hits = 0;
        // The remainder is taken unsigned, so no probe turns negative. For n = 64 the keys run
        // from 0 to 189 and the probes from 0 to 191, and about one probe in three hits.
        for (uint32_t p : probes) hits += map.Find(static_cast<int32_t>(p % static_cast<uint32_t>(n * 3))) != nullptr;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}
void Baseline_SortedStdVector_LowerBound(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<std::pair<int32_t, void*>> sorted;
    // Appended in rising key order, which the binary search below needs, as nothing sorts the
    // vector.
    for (int32_t i = 0; i < n; ++i) sorted.emplace_back(i * 3, &sorted);
    const auto probes = RandomKeys(4096, 4);
    for (auto _ : state) {
        uintptr_t hits = 0;
        for (uint32_t p : probes) {
            const int32_t key = static_cast<int32_t>(p % static_cast<uint32_t>(n * 3));
            auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                                       [](const std::pair<int32_t, void*>& e, int32_t k) { return e.first < k; });
            // lower_bound gives the first key not below the probe, which may be a larger one: 7
            // lands on 9 and is a miss. For n = 64, probes 190 and 191 land on end, so that is
            // tested before the entry is read.
            hits += (it != sorted.end() && it->first == key);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}
BENCHMARK(VectorMap_Find)->Arg(64)->Arg(4096);
BENCHMARK(Baseline_SortedStdVector_LowerBound)->Arg(64)->Arg(4096);

// --- weak references: resolve ----------------------------------------------
struct Target : WeakRefTarget {
    int value = 1;
};
void WeakRef_Get(benchmark::State& state) {
    // Owns the targets for the whole run, so every reference resolves and the loop can use the
    // result without a null test. Growing the vector moves only the pointers, not the targets that
    // the references were made from.
    std::vector<std::unique_ptr<Target>> objects;
    std::vector<WeakRef> refs;
    for (int i = 0; i < 1024; ++i) {
        objects.push_back(std::make_unique<Target>());
        refs.emplace_back(objects.back().get());
    }
    for (auto _ : state) {
        int sum = 0;
        for (WeakRef& r : refs) sum += r.Get<Target>()->value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
void Baseline_StdWeakPtr_Lock(benchmark::State& state) {
    std::vector<std::shared_ptr<Target>> objects;
    std::vector<std::weak_ptr<Target>> refs;
    for (int i = 0; i < 1024; ++i) {
        objects.push_back(std::make_shared<Target>());
        refs.emplace_back(objects.back());
    }
    for (auto _ : state) {
        int sum = 0;
        // lock makes a temporary shared_ptr, so each step also takes and drops a reference count;
        // that is part of the measured cost.
        for (auto& r : refs) sum += r.lock()->value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(WeakRef_Get);
BENCHMARK(Baseline_StdWeakPtr_Lock);

// Prints every engine benchmark's CPU time as a ratio to its baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Single runs, or the median when repetitions are asked for.
        for (const Run& run : runs) {
            // Stored under the run name, which carries no median suffix, so a later result
            // replaces an earlier one. The library reports the aggregates after the repetitions
            // they come from, so the median is what remains.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                m_times[run.run_name.str()] = run.GetAdjustedCPUTime();
            }
        }
        // The base class still prints the usual table; this override only collects times on the
        // way.
        ConsoleReporter::ReportRuns(runs);
    }
    // Runs once all results are in, so each engine benchmark can be looked up against its baseline
    // whatever order they ran in.
    void Finalize() override {
        static const std::pair<const char*, const char*> kPairs[] = {
            {"DynArray_Append", "Baseline_StdVector_Append"},
            {"LinkedList_PushErase", "Baseline_StdList_PushErase"},
            {"HashTable_InsertResize", "Baseline_StdUnorderedMap_InsertResize"},
            {"HashTable_Find", "Baseline_StdUnorderedMap_Find"},
            {"VectorMap_Find", "Baseline_SortedStdVector_LowerBound"},
            {"WeakRef_Get", "Baseline_StdWeakPtr_Lock"},
        };
        std::printf("\n%-32s %-44s %s\n", "engine", "baseline", "time ratio");
        for (const auto& [name, time] : m_times) {
            for (const auto& [engine, baseline] : kPairs) {
                const std::string prefix = engine;
                if (name.compare(0, prefix.size(), prefix) != 0) continue;
                // The prefix must be the whole name or be followed by the argument, so a benchmark
                // whose name merely starts with another's is not mistaken for it.
                if (name.size() > prefix.size() && name[prefix.size()] != '/') continue;
                // Carries the argument over: DynArray_Append/64 is compared with
                // Baseline_StdVector_Append/64.
                const std::string other = baseline + name.substr(prefix.size());
                auto it = m_times.find(other);
                // A baseline that was filtered out or measured as zero gives no row, which also
                // avoids dividing by zero.
                if (it != m_times.end() && it->second > 0) {
                    // For example, 50 ns against a baseline of 100 ns prints 0.50.
                    std::printf("%-32s %-44s %.2f\n", name.c_str(), other.c_str(), time / it->second);
                }
            }
        }
        ConsoleReporter::Finalize();
    }

private:
    // CPU time per iteration, keyed by the full run name including its argument.
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    // Each engine benchmark runs right before its baseline; interleaving the runs
    // (and repetitions) in random order keeps heap state and clock drift from
    // favouring either side. A flag on the command line still overrides it.
    std::vector<char*> args(argv, argv + argc);
    // A writable array with static storage, because Initialize takes plain char pointers.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Goes right after the program name and ahead of the user's flags, since the last setting of a
    // flag wins.
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    // Initialize takes the flags it recognises out of args and lowers count to match.
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
