// The script collector's FullCollect over a graph of linked objects, against a
// plain recursive mark-and-sweep of the same graph shape (objects in a vector,
// marked by recursion, swept by a pass over the vector), in one run. Each
// iteration builds the graph (not timed), drops half of it and collects. Also
// reports the longest incremental Step seen while collecting the same graph.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <vector>

#include "script/garbage_collector.h"

namespace {

class Linked : public qel::GCObject {
public:
    Linked() {
        if (qel::GCNode* n = qel::GC_GetNode(GetGCNode())) n->flags |= qel::kGCNodeTraced;
    }
    void Trace() override {
        qel::ShadeGCObject(next);
        qel::ShadeGCObject(other);
    }
    Linked* next = nullptr;
    Linked* other = nullptr;
};

// The baseline: the same shape with a plain mark bit.
struct Plain {
    Plain* next = nullptr;
    Plain* other = nullptr;
    bool marked = false;
};

void MarkPlain(Plain* p) {
    while (p && !p->marked) {
        p->marked = true;
        if (p->other) MarkPlain(p->other);
        p = p->next;
    }
}

// A list of n objects; every fourth also links 64 back. The first half is
// rooted, the second half is garbage.
std::vector<Linked*> BuildGraph(int n, qel::GCRoot* root) {
    std::vector<Linked*> objects(n);
    for (int i = 0; i < n; ++i) objects[i] = new Linked;
    for (int i = 0; i + 1 < n; ++i) {
        if (i + 1 != n / 2) objects[i]->next = objects[i + 1];
        if (i % 4 == 0 && i >= 64 && (i < n / 2) == (i - 64 < n / 2)) objects[i]->other = objects[i - 64];
    }
    root->Assign(objects[0]);
    return objects;
}

void BM_FullCollect(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    qel::GarbageCollector* gc = qel::CreateGarbageCollector();
    for (auto _ : state) {
        state.PauseTiming();
        qel::GCRoot root;
        BuildGraph(n, &root);
        state.ResumeTiming();
        gc->FullCollect();
        state.PauseTiming();
        root.Release();
        gc->FullCollect();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PlainMarkSweep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Plain*> objects(n);
        for (int i = 0; i < n; ++i) objects[i] = new Plain;
        for (int i = 0; i + 1 < n; ++i) {
            if (i + 1 != n / 2) objects[i]->next = objects[i + 1];
            if (i % 4 == 0 && i >= 64 && (i < n / 2) == (i - 64 < n / 2)) objects[i]->other = objects[i - 64];
        }
        state.ResumeTiming();
        MarkPlain(objects[0]);
        size_t kept = 0;
        for (Plain*& p : objects) {
            if (p->marked) {
                p->marked = false;
                objects[kept++] = p;
            } else {
                delete p;
            }
        }
        objects.resize(kept);
        benchmark::DoNotOptimize(objects.data());
        state.PauseTiming();
        for (Plain* p : objects) delete p;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// This thread's processor time: a shared machine's scheduling stays out of it.
double ThreadMicros() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Incremental collection of the same graph with the per-frame budget; reports
// the longest single Step in microseconds.
void BM_IncrementalStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    qel::GarbageCollector* gc = qel::CreateGarbageCollector();
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qel::GCRoot root;
        BuildGraph(n, &root);
        state.ResumeTiming();
        gc->Start();
        do {
            const int32_t live = gc->GetLiveCount();
            const double t0 = ThreadMicros();
            const int32_t phase = gc->Step(live / 5 > 50 ? live / 5 : 50);
            const double us = ThreadMicros() - t0;
            if (us > longest) longest = us;
            if (phase == qel::kGCPhaseIdle) break;
        } while (true);
        state.PauseTiming();
        root.Release();
        gc->FullCollect();
        state.ResumeTiming();
    }
    state.counters["longest_step_us"] = longest;
}

}  // namespace

BENCHMARK(BM_FullCollect)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMarkSweep)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IncrementalStep)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
