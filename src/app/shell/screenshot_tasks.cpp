/*
 * Does the work of two kinds of queued screenshot task and installs the hooks that queue them.
 * Each Start runs through to Complete in the same call, and Complete sets state 2, so neither task
 * waits for a later frame.
 */
#include "app/shell/screenshot_tasks.h"

#include <memory>

#include "core/tracker/game_tracker.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/render_layer.h"

void AsyncTaskManager::EnumerationTask::Complete(int32_t value, int32_t) {
    // The value goes in before status 2, so a reader that waits for the status finds it filled.
    // With a null record the task still ends.
    if (m_result != nullptr) {
        m_result->value = value;
        m_result->status = 2;
    }
    state = 2;
}

namespace Screenshots {

namespace {
// The render layer's frame mode that draws every player's view.
constexpr int kEveryView = 0;
}  // namespace

void CaptureAndSaveTask::Start() {
    if (qelRenderLayer* layer = qelRenderLayer::GetInstance()) layer->RenderFrame(&gGT, kEveryView);
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    uint32_t width = 0, height = 0;
    uint8_t* pixels = device != nullptr ? device->CaptureBackBuffer(width, height) : nullptr;
    if (pixels == nullptr) {
        Complete(0, 0);
        return;
    }
    // The pixels are freed through the device that returned them; only the size is kept.
    device->FreeResourceData(pixels);
    Complete(static_cast<int32_t>(width), static_cast<int32_t>(height));
}

void CaptureAndSaveTask::Complete(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
    state = 2;
}

void InstallTaskQueueHooks() {
    SetTaskQueueHooks([] { AsyncTaskManager::Get().QueueTask(std::make_unique<CaptureAndSaveTask>()); },
                      [](EnumerationResult* result) {
                          AsyncTaskManager::Get().QueueTask(std::make_unique<AsyncTaskManager::EnumerationTask>(result));
                      });
    SetTaskQueueBusyQuery([] { return !AsyncTaskManager::Get().Idle(); });
}

}  // namespace Screenshots
