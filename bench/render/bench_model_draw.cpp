// Model instances filing their drawables: Draw of 1,000 instances of a
// two-level, four-group model into one scene on the null graphics device,
// against the stores the drawing itself requires (goal: at most 1.5 times
// their time) and, for scale, a plain loop that transforms each instance's
// sphere centre and pushes one pointer per group into a reserved vector.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/arena.h"
#include "datagen/mesh_writer.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_matrix_state.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/scene/pc_scene.h"

namespace {

constexpr int kInstances = 1000;

datagen::MeshSpec TwoLevelFourGroups() {
    datagen::MeshSpec spec;
    spec.sphereCentre[2] = 50.0f;
    spec.materialIds = {1};
    for (int g = 0; g < 4; ++g) {
        datagen::MeshGroupSpec group;
        group.triangleCount = 1;
        spec.groups.push_back(group);
    }
    for (int r = 0; r < 2; ++r) {
        datagen::MeshRowSpec row;
        row.groupCount = 2;
        row.stride = 12;
        row.vertexCount = 3;
        row.nearDistance = r == 0 ? 0.0f : 40.0f;
        row.farDistance = r == 0 ? 60.0f : 1000.0f;
        spec.rows.push_back(row);
    }
    spec.indices = {0, 1, 2};
    return spec;
}

// A started render device on the null backend with one model and its instances.
struct Scene {
    Scene() {
        qel::SetGfxSystemFactory([this] {
            auto system = std::make_unique<qel::gfx::NullGfxSystem>(
                std::vector<qel::gfx::NullAdapter>{qel::gfx::DefaultNullAdapter()});
            log = system->SharedLog();
            log->SetRecording(false);
            return system;
        });
        manager = qel::AcquireDeviceManager();
        qel::PCDeviceManager::Settings settings;
        settings.fullscreenModeId = manager->Adapters()[0].resolutions[0].modes[0].modeId;
        manager->Init(nullptr, settings);
        device = qel::CreateRenderDevice(nullptr, 64, 64, false);
        auto* record = static_cast<qel::MaterialRecord*>(qel::AllocMaterialData(sizeof(qel::MaterialRecord)));
        *record = qel::MaterialRecord{};
        record->id = 1;
        record->passWord = 1u | (1u << 30) | (1u << 31);
        material = new qel::PCMaterial();
        material->SetData(record, sizeof(qel::MaterialRecord));
        const datagen::MeshBlob blob = datagen::BuildMeshBlob(TwoLevelFourGroups());
        model = device->CreateRenderModel(static_cast<uint32_t>(blob.data.size()));
        model->ReceiveData(blob.data.data(), static_cast<uint32_t>(blob.data.size()), 0);
        uint8_t* data = model->GetData();
        auto put = [&](uint32_t pos, uint32_t value) { std::memcpy(data + pos, &value, 4); };
        put(0, qel::ArenaOffsetOf(data + blob.headerPos));
        put(4, qel::ArenaOffsetOf(data + blob.textureTablePos));
        put(8, qel::ArenaOffsetOf(data + blob.materialTablePos));
        put(blob.materialTablePos + 4, qel::ArenaOffsetOf(static_cast<qel::IMaterial*>(material)));
        model->Resolve();
        for (int i = 0; i < kInstances; ++i) instances.push_back(device->CreateModelInstance(model));
    }
    ~Scene() {
        for (qel::PCRenderModelInstance* i : instances) i->Release();
        model->Release();
        material->Release();
        device->FlushFrames();
        device->Release();
        while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
        qel::SetGfxSystemFactory(nullptr);
    }
    qel::PCDeviceManager* manager = nullptr;
    qel::PCRenderDevice* device = nullptr;
    qel::PCMaterial* material = nullptr;
    qel::PCRenderModel* model = nullptr;
    std::vector<qel::PCRenderModelInstance*> instances;
    // The null device logs every call it gets; emptied after each frame, or the
    // job's drawing of many frames would fill memory.
    std::shared_ptr<qel::gfx::GfxCallLog> log;

