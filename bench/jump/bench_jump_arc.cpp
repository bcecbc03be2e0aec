// The closed-form closest approach of a jump arc to a markup segment against
// sampling the arc at 64 times and keeping the nearest, over one fixed batch
// of random arcs and segments (the per-frame jump search runs this test for
// every candidate item). The set-up checks that the closed form's nearest
// distance is never worse than the sampled one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "game/player/jump_arc.h"
#include "physics/narrow_phase.h"
#include "support/bench_ratio.h"

using qel::Vector3;

namespace {

constexpr int kPairs = 1024;
constexpr int kSamples = 64;

struct Pair {
    JumpArc arc;
    Vector3 a, b;
};

const std::vector<Pair>& Batch() {
    static const std::vector<Pair> batch = [] {
        std::mt19937 rng(136);
        std::uniform_real_distribution<float> horizontal(-250.0f, 250.0f);
        std::uniform_real_distribution<float> up(0.0f, 60.0f);
        std::uniform_real_distribution<float> place(-800.0f, 800.0f);
        std::uniform_real_distribution<float> height(-200.0f, 300.0f);
        std::uniform_real_distribution<float> reach(-200.0f, 200.0f);
        std::vector<Pair> pairs;
        for (int i = 0; i < kPairs; ++i) {
            Pair p;
            p.arc.start = Vector3(0, 0, 0);
            p.arc.velocity = Vector3(horizontal(rng), horizontal(rng), up(rng));
            p.arc.gravity = kJumpGravity;
            p.arc.timeLimit = 20.0f;
            p.a = Vector3(place(rng), place(rng), height(rng));
            p.b = p.a + Vector3(reach(rng), reach(rng), reach(rng) * 0.25f);
            pairs.push_back(p);
        }
        return pairs;
    }();
    return batch;
}

float SegmentDistance(const Vector3& p, const Pair& pair) {
    return std::sqrt(ClosestPointOnSegment(nullptr, nullptr, p, pair.a, pair.b));
}

float ClosedForm(const Pair& p) {
    float times[kJumpSegmentHitsMax];
    Vector3 points[kJumpSegmentHitsMax];
    const int32_t n = JUMP_ArcClosestToSegment(times, points, p.arc, p.a, p.b, false, true);
    float best = 3.4e38f;
    for (int32_t i = 0; i < n; ++i) best = std::fmin(best, SegmentDistance(p.arc.PositionAt(times[i]), p));
    return best;
}

float Sampled(const Pair& p) {
    float best = 3.4e38f;
    for (int i = 0; i < kSamples; ++i) {
        const float t = p.arc.timeLimit * static_cast<float>(i) / static_cast<float>(kSamples - 1);
        best = std::fmin(best, SegmentDistance(p.arc.PositionAt(t), p));
    }
    return best;
}

// The closed form may not be beaten by the samples (beyond float noise).
bool ClosedFormNeverWorse() {
    for (const Pair& p : Batch())
        if (ClosedForm(p) > Sampled(p) * 1.0001f + 0.01f) return false;
    return true;
}

void JumpArc_ClosedFormSegments(benchmark::State& state) {
    if (!ClosedFormNeverWorse()) {
        state.SkipWithError("the closed form found a farther approach than the samples");
        return;
    }
    const std::vector<Pair>& batch = Batch();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Pair& p : batch) sum += ClosedForm(p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

void Baseline_Sampled64Segments(benchmark::State& state) {
    const std::vector<Pair>& batch = Batch();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Pair& p : batch) sum += Sampled(p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

BENCHMARK(JumpArc_ClosedFormSegments);
BENCHMARK(Baseline_Sampled64Segments);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv,
        {{"JumpArc_ClosedFormSegments", "Baseline_Sampled64Segments",
          "Baseline_Sampled64Segments / JumpArc_ClosedFormSegments speed-up", "at least 2"}});
}
