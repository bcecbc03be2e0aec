// The light pass of a render: an 8 x 8 grid of cells, each open to its
// neighbours (linked, so no wall hides anything from the view or from a
// light), 2,000 lit entities, and 32 point lights of the scene
// (range 150, half of them casting shadows), on the render device of the
// other render benchmarks. The render: the camera walk, the light pass with
// its light cell walks, and the submission of every entity with its light
// list. Against a loop in the same run that tests every entity's sphere
// against the view volume's six planes and against every light's sphere,
// appends the same light-list entries, and hands the device the list and
// draws, as the submission does. Goal: the render at most 3 times the loop.
// Both report the entities they lit ("lit"), which agree.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "datagen/light_writer.h"
#include "grid_scene.h"
#include "render/backend/pc_light.h"
#include "render/scene/scene_light.h"
#include "render/scene/view_volume.h"

namespace {

constexpr int kLights = 32;
constexpr float kLightRange = 150.0f;

// Its own scene on the shared device, made once.
struct LitGrid {
    LitGrid() : device(bench_grid::Shared().grid.device), block(bench_grid::Grid(false)) {
        scene = new qel::Scene(device);
        scene->AddCellGroup(block.Data());
        entities = bench_grid::Scatter(scene, &drawable, bench_grid::kEntities, 7);
        uint32_t seed = 99;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
        };
        const float extent = bench_grid::kCellSize * bench_grid::kGrid;
        for (int i = 0; i < kLights; ++i) {
            qel::LightDataRecord record = datagen::PlainLightRecord(qel::kLightOmni, 255, 255, 255, 1.0f, kLightRange);
            record.castsShadows = i % 2 == 0 ? 1 : 0;
            resources.push_back(device->CreateLightResource(record));
            qel::ISceneLight* light = scene->CreateLight(resources.back());
            qel::Matrix4 place;
            place.m[3][0] = 10.0f + next() * (extent - 20.0f);
            place.m[3][1] = 50.0f;
            place.m[3][2] = 10.0f + next() * (extent - 20.0f);
            light->SetMatrix(place);
            lights.push_back(static_cast<qel::SceneLight*>(light));
        }
    }
    ~LitGrid() {
        delete scene;
        for (qel::PCLightResource* resource : resources) resource->Release();
    }
    qel::PCRenderDevice* device;
    datagen::ArenaSceneBlock block;
    qel::Scene* scene = nullptr;
    bench_grid::CountingDrawable drawable;
    std::vector<qel::SceneEntity*> entities;
    std::vector<qel::PCLightResource*> resources;
    std::vector<qel::SceneLight*> lights;
};

LitGrid& SharedLitGrid() {
    static LitGrid grid;
    return grid;
}

void BM_LightPass_Grid(benchmark::State& state) {
    LitGrid& s = SharedLitGrid();
    const qel::RenderViewDesc view = bench_grid::View();
    for (auto _ : state) s.scene->Render(view, nullptr, 0);
    // What the last render left on the entities (its frame heap lives on
    // until the next render).
    int64_t lit = 0;
    for (const qel::SceneEntity* e : s.entities) lit += e->m_frameLights.count > 0;
    state.counters["lit"] = static_cast<double>(lit);
}

void BM_LightPass_SphereLoop(benchmark::State& state) {
    LitGrid& s = SharedLitGrid();
    const bench_grid::PlainLoopInput input(s.entities);
    const std::vector<qel::Vector3>& spheres = input.spheres;
    const std::vector<qel::Matrix4>& matrices = input.matrices;
    std::vector<qel::Vector3> lightSpheres;
    std::vector<qel::PCRenderLight*> renderLights;
    for (qel::SceneLight* light : s.lights) {
        const qel::Matrix4& m = light->m_matrix;
        lightSpheres.push_back(qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], kLightRange));
        renderLights.push_back(light->m_renderLight);
    }
    const qel::Vector3* planes = input.volume.planes.Data();
    qel::PCRenderLight* list[qel::Scene::kMaxEntityLights];
    int64_t lit = 0;
    for (auto _ : state) {
        lit = 0;
        for (size_t i = 0; i < spheres.size(); ++i) {
            const qel::Vector3& c = spheres[i];
            if (!bench_grid::InsideSixPlanes(planes, c)) continue;
            int32_t count = 0;
            for (size_t k = 0; k < lightSpheres.size(); ++k) {
                const qel::Vector3& l = lightSpheres[k];
                const qel::Vector3 d = qel::Vector3DiffXYZ(c, l);
                const float r = c.w + l.w;
                if (qel::Vector3LengthSquared(d) < r * r && count < qel::Scene::kMaxEntityLights)
                    list[count++] = renderLights[k];
            }
            lit += count > 0;
            s.device->SetLightLists(true, list, count, nullptr, 0, 0, false);
            s.drawable.Draw(matrices[i], 1);
        }
        benchmark::DoNotOptimize(lit);
    }
    state.counters["lit"] = static_cast<double>(lit);
}

}  // namespace

BENCHMARK(BM_LightPass_Grid);
BENCHMARK(BM_LightPass_SphereLoop);
