#include "render/layer/render_layer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "data/stream/stream_relocation.h"
#include "data/stream/stream_unit.h"
#include "platform/os/clock.h"
#include "core/debug/debug_channels.h"
#include "data/res/dtp_data_section.h"
#include "data/res/resolve_object.h"
#include "data/res/resolve_section.h"
#include "data/fs/multi_file_system.h"
#include "render/backend/pc_matrix_state.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/render_resource_section.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/basic_render_mesh.h"
#include "render/layer/demo_render_items.h"
#include "render/layer/fx_instance.h"
#include "render/layer/particle_system.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

namespace {
std::unique_ptr<qelRenderLayer> g_renderLayer;

// The demo model's resource file (in the data root beside the banks) holds
// the model, drawn every frame with an identity world matrix, and its
// shadow-casting copy.
constexpr uint32_t kRenderResourceSectionType = 12;

// Presents are paced to at most 60 a second (vertical sync does it when the
// display has it; a sleep stands in otherwise).
constexpr auto kFramePeriod = std::chrono::microseconds(16667);
}  // namespace

qelRenderLayer* qelRenderLayer::GetInstance() {
    if (!g_renderLayer) g_renderLayer = std::make_unique<qelRenderLayer>();
    return g_renderLayer.get();
}

bool qelRenderLayer::CreateRenderDevice(qel::WindowHandle window) {
    qel::PCDeviceManager* dm = qel::GetDeviceManager();
    if (!dm) return false;
    const auto& params = dm->PresentParameters();
    if (!qel::CreateRenderDevice(window, params.backBufferWidth, params.backBufferHeight, true)) return false;
    m_window = window;
    BuildConeMeshes();
    return true;
}

void qelRenderLayer::RenderFrame(GameTracker* tracker, int mode) {
    // Light links that streaming deferred are made before the frame's views.
    if (STREAM_TakeStaticLightFlush()) {
        if (qel::Scene* scene = SCENE_GetWorldScene()) scene->FlushStaticLightData(false);
    }
    DrawFrame(tracker, mode);
    // The frame that could still read a dumped unit's data is drawn now.
    STREAM_FreeUnitResources();
}

