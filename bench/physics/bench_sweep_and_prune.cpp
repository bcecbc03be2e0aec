// The broad phase against a plain overlap loop over the same boxes: 2,400 boxes
// of which a tenth move every frame (the update and a read of every pair list
// against all pairs found from scratch), and a query of a box whose sides are
// 5% of the scene's against a linear scan. The summary prints both ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "physics/sweep_and_prune.h"

using qel::Vector3;

namespace {

constexpr int kBoxes = 2400;
constexpr int kMoving = kBoxes / 10;
constexpr float kWorld = 2000.0f;

struct Scene {
    std::vector<Vector3> min, max;
    Scene() {
        std::mt19937 rng(99);
        std::uniform_real_distribution<float> at(0.0f, kWorld);
        std::uniform_real_distribution<float> size(5.0f, 40.0f);
        for (int i = 0; i < kBoxes; ++i) {
            const Vector3 lo(at(rng), at(rng), at(rng) * 0.1f);
            min.push_back(lo);
            max.push_back(Vector3(lo.x + size(rng), lo.y + size(rng), lo.z + size(rng)));
        }
    }
    // Frame f moves its tenth of the boxes by a small step.
    void Move(int frame) {
        const float step = (frame & 1) ? 0.5f : -0.5f;
        for (int i = (frame * kMoving) % kBoxes, n = 0; n < kMoving; ++n, i = (i + 1) % kBoxes) {
            min[i].x += step;
            max[i].x += step;
            min[i].y -= step;
            max[i].y -= step;
        }
    }
};

bool Overlap(const Vector3& a0, const Vector3& a1, const Vector3& b0, const Vector3& b1) {
    return a0.x <= b1.x && b0.x <= a1.x && a0.y <= b1.y && b0.y <= a1.y && a0.z <= b1.z && b0.z <= a1.z;
}

void SweepAndPrune_MovingTenth(benchmark::State& state) {
    Scene scene;
    SweepAndPrune* sap = SweepAndPrune::Create(kBoxes, 4 * kBoxes);
    std::vector<SweepAndPruneBox*> boxes;
    for (int i = 0; i < kBoxes; ++i) boxes.push_back(sap->AddBox(scene.min[i], scene.max[i], false));
    int frame = 0;
    int64_t pairs = 0;
    for (auto _ : state) {
        scene.Move(frame);
        for (int i = (frame * kMoving) % kBoxes, n = 0; n < kMoving; ++n, i = (i + 1) % kBoxes)
            sap->UpdateBox(boxes[i], scene.min[i], scene.max[i]);
        for (const SweepAndPruneBox* box : boxes)
            for (const SweepAndPrunePairNode* node = box->pairs; node != nullptr; node = node->next) ++pairs;
        ++frame;
    }
    benchmark::DoNotOptimize(pairs);
    SweepAndPrune::Destroy(sap);
}

void Baseline_AllPairsLoop(benchmark::State& state) {
    Scene scene;
    int frame = 0;
    int64_t pairs = 0;
    for (auto _ : state) {
        scene.Move(frame);
        for (int i = 0; i < kBoxes; ++i)
            for (int j = i + 1; j < kBoxes; ++j)
                if (Overlap(scene.min[i], scene.max[i], scene.min[j], scene.max[j])) ++pairs;
        ++frame;
    }
    benchmark::DoNotOptimize(pairs);
}

// A query box whose sides are 5% of the scene's (2,000 across, 240 high): the
// endpoint walk visits what crosses it on its best axis, about 6% of the boxes.
const Vector3 kQueryMin(800.0f, 800.0f, 0.0f), kQueryMax(800.0f + 100.0f, 800.0f + 100.0f, 12.0f);

void SweepAndPrune_QueryBox(benchmark::State& state) {
    Scene scene;
    SweepAndPrune* sap = SweepAndPrune::Create(kBoxes, 0);
    for (int i = 0; i < kBoxes; ++i) sap->AddBox(scene.min[i], scene.max[i], false)->userValue = static_cast<uintptr_t>(i + 1);
    std::vector<uintptr_t> out(kBoxes);
    for (auto _ : state) benchmark::DoNotOptimize(sap->QueryBox(kQueryMin, kQueryMax, out.data(), kBoxes));
    SweepAndPrune::Destroy(sap);
}

void Baseline_LinearQuery(benchmark::State& state) {
    Scene scene;
    std::vector<uintptr_t> out(kBoxes);
    for (auto _ : state) {
        int n = 0;
        for (int i = 0; i < kBoxes; ++i)
            if (Overlap(kQueryMin, kQueryMax, scene.min[i], scene.max[i])) out[n++] = static_cast<uintptr_t>(i + 1);
        benchmark::DoNotOptimize(n);
    }
}

}  // namespace

BENCHMARK(SweepAndPrune_MovingTenth);
BENCHMARK(Baseline_AllPairsLoop);
BENCHMARK(SweepAndPrune_QueryBox);
BENCHMARK(Baseline_LinearQuery);
