// The screenshot service's tasks on the shell's task queue, and the hooks that
// let the service queue them.
#pragma once
#include <cstdint>

#include "app/shell/main_loop.h"
#include "net/screenshots.h"

// Completes at once: the value goes into the caller's result record, whose
// status becomes 2 (done).
class AsyncTaskManager::EnumerationTask final : public AsyncTask {
public:
    explicit EnumerationTask(Screenshots::EnumerationResult* result) : m_result(result) {}
    void Start() override { Complete(0, 0); }
    void Complete(int32_t value, int32_t) override;
    const char* GetName() const override { return "EnumerationTask"; }

private:
    Screenshots::EnumerationResult* m_result;
};

namespace Screenshots {

// Draws one frame with every player's view and reads the picture back. Where
// and under which name a picture is kept is not settled while the service
// stays off, so the picture is let go; the task completes with its size
// (0 x 0 without a device or a picture).
class CaptureAndSaveTask final : public AsyncTask {
public:
    void Start() override;
    void Complete(int32_t width, int32_t height) override;
    const char* GetName() const override { return "CaptureAndSaveTask"; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// Lets the screenshot service queue its tasks on AsyncTaskManager.
void InstallTaskQueueHooks();

}  // namespace Screenshots