    // A frame and scene with the colour pass on and no lights; `matrices`
    // holds one identity world matrix from the frame's memory.
    void OpenFrame(qel::PCMatrixState& matrices) {
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->BeginFrame(0.0f);
        qel::RenderViewDesc view;
        device->BeginScene(view, nullptr, nullptr, nullptr);
        device->SetLightLists(true, nullptr, 0, nullptr, 0, 0, false);
        matrices.Allocate(1);
        matrices.SetMatrices(kIdentity, 0, 1);
    }
    // The job's sorting and drawing run here, outside the measure.
    void CloseFrame() {
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
        if (log) log->Clear();
    }
};

void BM_ModelDraw_Instances(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        state.PauseTiming();
        qel::PCMatrixState matrices(s.device);
        s.OpenFrame(matrices);
        qel::ModelDrawContext context;
        context.matrices = &matrices;
        state.ResumeTiming();
        for (qel::PCRenderModelInstance* i : s.instances) i->Draw(context);
        state.PauseTiming();
        benchmark::DoNotOptimize(s.device->CurrentScene()->m_lists[0].Count());
        s.CloseFrame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

// Only the stores Draw cannot avoid for this model, under the same frame
// loop: per instance six drawables of the model drawable's size and six list
// nodes from the frame memory, with no decisions. Set beside
// BM_ModelDraw_Instances, it shows how much of that time is drawing logic
// and how much is writing the frame's drawables. The real Draw runs untimed
// afterwards, so the job between frames does the same work as there.
void BM_ModelDraw_StoresOnly(benchmark::State& state) {
    Scene s;
    constexpr size_t kWords = sizeof(qel::PCModelDrawable) / sizeof(uint64_t);
    for (auto _ : state) {
        state.PauseTiming();
        qel::PCMatrixState matrices(s.device);
        s.OpenFrame(matrices);
        qel::ModelDrawContext context;
        context.matrices = &matrices;
        // Never drawn: the nodes point at plain words.
        qel::DrawList list;
        list.Init(s.device->CurrentFrameHeap());
        state.ResumeTiming();
        for (qel::PCRenderModelInstance* i : s.instances) {
            for (int k = 0; k < 6; ++k) {
                auto* words = static_cast<uint64_t*>(s.device->AllocFrame(sizeof(qel::PCModelDrawable), 16));
                if (!words) break;
                for (size_t w = 0; w < kWords; ++w) words[w] = reinterpret_cast<uintptr_t>(i) + w;
                list.Add(reinterpret_cast<qel::RenderDrawable*>(words));
            }
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(list.Count());
        for (qel::PCRenderModelInstance* i : s.instances) i->Draw(context);
        s.CloseFrame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void BM_ModelDraw_PlainLoop(benchmark::State& state) {
    struct Item {
        float centre[4];
        float world[16];
        const void* groups[4];
    };
    std::vector<Item> items(kInstances);
    for (Item& it : items) {
        it.centre[2] = 50.0f;
        for (int i = 0; i < 16; ++i) it.world[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        for (int g = 0; g < 4; ++g) it.groups[g] = &it.groups[g];
    }
    std::vector<const void*> pushed;
    pushed.reserve(kInstances * 4);
    for (auto _ : state) {
        pushed.clear();
        for (const Item& it : items) {
            float c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = it.centre[0] * it.world[k] + it.centre[1] * it.world[4 + k] + it.centre[2] * it.world[8 + k] +
                       it.world[12 + k];
            benchmark::DoNotOptimize(c);
            for (const void* g : it.groups) pushed.push_back(g);
        }
        benchmark::DoNotOptimize(pushed.data());
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

BENCHMARK(BM_ModelDraw_Instances);
BENCHMARK(BM_ModelDraw_StoresOnly);
BENCHMARK(BM_ModelDraw_PlainLoop);

}  // namespace
