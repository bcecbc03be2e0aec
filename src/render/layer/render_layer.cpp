#include "render/layer/fx_instructions.h"
#include "render/layer/render_layer.h"
#include "render/layer/shot_file.h"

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
#include "instance/values/effect_value_types.h"
#include "data/fs/multi_file_system.h"
#include "render/backend/pc_matrix_state.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/render_resource_section.h"
#include "render/backend/weather_vertex_buffer.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/basic_render_mesh.h"
#include "render/layer/demo_render_items.h"
#include "render/layer/frame_lighting.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/fx_instance.h"
#include "render/layer/instance_entities.h"
#include "render/layer/overlay_pass.h"
#include "render/layer/particle_system.h"
#include "render/layer/monitor_drawable.h"
#include "render/layer/monitor_pictures.h"
#include "render/layer/water_pass.h"
#include "render/layer/water_surfaces.h"
#include "render/layer/render_view.h"
#include "render/layer/screen_colour.h"
#include "render/layer/unit_environment.h"
#include "render/layer/vertex_blend.h"
#include "render/layer/view_queries.h"
#include "render/layer/view_steps.h"
#include "core/tracker/game_tracker.h"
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

// The reflection target of the water reflection pass.
constexpr uint32_t kReflectionSize = 50;
constexpr uint32_t kReflectionTargetFlags = 25;
// The scene distances an active cinematic gives the device.
constexpr float kSceneDistances[3] = {2000.0f, 7000.0f, 20000.0f};
// Stored in the tracker's render-unit field when the environment has no
// unit of its own: a view has been drawn.
const char kNoUnitLevelMark = 0;
const void* const kNoUnitLevel = &kNoUnitLevelMark;

bool s_renderTimeFrozen = false;
bool s_viewUnderWater = false;
}  // namespace

qelRenderLayer* qelRenderLayer::GetInstance() {
    if (!g_renderLayer) {
        g_renderLayer = std::make_unique<qelRenderLayer>();
        if (RENDER_IsDebugCamera()) {
            RenderView& shared = RENDER_GetSharedView();
            shared.viewedPlayer = nullptr;
            shared.viewIndex = 0;
            const RenderViewHooks& hooks = RENDER_GetViewHooks();
            shared.cameraManager = hooks.debugCameraManager != nullptr ? hooks.debugCameraManager() : nullptr;
        }
    }
    return g_renderLayer.get();
}

void RENDER_SetRenderTimeFrozen(bool frozen) { s_renderTimeFrozen = frozen; }
bool RENDER_IsRenderTimeFrozen() { return s_renderTimeFrozen; }

bool qelRenderLayer::Init(qel::WindowHandle window) {
    // Device start-up made the graphics device first; without it no render
    // device can be made and the failure goes back to start-up.
    qel::PCDeviceManager* dm = qel::GetDeviceManager();
    if (!dm) return false;
    const auto& params = dm->PresentParameters();
    const uint32_t width = params.backBufferWidth ? params.backBufferWidth : 800;
    const uint32_t height = params.backBufferHeight ? params.backBufferHeight : 600;
    if (!qel::CreateRenderDevice(window, width, height, true)) return false;
    m_window = window;
    // The environment and fog start cleared.
    RenderViewState& views = RENDER_GetViewState();
    for (float& c : views.environmentColour) c = 0.0f;
    views.colourFourth = 0.0f;
    for (float& c : views.ambientColour) c = 0.0f;
    RENDER_ClearFogOverride();
    m_screenMatrix = qel::Matrix4{};
    m_screenMatrix.m[0][0] = 0.5f;
    m_screenMatrix.m[1][1] = 0.5f;
    m_screenMatrix.m[3][0] = 0.5f;
    m_screenMatrix.m[3][1] = 0.5f;
    SetPaused(false);
    if (qel::PCRenderDevice* device = qel::GetPCRenderDevice())
        m_reflectionTarget = device->CreateRenderTarget(kReflectionSize, kReflectionSize, kReflectionTargetFlags);
    BuildConeMeshes();
    return true;
}

void qelRenderLayer::PaceFrame() {
    if (qel::IsTestClockSet()) return;  // a driven clock: frames are not paced to wall time
    const auto now = std::chrono::steady_clock::now();
    if (m_paced > 0 && now - m_lastFrame < kFramePeriod) std::this_thread::sleep_for(kFramePeriod - (now - m_lastFrame));
    m_lastFrame = std::chrono::steady_clock::now();
    ++m_paced;
}

