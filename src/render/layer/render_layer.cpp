#include "render/layer/render_layer.h"

#include <chrono>
#include <memory>
#include <thread>

#include "data/stream/stream_unit.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_context.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/fx_instance.h"
#include "render/layer/particle_system.h"

namespace {
std::unique_ptr<qelRenderLayer> g_renderLayer;
}

qelRenderLayer* qelRenderLayer::GetInstance() {
    if (!g_renderLayer) g_renderLayer = std::make_unique<qelRenderLayer>();
    return g_renderLayer.get();
}

void qelRenderLayer::RenderFrame(GameTracker* tracker, int mode) {
    DrawFrame(tracker, mode);
    // The frame that could still read a dumped unit's data is drawn now.
    STREAM_FreeUnitResources();
}

void qelRenderLayer::DrawFrame(GameTracker*, int) {
    qel::PCDeviceManager* manager = qel::GetDeviceManager();
    if (!manager || !manager->Device() || manager->State() != qel::PCDeviceManager::kStateRunning) return;
    qel::PCRenderDevice& renderDevice = qel::GetRenderDevice();
    if (!renderDevice.IsStarted()) renderDevice.Startup(m_window, 0, 0, true);
    renderDevice.BeginFrame();
    // With no world to draw yet, the frame is the default context cleared black.
    qel::PCRenderContext* context = renderDevice.ContextInUse();
    if (context && manager->SetRenderContext(context)) {
        manager->Clear(qel::gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
        context->Present(nullptr, nullptr, m_window);
    } else {
        manager->Device()->Clear(qel::gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
        manager->Device()->Present();
    }
    ++m_presents;
    // Presents are paced to at most 60 a second (vertical sync does it when
    // the display has it; a sleep stands in otherwise).
    const auto frame = std::chrono::microseconds(16667);
    const auto now = std::chrono::steady_clock::now();
    if (m_presents > 1 && now - m_lastPresent < frame) std::this_thread::sleep_for(frame - (now - m_lastPresent));
    m_lastPresent = std::chrono::steady_clock::now();
}

void DeleteRenderLayer() { g_renderLayer.reset(); }

void ShutdownRenderDevice() {
    qel::GetRenderDevice().Shutdown();
    if (g_renderLayer) g_renderLayer->SetWindow(nullptr);
}

void ClearWeightedRenderQueue() {}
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
