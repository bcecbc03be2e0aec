#include "render/layer/render_layer.h"

#include <memory>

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
    if (manager && manager->Device() && manager->State() == qel::PCDeviceManager::kStateRunning)
        manager->Device()->PresentBlack();
}

void DeleteRenderLayer() { g_renderLayer.reset(); }

void ShutdownRenderDevice() {
    if (g_renderLayer) g_renderLayer->SetWindow(nullptr);
}

void ClearWeightedRenderQueue() {}
void FX_ResetAll() {}