void qelRenderLayer::RenderBeginFrame(GameTracker* tracker) {
    float dt = 0.0f;
    if (!s_renderTimeFrozen && tracker != nullptr)
        dt = (tracker->stateFlags & kStateFlagPaused) != 0 ? tracker->unscaledFrameStep / 60.0f
                                                            : tracker->frameTime / 30.0f;
    PaceFrame();
    RenderStepCounts& counts = RENDER_GetStepCounts();
    counts.lastFrameTime = dt;
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (device != nullptr) device->BeginFrame(dt);
    if (RENDER_IsCinematicActive()) {
        if (device != nullptr) device->SetDistanceOverride(kSceneDistances[0], kSceneDistances[1], kSceneDistances[2]);
        for (int k = 0; k < 3; ++k) counts.sceneDistances[k] = kSceneDistances[k];
    }
    if (device != nullptr) device->SetConstantWord(0, 0);
}

void qelRenderLayer::ScenePreFrame(GameTracker* tracker) {
    // Light links that streaming deferred are made before the frame's views.
    if (STREAM_TakeStaticLightFlush()) {
        if (qel::Scene* scene = SCENE_GetWorldScene()) scene->FlushStaticLightData(false);
    }
    if (tracker == nullptr || tracker->renderUnitLevel == nullptr) return;
    UpdateInstanceEntities();
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) {
        StreamUnit* unit = STREAM_GetUnitSlot(i);
        // No lighting has an alternate form yet.
        if (unit->loadState == kStreamUnitLoaded && !unit->IsOverlay()) UpdateUnitLights(unit, false);
    }
    ApplyKeyLight();
    if (qel::Scene* scene = SCENE_GetWorldScene()) {
        const bool still = tracker->gameMode == kGameModePausedMenu || tracker->gameMode == kGameModeTimeStopped;
        scene->StepAmbientProbeBlends(still ? 0.0f : tracker->frameTime / 30.0f);
    }
}

void qelRenderLayer::RenderFrame(GameTracker* tracker, bool onlyFirstView) {
    const RenderViewHooks& hooks = RENDER_GetViewHooks();
    if (hooks.resetFrameGuards != nullptr) hooks.resetFrameGuards();
    ClearPadHintPictures();
    ScenePreFrame(tracker);
    if (tracker != nullptr) ++tracker->renderedFrameCounter;
    RenderBeginFrame(tracker);
    ++m_framesRendered;
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    RenderStepCounts& counts = RENDER_GetStepCounts();
    auto endScene = [&] {
        if (device != nullptr) device->EndScene();
        ++counts.endScenes;
    };
    auto drawView = [&](RenderView* view, bool reflection, bool firstOnly) {
        SetupView(view, reflection, firstOnly);
        ++m_viewsRendered;
        DrawView(tracker, view);
        if (tracker != nullptr && tracker->instanceDrawablesDrawn > 0)
            m_instancesDrawn += static_cast<uint64_t>(tracker->instanceDrawablesDrawn);
        endScene();
    };
    if (RENDER_IsDebugCamera()) {
        drawView(&RENDER_GetSharedView(), true, true);
    } else {
        for (int32_t i = 0;; ++i) {
            Player* player = RENDER_GetPlayer(i);
            if (player == nullptr) break;
            RenderView* view = hooks.viewOf != nullptr ? hooks.viewOf(player) : nullptr;
            if (view == nullptr) break;
            drawView(view, !IsPlayerViewUnderWater(player), onlyFirstView);
            if (onlyFirstView) break;
        }
    }
    DrawOverlayPass();
    if (device != nullptr) device->EndFrame();
    ++counts.frameEnds;
    if (hooks.endOfFrame != nullptr) hooks.endOfFrame();
    // The frame that could still read a dumped unit's data is queued now.
    STREAM_FreeUnitResources();
}