void qelRenderLayer::DrawFrame(GameTracker*, int) {
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (!device) return;
    float dt = 1.0f / 60.0f;
    if (qel::IsTestClockSet()) {
        // A driven clock (headless runs): frames are not paced to wall time,
        // and the device sees the game's own step.
        const int64_t ticks = qel::QueryClockTicks();
        if (m_frames > 0 && ticks > m_lastDrivenTicks)
            dt = static_cast<float>(ticks - m_lastDrivenTicks) / static_cast<float>(qel::QueryClockFrequency());
        m_lastDrivenTicks = ticks;
    } else {
        const auto now = std::chrono::steady_clock::now();
        if (m_frames > 0) dt = std::chrono::duration<float>(now - m_lastFrame).count();
        if (m_frames > 0 && now - m_lastFrame < kFramePeriod) {
            std::this_thread::sleep_for(kFramePeriod - (now - m_lastFrame));
            dt = 1.0f / 60.0f;
        }
        m_lastFrame = std::chrono::steady_clock::now();
    }
    ++m_frames;

    if (device->BeginFrame(dt)) ++m_framesDrawn;
    qel::RenderViewDesc view;
    const auto& params = qel::GetDeviceManager() ? qel::GetDeviceManager()->PresentParameters() : qel::gfx::PresentParameters{};
    view.fieldOfView = 1.0471976f;  // 60 degrees
    view.aspect = params.backBufferHeight ? static_cast<float>(params.backBufferWidth) / params.backBufferHeight : 4.0f / 3.0f;
    view.nearPlane = 1.0f;
    view.farPlane = 10000.0f;
    view.clearMode = 3;
    for (int i = 0; i < 4; ++i) view.clearColor[i] = kClearColor[i];
    device->SetFogParams(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    if (const qel::EnvironmentRecord* record = qel::EnvironmentItemRecord(demo_render::kEnvironmentItem)) {
        // The record is submitted as a copy, which a volume's blending may adjust.
        auto copy = std::make_unique<qel::EnvironmentRecord>(*record);
        device->SubmitLight(*copy, 1.0f);
    }
    DrawDemoModel(device);
    // The world scene draws what the fixed view sees of it, its entities lit
    // by the scene's lights: the level's lights and the demo's spot, whose
    // shadow the demo caster throws.
    if (qel::Scene* scene = SCENE_GetWorldScene()) {
        if (m_modelResource) m_demoEntities.Place(scene, device, m_modelResource);
        m_demoEntities.PlaceShadow(scene, device, SpotResource(), m_casterResource);
        scene->Render(view, nullptr, 0);
    }
    DrawTopBand(device, view);
    device->EndScene();
    device->EndFrame();
}

qel::ILightResource* qelRenderLayer::SpotResource() {
    auto* handler = dynamic_cast<LightResourceType*>(GetResourceTypeHandler(qel::kLightItemSubType));
    return handler ? handler->Built(static_cast<int32_t>(demo_render::kSpotLightItem)) : nullptr;
}

void qelRenderLayer::DrawDemoModel(qel::PCRenderDevice*) {
    if (!m_modelFileRequested) {
        m_modelFileRequested = true;
        const std::string path = std::string(GetResolveDataRoot()) + demo_render::kModelFile;
        qel::FileSystem* fs = GetMultiFileSystem();
        if (fs && fs->FileExists(path.c_str()))
            m_modelFile = ResolveObject::Load(path.c_str(), nullptr, nullptr, nullptr, nullptr, 2);
        else
            QEL_DPRINTF(g_dcRender, "Demo model file %s not found; no model drawn\n", path.c_str());
    }
    if (!m_modelResource && m_modelFile && !m_modelFile->IsLoading()) {
        auto* section = dynamic_cast<qel::RenderResourceSection*>(GetSectionHandler(kRenderResourceSectionType));
        auto find = [section](uint32_t id) -> qel::PCRenderModel* {
            const qel::RenderResourceSection::Entry* entry = section ? section->FindEntry(id) : nullptr;
            return entry && !entry->loading ? dynamic_cast<qel::PCRenderModel*>(entry->resource) : nullptr;
        };
        m_modelResource = find(demo_render::kModel);
        m_casterResource = find(demo_render::kCasterModel);
    }
    // Both models are drawn by the world scene's demo entities.
}

// A yellow band along the top of the view (x from a quarter to three
// quarters of the width, the top sixteenth of the height), drawn on top of
// everything: a 3D primitive of four vertices at depth 10 before the camera.
void qelRenderLayer::DrawTopBand(qel::PCRenderDevice* device, const qel::RenderViewDesc& view) {
    const float depth = 10.0f;
    const float halfHeight = depth * std::tan(view.fieldOfView * 0.5f);
    const float halfWidth = halfHeight * view.aspect;
    const float left = -0.5f * halfWidth, right = 0.5f * halfWidth;
    const float top = 1.1f * halfHeight, bottom = (1.0f - 2.0f / 16.0f) * halfHeight;
    const uint32_t yellow = 0xFFFFFF00u;
    const qel::PrimitiveVertex quad[4] = {{left, top, depth, yellow, 0, 0, 0, 0},
                                          {right, top, depth, yellow, 1, 0, 0, 0},
                                          {right, bottom, depth, yellow, 1, 1, 0, 0},
                                          {left, bottom, depth, yellow, 0, 1, 0, 0}};
    const uint32_t flags = qel::kPrimAlwaysOnTop | qel::kPrimNoCull | (qel::kPrimKindQuads << qel::kPrimKindShift);
    device->DrawPrimitive(qel::Matrix4{}, nullptr, quad, 1, flags, 0.0f);
}

bool qelRenderLayer::WriteShot(const char* path) {
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    qel::PCDeviceManager* dm = qel::GetDeviceManager();
    if (!device || !dm) return false;
    device->FlushFrames();
    if (dm->System() && std::strcmp(dm->System()->BackendName(), "null") == 0) {
        QEL_DPRINTF(g_dcRender, "VEMRA_SHOT: the null graphics device draws nothing; no picture written to %s\n", path);
        return false;
    }
    uint32_t width = 0, height = 0;
    uint8_t* pixels = device->CaptureBackBuffer(width, height);
    if (!pixels) {
        QEL_DPRINTF(g_dcRender, "VEMRA_SHOT: the back buffer could not be read back; no picture written to %s\n", path);
        return false;
    }
    bool ok = false;
    if (FILE* f = std::fopen(path, "wb")) {
        std::fprintf(f, "P6\n%u %u\n255\n", width, height);
        ok = true;
        std::unique_ptr<uint8_t[]> row = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * 3);
        for (uint32_t y = 0; y < height && ok; ++y) {
            const uint8_t* src = pixels + static_cast<size_t>(y) * width * 4;
            for (uint32_t x = 0; x < width; ++x) {
                row[x * 3 + 0] = src[x * 4 + 2];
                row[x * 3 + 1] = src[x * 4 + 1];
                row[x * 3 + 2] = src[x * 4 + 0];
            }
            ok = std::fwrite(row.get(), 3, width, f) == width;
        }
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) QEL_DPRINTF(g_dcRender, "VEMRA_SHOT: could not write %s\n", path);
    device->FreeResourceData(pixels);
    return ok;
}

void DeleteRenderLayer() { g_renderLayer.reset(); }

void ShutdownRenderDevice() {
    if (!g_renderLayer) {
        if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) device->Release();
        return;
    }
    if (!g_renderLayer->m_shotFile.empty()) g_renderLayer->WriteShot(g_renderLayer->m_shotFile.c_str());
    if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) device->FlushFrames();
    g_renderLayer->m_modelResource = nullptr;
    g_renderLayer->m_casterResource = nullptr;
    if (g_renderLayer->m_modelFile) g_renderLayer->m_modelFile->Release();
    g_renderLayer->m_modelFile = nullptr;
    ReleaseGlobalBasicMeshes();
    if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) device->Release();
    g_renderLayer->SetWindow(nullptr);
}

void ClearWeightedRenderQueue() {}
void ReleaseRenderLists() { ClearWeightedRenderQueue(); }
// Stops every effect and empties the particle pools; the particle jobs are
// waited for and their chains freed, so nothing runs once the workers stop.
void FX_ResetAll() {
    if (ParticleSystem* system = PeekParticleSystem()) {
        system->ReleaseChains();
        system->Reset();
    }
    GetEffectPool().Reset();
    gActiveEffects = nullptr;
    for (FXInstance*& slot : gEffectTable) slot = nullptr;
    gDecalChain = -1;
}
