// The render device's per-frame memory and draw-list sort against their plain
// counterparts, in one run:
//   - a frame of 100,000 frame-heap allocations of 16 to 256 bytes and a heap
//     switch, against glibc malloc and free of the same sizes (goal: at least
//     10 times faster, a ratio of 0.1 or less);
//   - sorting 10,000 drawables of four classes by class and Compare, against
//     std::stable_sort of a vector of the same pointers in the same order
//     (goal: at most 1.5 times its time).
//   - model instances filing their drawables (bench_model_draw.cpp);
//   - the terrain's item sort (bench_terrain_sort.cpp);
//   - caster bounds of a spot light (bench_prepare_shadow.cpp);
//   - occlusion tree queries and portal clipping (bench_occlusion_tree.cpp).
// The summary prints each engine time as a ratio to its baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "render/backend/frame_heap.h"
#include "render/scene/draw_list.h"

namespace {

// Both allocation benchmarks use this count for the sizes they draw and for the items they report,
// so their per-item rates compare directly.
constexpr int kAllocs = 100000;
constexpr int kDrawables = 10000;

// The fixed seed gives both allocation benchmarks the same sequence of sizes. Both ends of the
// distribution are inclusive, so 16 and 256 can occur.
std::vector<size_t> AllocSizes() {
    std::mt19937 rng(11);
    std::uniform_int_distribution<size_t> size(16, 256);
    std::vector<size_t> sizes(kAllocs);
    for (size_t& s : sizes) s = size(rng);
    return sizes;
}

void BM_FrameAlloc_FrameHeap(benchmark::State& state) {
    const std::vector<size_t> sizes = AllocSizes();
    // Each heap gets 41,943,040 bytes. One frame asks for at most 100,000 * 256 = 25,600,000,
    // which leaves room for alignment.
    qel::FrameHeap a(5242880 * 8, false, nullptr, "A");
    qel::FrameHeap b(5242880 * 8, false, nullptr, "B");
    qel::FrameHeap* current = &a;
    for (auto _ : state) {
        // The switch comes before the reset, so the heap being emptied is the one filled two
        // iterations ago, and last iteration's blocks stay untouched. The first iteration goes to
        // b.
        current = current == &a ? &b : &a;
        current->Reset();
        for (size_t s : sizes) benchmark::DoNotOptimize(current->Alloc(s));
    }
    state.SetItemsProcessed(state.iterations() * kAllocs);
}

void BM_FrameAlloc_Malloc(benchmark::State& state) {
    const std::vector<size_t> sizes = AllocSizes();
    std::vector<void*> blocks(kAllocs);
    // All blocks are live at once before the first is freed, as in a frame. The frees are timed
    // because the other benchmark times its Reset.
    for (auto _ : state) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            blocks[i] = std::malloc(sizes[i]);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (void* p : blocks) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kAllocs);
}

// Class is not used in the body. It only makes each instantiation a separate type, so the sorts
// have four classes to group.
template <int Class>
struct Keyed final : qel::RenderDrawable {
    explicit Keyed(int k) : key(k) {}
    void Draw(uint32_t, qel::RenderDrawable*) override {}
    // The cast is unchecked, so other must be of the same instantiation; callers have to settle
    // the class first. Equal keys give false both ways, as a strict ordering requires.
    bool Compare(uint32_t, const qel::RenderDrawable* other) const override {
        return key < static_cast<const Keyed*>(other)->key;
    }
    int key;
};

struct Drawables {
    Drawables() {
        std::mt19937 rng(5);
        // The list of all drawables points into these vectors, so they must never reallocate. Each
        // reserves the full count because the random split has no smaller guaranteed bound.
        c0.reserve(kDrawables);
        c1.reserve(kDrawables);
        c2.reserve(kDrawables);
        c3.reserve(kDrawables);
        for (int i = 0; i < kDrawables; ++i) {
            // With 1,000 keys and about 2,500 drawables per class, equal keys are common, so the
            // sorts meet many ties.
            const int key = static_cast<int>(rng() % 1000);
            switch (rng() % 4) {
                case 0: c0.emplace_back(key), all.push_back(&c0.back()); break;
                case 1: c1.emplace_back(key), all.push_back(&c1.back()); break;
                case 2: c2.emplace_back(key), all.push_back(&c2.back()); break;
                default: c3.emplace_back(key), all.push_back(&c3.back()); break;
            }
        }
    }
    std::vector<Keyed<0>> c0;
    std::vector<Keyed<1>> c1;
    std::vector<Keyed<2>> c2;
    std::vector<Keyed<3>> c3;
    std::vector<qel::RenderDrawable*> all;
};