bool qelRenderLayer::DrawView(GameTracker* tracker, RenderView* view) {
    const bool drawWorld = !m_paused;
    const Player* player = view != nullptr ? view->viewedPlayer : nullptr;
    const Instance* instance = RENDER_PlayerInstance(player);
    const float frameTime = tracker != nullptr ? tracker->frameTime : 0.0f;
    DrawFadeChannels();
    ClearWeightedRenderQueue();
    if (RENDER_GetViewHooks().clearDrawnThisView != nullptr) RENDER_GetViewHooks().clearDrawnThisView();
    if (tracker != nullptr) tracker->instanceDrawablesDrawn = 0;
    UpdateSceneColours(player, frameTime * 0.033f);
    if (drawWorld) {
        // The monitors earlier views drew get their pictures before this view's world.
        qel::DrawMonitorPictures(instance);
        const void* level = ENVIRONMENT_ChooseAndBlend(tracker, instance);
        if (tracker != nullptr) tracker->renderUnitLevel = level != nullptr ? level : kNoUnitLevel;
        PARTICLES_PlaceModelParticles();
        ROPES_DrawForView(player);
        s_viewUnderWater = IsPlayerViewUnderWater(player);
        if (view != nullptr) DrawWorld(*view);
        WATER_DrawSurfaces(player);
        WATER_SamplePass(instance);
        EFFECTS_DrawForView(PeekParticleSystem(), player, instance);
        RENDER_FlushWeightedQueue();
        RENDER_DrawScreenOverlay();
        if (tracker != nullptr && tracker->currentCinematic != nullptr) RENDER_ApplyCinematicLights();
        NAV_ResetDebugTextLine();
        DrawNumberLabels();
    }
    DrawPadHints();
    const uint8_t mode = tracker != nullptr ? tracker->gameMode : 0;
    if (mode != kGameModeTimeStopped) DrawSubtitles(mode == kGameModePausedMenu);
    SCREENTEXT_ResetForView();
    return drawWorld;
}

void qelRenderLayer::RenderFrontEndFrame() {
    PaceFrame();
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (device != nullptr) device->BeginFrame(0.0f);
    SetupView(nullptr, false, true);
    if (device != nullptr) device->EndScene();
    DrawOverlayPass();
    if (device != nullptr) {
        device->EndFrame();
        device->pendingPass = 0;
        device->frameDrawCount = 0;
    }
    STREAM_FreeUnitResources();
}

void RenderLoadScreenFrame() { qelRenderLayer::GetInstance()->RenderFrontEndFrame(); }
void RenderLoadScreenFrameClear() {
    RenderViewState& views = RENDER_GetViewState();
    for (float& c : views.environmentColour) c = 0.0f;
    ClearWeightedRenderQueue();
    RenderLoadScreenFrame();
}
void RenderLoadScreenFrameClearAndYield() {
    RenderViewState& views = RENDER_GetViewState();
    for (float& c : views.environmentColour) c = 0.0f;
    ClearWeightedRenderQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    RenderLoadScreenFrame();
}

bool RENDER_GetViewUnderWater() { return s_viewUnderWater; }
void RENDER_SetViewUnderWater(bool underWater) { s_viewUnderWater = underWater; }

void qelRenderLayer::DrawWorld(const RenderView& rv) {
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (!device) return;
    const qel::RenderViewDesc& view = rv.desc;
    DrawDemoModel(device);
    // The world scene draws what the view sees of it, its entities lit by
    // the scene's lights: the level's lights, among them the start unit's
    // spot, whose shadow the demo caster throws.
    if (qel::Scene* scene = SCENE_GetWorldScene()) {
        m_demoEntities.PlaceCaster(scene, device, m_casterResource);
        DrawWorld(nullptr, 0);
    }
    DrawTopBand(device, view);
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
    if (!m_casterResource && m_modelFile && !m_modelFile->IsLoading()) {
        auto* section = dynamic_cast<qel::RenderResourceSection*>(GetSectionHandler(kRenderResourceSectionType));
        auto find = [section](uint32_t id) -> qel::PCRenderModel* {
            const qel::RenderResourceSection::Entry* entry = section ? section->FindEntry(id) : nullptr;
            return entry && !entry->loading ? dynamic_cast<qel::PCRenderModel*>(entry->resource) : nullptr;
        };
        m_casterResource = find(demo_render::kCasterModel);
    }
}

// A yellow band along the top of the view (x from a quarter to three
// quarters of the width, the top sixteenth of the height), queued for the
// overlay pass and so drawn over everything of the views.
void qelRenderLayer::DrawTopBand(qel::PCRenderDevice*, const qel::RenderViewDesc&) {
    const float left = -0.5f, right = 0.5f, top = 1.1f, bottom = 1.0f - 2.0f / 16.0f, z = 0.5f;
    const uint32_t yellow = 0xFFFFFF00u;
    qel::PrimitiveVertex quad[4] = {{left, top, z, yellow, 0, 0, 0, 0},
                                    {right, top, z, yellow, 1, 0, 0, 0},
                                    {right, bottom, z, yellow, 1, 1, 0, 0},
                                    {left, bottom, z, yellow, 0, 1, 0, 0}};
    QueuedPrimitive band;
    band.kind = kQueuedScreenQuads;
    band.count = 1;
    band.flags = kPrimQueueFlag | qel::kPrimNoCull | (qel::kPrimKindQuads << qel::kPrimKindShift);
    band.vertices = quad;
    band.vertexCount = 4;
    RENDER_QueuePrimitive(band);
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
    const bool ok = RENDER_WriteShotFile(path, pixels, width, height);
    if (!ok) QEL_DPRINTF(g_dcRender, "VEMRA_SHOT: could not write %s\n", path);
    device->FreeResourceData(pixels);
    return ok;
}

