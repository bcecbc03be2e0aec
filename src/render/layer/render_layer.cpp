#include "render/layer/render_layer.h"

#include <chrono>
#include <memory>
#include <thread>

#include "render/backend/pc_device_manager.h"

namespace {
std::unique_ptr<qelRenderLayer> g_renderLayer;
}

qelRenderLayer* qelRenderLayer::GetInstance() {
    if (!g_renderLayer) g_renderLayer = std::make_unique<qelRenderLayer>();
    return g_renderLayer.get();
}

void qelRenderLayer::RenderFrame(GameTracker*, int) {
    qel::PCDeviceManager* manager = qel::GetDeviceManager();
    if (!manager || !manager->Device() || manager->State() != qel::PCDeviceManager::kStateRunning) return;
    qel::gfx::IGfxDevice* device = manager->Device();
    device->Clear(qel::gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
    device->Present();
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
    if (g_renderLayer) g_renderLayer->SetWindow(nullptr);
}

void ClearWeightedRenderQueue() {}
void FX_ResetAll() {}