void BM_ListSort_DrawList(benchmark::State& state) {
    Drawables d;
    qel::FrameHeap heap(1 << 20, false, nullptr, "list");
    for (auto _ : state) {
        // Filling the list is left out of the time. It is rebuilt for every iteration because the
        // sort would otherwise start from sorted input.
        state.PauseTiming();
        heap.Reset();
        qel::DrawList list;
        list.Init(&heap);
        for (qel::RenderDrawable* p : d.all) list.Add(p);
        state.ResumeTiming();
        list.SortByClass(1);
        benchmark::DoNotOptimize(list.First());
    }
    state.SetItemsProcessed(state.iterations() * kDrawables);
}

void BM_ListSort_StableSort(benchmark::State& state) {
    Drawables d;
    // Reversed, so the drawable added last comes first. The stable sort keeps this order among
    // equal class and key.
    std::vector<qel::RenderDrawable*> order(d.all.rbegin(), d.all.rend());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<qel::RenderDrawable*> v = order;
        state.ResumeTiming();
        // Class decides first, and Compare runs only within one class, which its cast relies on.
        std::stable_sort(v.begin(), v.end(), [](const qel::RenderDrawable* l, const qel::RenderDrawable* r) {
            if (!qel::SameDrawableClass(l, r)) return qel::DrawableClassBefore(l, r);
            return l->Compare(1, r);
        });
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kDrawables);
}

BENCHMARK(BM_FrameAlloc_FrameHeap);
BENCHMARK(BM_FrameAlloc_Malloc);
BENCHMARK(BM_ListSort_DrawList);
BENCHMARK(BM_ListSort_StableSort);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Times are stored under the run name without an aggregate suffix. With repetitions the median
    // is reported after the single runs, so it overwrites them.
    void ReportRuns(const std::vector<Run>& runs) override {
        // Single runs, or the median when repetitions are asked for.
        for (const Run& run : runs)
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0) || run.aggregate_name == "median")
                m_times[run.run_name.str()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-12s %-32s %10s %8s\n", "case", "engine / baseline", "ratio", "goal");
        const struct {
            const char *name, *engine, *baseline, *goal;
        } rows[] = {
            {"FrameAlloc", "BM_FrameAlloc_FrameHeap", "BM_FrameAlloc_Malloc", "<= 0.1"},
            {"ListSort", "BM_ListSort_DrawList", "BM_ListSort_StableSort", "<= 1.5"},
            {"ModelDraw", "BM_ModelDraw_Instances", "BM_ModelDraw_StoresOnly", "<= 1.5"},
            {"ModelPlain", "BM_ModelDraw_Instances", "BM_ModelDraw_PlainLoop", "-"},
            {"ModelStores", "BM_ModelDraw_StoresOnly", "BM_ModelDraw_PlainLoop", "-"},
            {"LightSet", "BM_LightSet_Interned", "BM_LightSet_UnorderedMapBaseline", "<= 0.5"},
            {"TerrainSort", "BM_TerrainSort_Radix", "BM_TerrainSort_StableSort", "<= 0.5"},
            {"CasterBounds", "BM_PrepareShadow_Clipped", "BM_PrepareShadow_PlainCorners", "<= 6"},
            {"OcclTree", "BM_OcclusionTree_Intersects", "BM_OcclusionTree_FlatPlanes", "<= 1.5"},
            {"OcclTreeView", "BM_OcclusionTree_Intersects", "BM_OcclusionTree_SixPlanes", "-"},
            {"SceneRender", "BM_SceneRender_Grid", "BM_SceneRender_SixPlaneLoop", "<= 3"},
            {"LightPass", "BM_LightPass_Grid", "BM_LightPass_SphereLoop", "<= 3"},
        };
        for (const auto& r : rows) {
            // A row needs both times, so a filtered run prints only complete pairs. A name that
            // matches no benchmark drops its row silently. The count checks come first because
            // operator[] would insert an entry.
            if (!m_times.count(r.engine) || !m_times.count(r.baseline) || m_times[r.baseline] <= 0) continue;
            // Drops the "BM_" prefix: BM_ListSort_DrawList becomes ListSort_DrawList.
            const std::string pair = std::string(r.engine).substr(3) + " / " + std::string(r.baseline).substr(3);
            // The goal is only printed beside the ratio; missing it does not change the exit code.
            // Times of 3 and 2 print 1.500.
            std::printf("%-12s %-32s %10.3f %8s\n", r.name, pair.c_str(), m_times[r.engine] / m_times[r.baseline], r.goal);
        }
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so anything left is an error and nothing
    // runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
