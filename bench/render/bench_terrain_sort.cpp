// The terrain's item sort: the keys a Draw of a 4,096-node terrain of 200
// groups makes (every node drawing four entries of random groups, lit by one
// of 16 light sets), sorted by the terrain's two 10-bit radix passes, against
// std::stable_sort of the same (key, item) pairs by key (goal: at least 2
// times faster, a ratio of 0.5 or less).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "render/backend/pc_render_terrain.h"

namespace {

constexpr int kNodes = 4096;
constexpr int kEntriesPerNode = 4;
constexpr int kGroups = 200;

std::vector<uint32_t> ItemKeys() {
    std::mt19937 rng(47);
    std::vector<uint32_t> keys;
    keys.reserve(kNodes * kEntriesPerNode);
    for (int n = 0; n < kNodes; ++n) {
        const uint32_t set = 1 + rng() % 16;
        const uint32_t sub = rng() % 8 == 0 ? 0x80000u : 0u;
        for (int e = 0; e < kEntriesPerNode; ++e) keys.push_back((rng() % kGroups) << 9 | set | sub);
    }
    return keys;
}

void BM_TerrainSort_Radix(benchmark::State& state) {
    const std::vector<uint32_t> keys = ItemKeys();
    std::vector<uint32_t> order(keys.size()), scratch(keys.size());
    for (auto _ : state) {
        qel::TerrainRadixSort(keys.data(), static_cast<uint32_t>(keys.size()), order.data(), scratch.data());
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void BM_TerrainSort_StableSort(benchmark::State& state) {
    const std::vector<uint32_t> keys = ItemKeys();
    std::vector<std::pair<uint32_t, uint32_t>> items(keys.size());
    for (auto _ : state) {
        for (uint32_t i = 0; i < keys.size(); ++i) items[i] = {keys[i], i};
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

BENCHMARK(BM_TerrainSort_Radix);
BENCHMARK(BM_TerrainSort_StableSort);

}  // namespace
