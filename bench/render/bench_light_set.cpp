// Light sets for 10,000 drawables, each lit by 1-7 of 64 lights (200
// distinct light lists, so every set of the frame is interned): the light
// manager's GetLightSet after SetActiveLights, against the baseline of a
// std::unordered_map keyed by a sorted std::vector of the same record
// pointers, filled afresh each frame (goal: at least 2 times faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "datagen/light_writer.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_light.h"
#include "render/backend/pc_light_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/scene/render_view_desc.h"

namespace {

// Times how fast drawables with repeated light lists get their shared light set, by the light
// manager and by a hash map. LightScene starts a device on the null graphics backend and draws up
// fixed lists of lights; both benchmarks then walk the lists in the same order, drawable d taking
// list d % 200, so each list comes up 50 times a frame. Begin and End frame each pass with the
// timer paused, so only the lookups count.
constexpr int kDrawables = 10000;
constexpr int kLights = 64;
constexpr int kLists = 200;

// Only one should exist at a time: the destructor releases the global device manager until it is
// gone and clears the graphics factory.
struct LightScene {
    LightScene() {
        qel::SetGfxSystemFactory([] {
            return std::make_unique<qel::gfx::NullGfxSystem>(
                std::vector<qel::gfx::NullAdapter>{qel::gfx::DefaultNullAdapter()});
        });
        qel::PCDeviceManager* manager = qel::AcquireDeviceManager();
        qel::PCDeviceManager::Settings settings;
        settings.fullscreenModeId = manager->Adapters()[0].resolutions[0].modes[0].modeId;
        manager->Init(nullptr, settings);
        device = qel::CreateRenderDevice(nullptr, 64, 64, false);
        for (int i = 0; i < kLights; ++i) {
            const uint32_t kind = i % 8 == 0 ? qel::kLightSpot : qel::kLightOmni;
            resources.push_back(device->CreateLightResource(datagen::PlainLightRecord(kind, 255, 255, 255, 1.0f, 500.0f)));
            lights.emplace_back(device->CreateRenderLight(resources.back()));
        }
        uint32_t seed = 12345;
        auto next = [&seed] {
            // A fixed seed gives both benchmarks the same lists on every run.
            seed = seed * 214013u + 2531011u;
            return (seed >> 16) & 0x7FFFu;
        };
        for (int l = 0; l < kLists; ++l) {
            std::vector<qel::PCRenderLight*> list;
            const int count = 1 + static_cast<int>(next() % 7);
            // Draws again on a repeated light, so a list holds no duplicates; the loop can finish
            // because a list needs at most 7 of the 64.
            while (static_cast<int>(list.size()) < count) {
                qel::PCRenderLight* light = lights[next() % kLights].get();
                if (std::find(list.begin(), list.end(), light) == list.end()) list.push_back(light);
            }
            lists.push_back(list);
        }
    }
    ~LightScene() {
        // The render lights were made from the resources, so they go before the resources'
        // references are dropped.
        lights.clear();
        for (qel::PCLightResource* r : resources) r->Release();
        device->FlushFrames();
        device->Release();
        while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
        qel::SetGfxSystemFactory(nullptr);
    }
    void Begin() {
        device->BeginFrame(0.0f);
        qel::RenderViewDesc view;
        device->BeginScene(view, nullptr, nullptr, nullptr);
    }
    void End() {
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
    }
    qel::PCRenderDevice* device = nullptr;
    std::vector<qel::PCLightResource*> resources;
    std::vector<std::unique_ptr<qel::PCRenderLight>> lights;
    std::vector<std::vector<qel::PCRenderLight*>> lists;
};

// Mixes each address in turn by xor and multiplication. The result depends on their order, so the
// key has to be sorted first.
struct VectorHash {
    size_t operator()(const std::vector<const qel::LightRecord*>& v) const {
        size_t h = 1469598103934665603ull;
        for (const qel::LightRecord* p : v) h = (h ^ reinterpret_cast<uintptr_t>(p)) * 1099511628211ull;
        return h;
    }
};

void BM_LightSet_Interned(benchmark::State& state) {
    LightScene s;
    qel::PCLightManager& manager = s.device->LightManager();
    for (auto _ : state) {
        state.PauseTiming();
        s.Begin();
        state.ResumeTiming();
        for (int d = 0; d < kDrawables; ++d) {
            const auto& list = s.lists[static_cast<size_t>(d % kLists)];
            manager.SetActiveLights(list.data(), static_cast<int32_t>(list.size()), nullptr, 0, 0);
            benchmark::DoNotOptimize(manager.GetLightSet());
        }
        state.PauseTiming();
        s.End();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDrawables);
}

void BM_LightSet_UnorderedMapBaseline(benchmark::State& state) {
    LightScene s;
    std::unordered_map<std::vector<const qel::LightRecord*>, int, VectorHash> sets;
    for (auto _ : state) {
        state.PauseTiming();
        s.Begin();
        // Emptied each frame, so all inserting falls to the first 200 drawables and the other
        // 9,800 find their key.
        sets.clear();
        state.ResumeTiming();
        for (int d = 0; d < kDrawables; ++d) {
            const auto& list = s.lists[static_cast<size_t>(d % kLists)];
            std::vector<const qel::LightRecord*> key;
            key.reserve(list.size());
            for (qel::PCRenderLight* light : list) key.push_back(light->GetRecord());
            // Lists with the same lights in another order must share a set, so {B, A} and {A, B}
            // become one key.
            std::sort(key.begin(), key.end());
            // The id is the map's size before insertion: 0 for the first list, 1 for the next new
            // one. A key already present keeps its id.
            auto it = sets.try_emplace(std::move(key), static_cast<int>(sets.size())).first;
            benchmark::DoNotOptimize(it->second);
        }
        state.PauseTiming();
        s.End();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDrawables);
}

BENCHMARK(BM_LightSet_Interned);
BENCHMARK(BM_LightSet_UnorderedMapBaseline);

}  // namespace
