// Frames drawn by the submission job on a worker thread while the game thread
// builds the next one. Part of the ThreadSanitizer run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "core/jobs/job_system.h"
#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/scene/pc_scene.h"
#include "render/scene/render_view_desc.h"

namespace {

using testing_gfx::NullSystemTest;
using testing_gfx::ValidSettings;

std::atomic<int> g_draws{0};
std::atomic<int> g_drawsOnWorker{0};

// A drawable whose data lives in the frame heap and is read by the job.
struct FrameCounter final : qel::RenderDrawable {
    explicit FrameCounter(uint32_t frame) : frame(frame) {}
    void Draw(uint32_t, qel::RenderDrawable*) override {
        if (frame == 0) return;
        ++g_draws;
        if (qel::IsJobWorkerThread()) ++g_drawsOnWorker;
    }
    bool Compare(uint32_t, const qel::RenderDrawable* other) const override {
        return frame < static_cast<const FrameCounter*>(other)->frame;
    }
    uint32_t frame;
};

struct Doomed final : qel::PCExternalResource {
    Doomed(qel::PCExternalResource** list, std::atomic<int>* count) : PCExternalResource(list), m_count(count) {}
    ~Doomed() override { ++*m_count; }
    std::atomic<int>* m_count;
};

class SubmissionThreads : public NullSystemTest {
protected:
    void SetUp() override {
        qel::StartJobWorkers(2);
        ASSERT_TRUE(qel::JobWorkersExist());
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, ValidSettings(*manager)));
        device = qel::CreateRenderDevice(nullptr, 640, 480, true);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        if (device) device->Release();
        NullSystemTest::TearDown();
        qel::StopJobWorkers();
    }
    qel::PCRenderDevice* device = nullptr;
};

TEST_F(SubmissionThreads, AHundredFramesAreDrawnOnAWorkerWhileTheNextIsBuilt) {
    g_draws = 0;
    g_drawsOnWorker = 0;
    std::atomic<int> destroyed{0};
    qel::RenderViewDesc view;
    view.fieldOfView = 1.0f;
    const qel::LinePoint line[2] = {{0, 0, 1, 0xFFFFFFFFu}, {1, 1, 2, 0xFF00FF00u}};
    // Takes its textures when the job binds it and gives them back when the job is done.
    auto* target = static_cast<qel::PCRenderTarget*>(device->CreateRenderTarget(64, 64, qel::kRenderTargetColor));
    for (uint32_t frame = 1; frame <= 100; ++frame) {
        ASSERT_TRUE(device->BeginFrame(1.0f / 60.0f));
        device->SetConstants(0, 1, view.clearColor);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        for (int i = 0; i < 3; ++i) {
            void* memory = device->AllocFrame(sizeof(FrameCounter));
            ASSERT_NE(memory, nullptr);
            device->CurrentScene()->m_lists[1].Add(new (memory) FrameCounter(frame));
        }
        device->DrawLines(qel::Matrix4{}, line, 1, 0);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        device->EndScene();
        device->EndScene();
        device->BeginScene(view, target, nullptr, nullptr);
        device->EndScene();
        device->BeginScene(view, nullptr, target, nullptr);
        device->EndScene();
        // One for this frame only, in its frame heap: the job ends it after drawing.
        auto* transient = static_cast<qel::PCBaseRenderTarget*>(
            device->CreateRenderTarget(32, 32, qel::kRenderTargetColor | qel::kRenderTargetTransient));
        ASSERT_NE(transient, nullptr);
        device->BeginScene(view, transient, nullptr, nullptr);
        device->EndScene();
        device->DeferRelease(new Doomed(device->ExternalResourceList(), &destroyed));
        device->EndFrame();
    }
    device->FlushFrames();
    EXPECT_FALSE(target->HoldsTextures());
    EXPECT_EQ(device->FrameTargetCount(), 0u);
    target->Release();
    EXPECT_EQ(g_draws.load(), 300);
    EXPECT_EQ(g_drawsOnWorker.load(), 300);
    EXPECT_EQ(destroyed.load(), 100);
    EXPECT_EQ(Count("Present"), 100);
    // Each frame's line: one line list in the depth pre-pass and one in the opaque pass.
    int lines = 0;
    for (const std::string& l : Log()) lines += l.rfind("DrawPrimitive 2 ", 0) == 0 && l.compare(l.size() - 2, 2, " 1") == 0;
    EXPECT_EQ(lines, 200);
}

// Holds the job inside its present until the test opens it.
struct PresentGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    static void Hold(void* user) {
        auto* gate = static_cast<PresentGate*>(user);
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [gate] { return gate->open; });
    }
};

// A fatal error while the job presents the last frame: the device manager's
// reference is given back only once the job is done, and not at all when the
// job outlasts the bound. The job is held in its present, so the test sees
// the release waiting (or, were it not to wait, done) without any timing.
TEST_F(SubmissionThreads, TheFatalReleaseOfTheDeviceManagerWaitsForTheSubmissionInFlight) {
    PresentGate gate;
    system_->Faults().presentHookUser = &gate;
    system_->Faults().presentHook = &PresentGate::Hold;
    qel::RenderViewDesc view;
    view.fieldOfView = 1.0f;
    ASSERT_TRUE(device->BeginFrame(1.0f / 60.0f));
    device->BeginScene(view, nullptr, nullptr, nullptr);
    device->EndScene();
    device->EndFrame();
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.changed.wait(lock, [&] { return gate.entered; });
    }
    ASSERT_TRUE(device->JobPending());
    const int32_t references = manager->RefCount();
    EXPECT_FALSE(qel::ReleaseDeviceManagerAfterSubmission(std::chrono::milliseconds(0))) << "past its bound";
    EXPECT_EQ(manager->RefCount(), references) << "nothing released past the bound";

    std::atomic<bool> returned{false};
    bool result = false;
    std::thread fatal([&] {
        result = qel::ReleaseDeviceManagerAfterSubmission(std::chrono::minutes(5));
        returned = true;
    });
    // The release waits for the job, or has already let go: whichever shows first.
    while (device->JobWaiters() == 0 && !returned) std::this_thread::yield();
    EXPECT_FALSE(returned) << "the manager was let go while the job was presenting";
    EXPECT_EQ(manager->RefCount(), references);
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    fatal.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(manager->RefCount(), references - 1) << "given back once the job was done";
    system_->Faults().presentHook = nullptr;
    manager->AddRef();   // the fixture gives back its own references
}

}  // namespace
