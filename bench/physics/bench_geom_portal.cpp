// Portal-refinement overlap test against the closed-form sphere test over the
// same sphere pairs, plus box pairs for reference. The summary prints the time
// ratio of the sphere pairs to the closed form and the allocations per call,
// and the broad phase's speed-ups (bench_sweep_and_prune.cpp).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "physics/geom.h"
#include "physics/geom_portal.h"
#include "support/bench_ratio.h"

// Every global operator new of this program is counted; the portal test must
// never allocate. A sanitizer's runtime owns the global allocator (its own
// operator new is linked in), so there the count is not kept.
#if !defined(VEMRA_SANITIZE)
namespace {
std::atomic<uint64_t> g_allocations{0};
__attribute__((noinline)) void* CountedAlloc(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
__attribute__((noinline)) void CountedFree(void* p) { std::free(p); }
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = CountedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
// The other forms too, so that no form of the engine's own global operators is
// linked in beside these.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
namespace {
void* CountedAlignedAlloc(std::size_t size, std::align_val_t alignment) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(alignment);
    return std::aligned_alloc(a, (size + a - 1) / a * a + (size == 0 ? a : 0));
}
}  // namespace
void* operator new(std::size_t size, std::align_val_t a) {
    if (void* p = CountedAlignedAlloc(size, a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) { return operator new(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return CountedAlignedAlloc(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return CountedAlignedAlloc(size, a);
}
void operator delete(void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { CountedFree(p); }
#endif  // !VEMRA_SANITIZE

using namespace qel;

namespace {

constexpr int kPairs = 512;

struct SpherePair {
    GeomSphere a, b;
};

// Half the pairs overlap, half are apart.
std::vector<SpherePair> MakeSpheres() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), radius(0.5f, 2.0f);
    std::vector<SpherePair> pairs;
    pairs.reserve(kPairs);
    for (int i = 0; i < kPairs; ++i) {
        const Vector3 at(unit(rng) * 50.0f, unit(rng) * 50.0f, unit(rng) * 50.0f);
        const float ra = radius(rng), rb = radius(rng);
        Vector3 dir(unit(rng), unit(rng), unit(rng));
        Vector3Normalize(dir);
        const float gap = (i % 2 == 0) ? 0.6f : 1.4f;
        pairs.push_back({GeomSphere(at, ra), GeomSphere(at + dir * ((ra + rb) * gap), rb)});
    }
    return pairs;
}

struct BoxPair {
    GeomBox a, b;
};

std::vector<BoxPair> MakeBoxes() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), half(0.5f, 2.0f);
    std::vector<BoxPair> pairs;
    pairs.reserve(kPairs);
    for (int i = 0; i < kPairs; ++i) {
        GeomBox a(Vector3(half(rng), half(rng), half(rng))), b(Vector3(half(rng), half(rng), half(rng)));
        Quat q(unit(rng), unit(rng), unit(rng), unit(rng));
        QuatNormalize(q);
        b.orientation = q;
        const float reach = (i % 2 == 0) ? 1.5f : 6.0f;
        b.position = Vector3(unit(rng) * reach, unit(rng) * reach, unit(rng) * reach);
        pairs.push_back({a, b});
    }
    return pairs;
}

bool ClosedFormSpheres(const GeomSphere& a, const GeomSphere& b, Vector3& normal, float& depth) {
    const Vector3 d = b.position - a.position;
    const float r = a.radius + b.radius;
    const float distSq = Vector3LengthSquared(d);
    if (distSq > r * r) return false;
    const float dist = std::sqrt(distSq);
    normal = dist > 0.0f ? d * (1.0f / dist) : Vector3(1, 0, 0);
    depth = dist - r;
    return true;
}

template <class Pairs>
int RunPairs(const Pairs& pairs) {
    int hits = 0;
    for (const auto& p : pairs) {
        Vector3 normal, onA, onB;
        float depth = 0.0f;
        hits += GeomIntersectPortal(&normal, &onA, &onB, &depth, p.a, p.b, nullptr, kPortalDefaultTolerance,
                                    kPortalDefaultBudget);
        benchmark::DoNotOptimize(normal);
    }
    return hits;
}

template <class Pairs>
void RunPortal(benchmark::State& state, const Pairs& pairs) {
    for (auto _ : state) benchmark::DoNotOptimize(RunPairs(pairs));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
    // Counted over one pass of its own, so the framework's own allocations
    // between iterations do not show.
#if !defined(VEMRA_SANITIZE)
    const uint64_t before = g_allocations.load();
    benchmark::DoNotOptimize(RunPairs(pairs));
    state.counters["allocations"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(pairs.size());
#endif
}

void Portal_SpherePairs(benchmark::State& state) { RunPortal(state, MakeSpheres()); }
void Portal_BoxPairs(benchmark::State& state) { RunPortal(state, MakeBoxes()); }

void Baseline_ClosedFormSpheres(benchmark::State& state) {
    const auto pairs = MakeSpheres();
    for (auto _ : state) {
        int hits = 0;
        for (const auto& p : pairs) {
            Vector3 normal;
            float depth = 0.0f;
            hits += ClosedFormSpheres(p.a, p.b, normal, depth);
            benchmark::DoNotOptimize(normal);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

BENCHMARK(Portal_SpherePairs);
BENCHMARK(Portal_BoxPairs);
BENCHMARK(Baseline_ClosedFormSpheres);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv,
        {{"Portal_SpherePairs", "Baseline_ClosedFormSpheres", "Portal_SpherePairs / Baseline_ClosedFormSpheres time ratio",
          "25 or less", true},
         // The broad phase: how many times faster than its baseline.
         {"SweepAndPrune_MovingTenth", "Baseline_AllPairsLoop", "Baseline_AllPairsLoop / SweepAndPrune_MovingTenth speed-up",
          "at least 20"},
         {"SweepAndPrune_QueryBox", "Baseline_LinearQuery", "Baseline_LinearQuery / SweepAndPrune_QueryBox speed-up",
          "at least 5"}});
}
