// The scene's Render of one view: an 8 x 8 grid of cells joined by doorway
// portals, 2,000 sphere-bounded entities, the render device on the null
// graphics backend. Against a loop in the same run that tests the same
// spheres against the view volume's six planes and, for each inside, hands
// the device the same light list (SetLightLists) and calls the same
// drawable's Draw: the per-entity device work both must do. Goal: Render at
// most 3 times the loop. Both report how many entities they drew ("drawn").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "grid_scene.h"
#include "render/scene/view_volume.h"

namespace {

void BM_SceneRender_Grid(benchmark::State& state) {
    bench_grid::CountingGrid& s = bench_grid::Shared();
    const qel::RenderViewDesc view = bench_grid::View();
    int64_t drawn = 0;
    for (auto _ : state) {
        const int64_t before = s.drawable.draws;
        s.grid.scene->Render(view, nullptr, 0);
        drawn = s.drawable.draws - before;
    }
    state.counters["drawn"] = static_cast<double>(drawn);
}

// The same spheres against the (widened) view volume's six planes, and the
// same device call and draw for each inside.
void BM_SceneRender_SixPlaneLoop(benchmark::State& state) {
    bench_grid::CountingGrid& s = bench_grid::Shared();
    const bench_grid::PlainLoopInput input(s.grid.entities);
    const std::vector<qel::Vector3>& spheres = input.spheres;
    const std::vector<qel::Matrix4>& matrices = input.matrices;
    const qel::Vector3* planes = input.volume.planes.Data();
    int64_t drawn = 0;
    for (auto _ : state) {
        const int64_t before = s.drawable.draws;
        for (size_t i = 0; i < spheres.size(); ++i) {
            const qel::Vector3& c = spheres[i];
            if (!bench_grid::InsideSixPlanes(planes, c)) continue;
            s.grid.device->SetLightLists(true, nullptr, 0, nullptr, 0, 0, false);
            s.drawable.Draw(matrices[i], 1);
        }
        drawn = s.drawable.draws - before;
    }
    state.counters["drawn"] = static_cast<double>(drawn);
}

}  // namespace

BENCHMARK(BM_SceneRender_Grid);
BENCHMARK(BM_SceneRender_SixPlaneLoop);
