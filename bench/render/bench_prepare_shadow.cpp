// Caster bounds for 2,000 caster boxes, half of them crossing the camera's
// far plane: a spot light's PrepareShadow (the box and the frustum clipped
// against each other) against the baseline of transforming each box's 8
// corners by the light matrix and taking the minimum and maximum of x / z and
// y / z (goal: at most 6 times the baseline).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "datagen/light_writer.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_light.h"
#include "render/backend/pc_light_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/scene/render_view_desc.h"

namespace {

constexpr int kBoxes = 2000;

struct Box {
    qel::Vector3 centre, a1, a2, a3;
};

struct ShadowScene {
    ShadowScene() {
        qel::SetGfxSystemFactory([] {
            return std::make_unique<qel::gfx::NullGfxSystem>(
                std::vector<qel::gfx::NullAdapter>{qel::gfx::DefaultNullAdapter()});
        });
        qel::PCDeviceManager* manager = qel::AcquireDeviceManager();
        qel::PCDeviceManager::Settings settings;
        settings.fullscreenModeId = manager->Adapters()[0].resolutions[0].modes[0].modeId;
        manager->Init(nullptr, settings);
        device = qel::CreateRenderDevice(nullptr, 64, 64, false);
        qel::LightDataRecord r = datagen::PlainLightRecord(qel::kLightSpot, 255, 255, 255, 1.0f, 3000.0f);
        r.spotInner = 1.0f;
        r.spotOuter = 1.2f;
        r.castsShadows = 1;
        resource = device->CreateLightResource(r);
        light.reset(device->CreateRenderLight(resource));
        qel::Matrix4 place;
        place.m[3][1] = 300.0f;  // above the camera, looking the same way
        light->SetMatrix(place);
        uint32_t seed = 777;
        auto next = [&seed](float lo, float hi) {
            seed = seed * 214013u + 2531011u;
            return lo + (hi - lo) * static_cast<float>((seed >> 16) & 0x7FFFu) / 32767.0f;
        };
        for (int i = 0; i < kBoxes; ++i) {
            // Even boxes lie wholly inside the view (a quarter of its width
            // off the axis at most, 150 or more away); odd ones reach across
            // its far plane at 1,000 (their centre nearer to it than their
            // half depth 2h).
            const float h = next(2.0f, 20.0f);
            const float z = i % 2 ? 1000.0f + h * next(-1.5f, 1.5f) : next(150.0f, 800.0f);
            boxes.push_back({{z * next(-0.25f, 0.25f), z * next(-0.25f, 0.25f), z, 0.0f},
                             {h, 0.0f, 0.0f, 0.0f},
                             {0.0f, h * 0.5f, 0.0f, 0.0f},
                             {0.0f, 0.0f, h * 2.0f, 0.0f}});
        }
        device->BeginFrame(0.0f);
        qel::RenderViewDesc view;
        view.fieldOfView = 1.0f;
        view.nearPlane = 1.0f;
        view.farPlane = 1000.0f;
        device->BeginScene(view, nullptr, nullptr, nullptr);
        record = light->GetRecord();
    }
    ~ShadowScene() {
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
        light.reset();
        resource->Release();
        device->Release();
        while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
        qel::SetGfxSystemFactory(nullptr);
    }
    qel::PCRenderDevice* device = nullptr;
    qel::PCLightResource* resource = nullptr;
    std::unique_ptr<qel::PCRenderLight> light;
    qel::LightRecord* record = nullptr;
    std::vector<Box> boxes;
};

void BM_PrepareShadow_Clipped(benchmark::State& state) {
    ShadowScene scene;
    for (auto _ : state) {
        for (const Box& b : scene.boxes) qel::PrepareShadow(scene.record, b.centre, b.a1, b.a2, b.a3);
        benchmark::DoNotOptimize(scene.record->boundsMax[0]);
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

void BM_PrepareShadow_PlainCorners(benchmark::State& state) {
    ShadowScene scene;
    const qel::Matrix4& m = scene.record->worldToLight;
    float bounds[4] = {-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX};
    for (auto _ : state) {
        for (const Box& b : scene.boxes) {
            for (int i = 0; i < 8; ++i) {
                const float s1 = (i & 1) ? 1.0f : -1.0f, s2 = (i & 2) ? 1.0f : -1.0f, s3 = (i & 4) ? 1.0f : -1.0f;
                const float px = b.centre.x + s1 * b.a1.x + s2 * b.a2.x + s3 * b.a3.x;
                const float py = b.centre.y + s1 * b.a1.y + s2 * b.a2.y + s3 * b.a3.y;
                const float pz = b.centre.z + s1 * b.a1.z + s2 * b.a2.z + s3 * b.a3.z;
                const float x = px * m.m[0][0] + py * m.m[1][0] + pz * m.m[2][0] + m.m[3][0];
                const float y = px * m.m[0][1] + py * m.m[1][1] + pz * m.m[2][1] + m.m[3][1];
                const float z = px * m.m[0][2] + py * m.m[1][2] + pz * m.m[2][2] + m.m[3][2];
                bounds[0] = std::max(bounds[0], x / z);
                bounds[1] = std::max(bounds[1], y / z);
                bounds[2] = std::min(bounds[2], x / z);
                bounds[3] = std::min(bounds[3], y / z);
            }
        }
        benchmark::DoNotOptimize(bounds);
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

}  // namespace

BENCHMARK(BM_PrepareShadow_Clipped);
BENCHMARK(BM_PrepareShadow_PlainCorners);