void qelRenderLayer::ShrinkFrameArrays() {
    if (ParticleSystem* particles = PeekParticleSystem())
        RENDER_ShrinkFrameArray(particles->frameEmitters, kFrameArrayReserve[0]);
    RENDER_ShrinkFrameArray(qel::WATER_ShownSurfaces(), kFrameArrayReserve[1]);
    RENDER_ShrinkFrameArray(qel::MONITOR_DrawnList(), kFrameArrayReserve[2]);
}

void DeleteRenderLayer() { g_renderLayer.reset(); }

void ShutdownRenderDevice() {
    if (!g_renderLayer) {
        if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) device->Release();
        return;
    }
    if (!g_renderLayer->m_shotFile.empty()) g_renderLayer->WriteShot(g_renderLayer->m_shotFile.c_str());
    if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) device->FlushFrames();
    g_renderLayer->m_casterResource = nullptr;
    if (g_renderLayer->m_modelFile) g_renderLayer->m_modelFile->Release();
    g_renderLayer->m_modelFile = nullptr;
    ReleaseGlobalBasicMeshes();
    if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) device->Release();
    // The device took its render targets with it.
    g_renderLayer->m_reflectionTarget = nullptr;
    qel::MONITOR_ForgetTargets();
    qel::RENDER_ForgetSampleTargets();
    qel::WATER_ForgetTargets();
    g_renderLayer->SetWindow(nullptr);
}

void ReleaseRenderLists() { ClearWeightedRenderQueue(); }

namespace {
qel::MultiplexStream* s_fxMediaStream = nullptr;
FxMediaStreamClose s_fxMediaStreamClose = nullptr;
}  // namespace

void FX_SetMediaStreamCloseHook(FxMediaStreamClose close) { s_fxMediaStreamClose = close; }
void FX_SetMediaStream(qel::MultiplexStream* stream) { s_fxMediaStream = stream; }
qel::MultiplexStream* FX_GetMediaStream() { return s_fxMediaStream; }

// The effect system's reset for level changes and shutdown: every effect is
// stopped and freed, the particles, attachments and light rigs go back, the
// effect media stream is closed, the weather levels are off with their work
// tables empty and the storm flash countdown run out, no particle job is left
// running, no particle draw is pending, the effect work buffer is given back
// and the effect blend is full again.
void FX_ResetAll() {
    FX_KillInstanceEffects(nullptr, -1);
    RemoveOrphanedEffects();
    FX_ReleaseListedParticles();
    ParticleSystem* system = PeekParticleSystem();
    // The jobs still queued read the particles and their attachments: they
    // are waited for and their chains freed before anything they read is
    // cleared, not after.
    if (system != nullptr) system->ReleaseChains();
    // Attachments, light rigs and the particle pool, all at once; the pool's
    // reset also empties the draw list, so no particle draw stays pending.
    if (system != nullptr) system->Reset();
    GetEffectPool().Reset();
    GetEmitterPool().Reset();
    gActiveEffects = nullptr;
    for (FXInstance*& slot : gEffectTable) slot = nullptr;
    gDecalChain = -1;
    // Nothing of the old level keeps playing into the next.
    if (s_fxMediaStream != nullptr && s_fxMediaStreamClose != nullptr) s_fxMediaStreamClose(s_fxMediaStream);
    s_fxMediaStream = nullptr;
    // Both weather levels of the effect instructions are off again, their
    // items are gone, and the next storm flash may come at once.
    gFxWeather.levelA = 0;
    gFxWeather.levelB = 0;
    FX_ClearWorkTables();
    if (GLOBALEFFECT_GetAmbienceHooks().restartFlash != nullptr) GLOBALEFFECT_GetAmbienceHooks().restartFlash();
    FX_ReleaseWorkBuffer();
    gFxEffectBlend = FxEffectBlend{};
    FX_ClearGlobalVertexBlend();
}
