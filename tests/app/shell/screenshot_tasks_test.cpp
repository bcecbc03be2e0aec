// The screenshot service's tasks on the shell's task queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/shell/main_loop.h"
#include "app/shell/screenshot_tasks.h"
#include "net/screenshots.h"

namespace {

// Queue, hooks, enabled flag and enumeration record are process-wide, so they are reset before and
// after each test.
class ScreenshotTasks : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        // Queued tasks go first, before the record an enumeration may write to is overwritten.
        AsyncTaskManager::Get().Clear();
        Screenshots::SetEnabled(false);
        Screenshots::SetTaskQueueHooks(nullptr, nullptr);
        Screenshots::Enumeration() = Screenshots::EnumerationResult{};
    }
};

TEST_F(ScreenshotTasks, EnumerationTaskCompletesAtOnceIntoItsRecord) {
    // Starts at 1 and 7 so that the expected 2 and 0 must have been written by the task.
    Screenshots::EnumerationResult result{1, 7};
    AsyncTaskManager::EnumerationTask task(&result);
    EXPECT_STREQ(task.GetName(), "EnumerationTask");
    task.Start();
    EXPECT_EQ(task.state, 2);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.value, 0);

    // A null record is allowed: the task still reaches state 2 and writes no result.
    AsyncTaskManager::EnumerationTask orphan(nullptr);
    orphan.Start();
    EXPECT_EQ(orphan.state, 2);
}

TEST_F(ScreenshotTasks, CaptureWithoutAPictureCompletesWithNoSize) {
    Screenshots::CaptureAndSaveTask task;
    EXPECT_STREQ(task.GetName(), "CaptureAndSaveTask");
    task.Start();
    EXPECT_EQ(task.state, 2);
    EXPECT_EQ(task.Width(), 0);
    EXPECT_EQ(task.Height(), 0);
}

TEST_F(ScreenshotTasks, RequestQueuesCaptureThenEnumerationOnlyWhileTheServiceIsOn) {
    Screenshots::InstallTaskQueueHooks();
    AsyncTaskManager& queue = AsyncTaskManager::Get();
    // An arbitrary mark: a refused request must leave it at 5, an accepted one sets it to 0.
    Screenshots::StatusWord() = 5;
    EXPECT_FALSE(Screenshots::RequestCapture());
    EXPECT_TRUE(queue.Idle()) << "the service is off: nothing is queued";
    EXPECT_EQ(Screenshots::StatusWord(), 5);

    Screenshots::SetEnabled(true);
    ASSERT_TRUE(Screenshots::RequestCapture());
    EXPECT_FALSE(queue.Idle());
    EXPECT_EQ(Screenshots::StatusWord(), 0) << "the enumeration waits behind the capture";
    int updates = 0;
    // Capped at 10 updates, so a task that does not finish fails the Idle check instead of hanging
    // the test.
    while (!queue.Idle() && updates < 10) {
        queue.Update();
        ++updates;
    }
    EXPECT_TRUE(queue.Idle());
    EXPECT_EQ(Screenshots::StatusWord(), 2);
    EXPECT_EQ(Screenshots::Count(), 0);
}

}  // namespace
