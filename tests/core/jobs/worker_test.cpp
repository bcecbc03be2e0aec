/*
 * Checks how many workers are started and how chains behave with the number they get, down to
 * none. The counting tests feed plain numbers and CPU masks to the functions that decide; the
 * start tests run real threads inside a WorkerScope, which stops them when it ends. A chain's
 * implementation is chosen when the chain is made, so the order of making chains and starting or
 * stopping workers matters throughout. Stack size and start filter are shared settings, so the
 * tests that change them put them back.
 */
#include "core/jobs/job_chain.h"
#include "core/jobs/job_system.h"
#include "job_test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <vector>

using jobs_test::TaskRecord;
using jobs_test::WorkerScope;

TEST(WorkerCount, FollowsTheSettingAndTheProcessors) {
    struct Case {
        int32_t setting;
        int32_t processors;
        int32_t workers;
    };
    // A setting of -1 means one worker fewer than processors, kept between 0 and 32: 8 gives 7, 64
    // gives 32 instead of 63, and 0 gives 0 instead of -1. Other settings are taken as they are,
    // up to the same 32.
    const Case cases[] = {
        {-1, 1, 0},   // one processor: no worker
        {-1, 2, 1},
        {-1, 8, 7},
        {-1, 33, 32},
        {-1, 64, 32},  // clamped to the handle table
        {-1, 0, 0},
        {0, 8, 0},
        {5, 1, 5},    // an explicit setting ignores the processors
        {40, 8, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qel::JobWorkerCountFor(c.setting, c.processors), c.workers)
            << "setting " << c.setting << " processors " << c.processors;
    }
}

TEST(WorkerCount, ProcessorsCountedOnlyWhenAffinityMatchesTheSystem) {
    qel::CpuMask system;
    for (int i = 0; i < 4; ++i) system.set(i);
    qel::CpuMask confined;
    confined.set(0);
    confined.set(1);
    std::vector<int32_t> pinned;
    // Stands in for pinning a thread and notes each processor asked for, so the test can check
    // which were probed and in what order.
    auto pinAll = [&pinned](int32_t cpu) {
        pinned.push_back(cpu);
        return true;
    };

    // The process may use processors 0 and 1 of the system's four; the masks differ, so the answer
    // is 1, not 2.
    EXPECT_EQ(qel::CountProcessorsFromMasks(confined, system, pinAll), 1);
    EXPECT_TRUE(pinned.empty()) << "a confined process is not probed";

    EXPECT_EQ(qel::CountProcessorsFromMasks(system, system, pinAll), 4);
    EXPECT_EQ(pinned, (std::vector<int32_t>{0, 1, 2, 3}));

    // Gaps in the system mask are probed and fail; processors that refuse the pin
    // are not counted; the count never drops below one.
    qel::CpuMask gappy;
    gappy.set(0);
    gappy.set(2);
    pinned.clear();
    auto pinListed = [&](int32_t cpu) {
        pinned.push_back(cpu);
        return gappy.test(cpu);
    };
    EXPECT_EQ(qel::CountProcessorsFromMasks(gappy, gappy, pinListed), 2);
    // The gap at 1 is tried and refused, and nothing is tried past 2, the highest processor in the
    // mask.
    EXPECT_EQ(pinned, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(qel::CountProcessorsFromMasks(system, system, [](int32_t) { return false; }), 1);
}

TEST(WorkerCount, LogicalProcessorsOfThisMachine) {
    // The true number depends on the machine, so only a plausible range can be checked.
    const int32_t processors = qel::CountLogicalProcessors();
    EXPECT_GE(processors, 1);
    EXPECT_LE(processors, 1024);
}

TEST(WorkerStart, OverrideChoosesTheChainKind) {
    {
        WorkerScope none(0);
        EXPECT_FALSE(qel::JobWorkersExist());
        EXPECT_EQ(qel::GetJobWorkerCount(), 0);
        qel::JobChain chain;
        EXPECT_NE(dynamic_cast<qel::JobChainImplWithoutThreads*>(chain.GetImpl()), nullptr);
    }
    {
        WorkerScope three(3);
        EXPECT_TRUE(qel::JobWorkersExist());
        EXPECT_EQ(qel::GetJobWorkerCount(), 3);
        // Declared after the scope object and so destroyed before it, while the workers still run.
        qel::JobChain chain;
        EXPECT_NE(dynamic_cast<qel::JobChainImplWithThreads*>(chain.GetImpl()), nullptr);
    }
    EXPECT_FALSE(qel::JobWorkersExist()) << "stopping leaves later chains unthreaded";
    qel::JobChain after;
    EXPECT_NE(dynamic_cast<qel::JobChainImplWithoutThreads*>(after.GetImpl()), nullptr);
    qel::StopJobWorkers();  // a second stop does nothing
}

TEST(WorkerStart, StackSizeHasAFloor) {
    // The size is kept between tests; without restoring it, later tests would start their workers
    // with the floor size.
    const size_t before = qel::GetJobWorkerStackSize();
    qel::SetJobWorkerStackSize(4096);
    EXPECT_EQ(qel::GetJobWorkerStackSize(), qel::kMinJobWorkerStackSize);
    qel::SetJobWorkerStackSize(before);
}

TEST(WorkerStart, ThreadsThatCannotStartAreLeftOut) {
    // No thread can have a stack of a petabyte: none starts, and chains must then
    // run their jobs on the calling thread rather than wait for ever.
    const size_t before = qel::GetJobWorkerStackSize();
    qel::SetJobWorkerStackSize(size_t{1} << 50);
    {
        WorkerScope workers(4);
        // The starts have already been tried by now, so the normal size can come back before any
        // check can fail.
        qel::SetJobWorkerStackSize(before);
        EXPECT_FALSE(qel::JobWorkersExist());
        std::atomic<int> ran{0};
        const jobs_test::Task task = [&ran] { ran.fetch_add(1); };
        qel::JobChain chain;
        chain.AddJob(TaskRecord(task));
        // Read before Wait on purpose: a chain without workers runs the job inside AddJob.
        EXPECT_EQ(ran.load(), 1);
        chain.Wait();
    }
    qel::SetJobWorkerStackSize(before);
}

TEST(WorkerStart, RestartsAfterStop) {
    // Anything a stop leaves behind, such as a request to quit, would keep the workers of the next
    // round from finishing their 50 jobs.
    for (int round = 0; round < 3; ++round) {
        WorkerScope workers(2);
        std::atomic<int> ran{0};
        const jobs_test::Task task = [&ran] { ran.fetch_add(1); };
        // Comes after the counter and the task, so it is destroyed before them; a record holds
        // only the task's address.
        qel::JobChain chain;
        for (int i = 0; i < 50; ++i) chain.AddJob(TaskRecord(task));
        chain.Wait();
        EXPECT_EQ(ran.load(), 50) << "round " << round;
    }
}

TEST(WorkerStart, SomeThreadsFailingToStartLeavesTheOthersWorking) {
    // Of the indexes 0 to 3 this refuses 1 and 3, which leaves the two workers counted below.
    qel::SetJobWorkerStartFilter([](int32_t index) { return index != 1 && index != 3; });
    {
        WorkerScope workers(4);
        // The filter matters only while the scope above is starting its threads.
        qel::SetJobWorkerStartFilter(nullptr);
        EXPECT_TRUE(qel::JobWorkersExist());
        EXPECT_EQ(qel::GetJobWorkerCount(), 2);
        std::atomic<int> ran{0};
        const jobs_test::Task task = [&ran] { ran.fetch_add(1); };
        qel::JobChain chain;
        EXPECT_NE(dynamic_cast<qel::JobChainImplWithThreads*>(chain.GetImpl()), nullptr);
        // Jobs must not wait for the two workers that never started; the remaining pair has to run
        // all 100.
        for (int i = 0; i < 100; ++i) chain.AddJob(TaskRecord(task));
        chain.Wait();
        EXPECT_EQ(ran.load(), 100);
    }
    // Stopping joined only the threads that started.
    EXPECT_FALSE(qel::JobWorkersExist());
    qel::SetJobWorkerStartFilter(nullptr);
}

// Both chains are made on the heap while workers exist, so they are threaded and outlive the scope
// that stops those workers. In the first case the exit code is 0 only if the job ran exactly once;
// the second needs a non-zero exit and the message.
TEST(WorkerStopDeathTest, ThreadedChainAfterStopRunsOnTheCallerOrEndsWithAMessage) {
    // Each child starts its own workers inside the statement. If it hangs, the alarm ends it by
    // signal after 20 seconds, which neither exit check accepts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A chain that was threaded when made: an empty one runs the job here.
    EXPECT_EXIT(
        {
            alarm(20);
            qel::JobChain* chain = nullptr;
            {
                WorkerScope workers(2);
                chain = new qel::JobChain();
            }
            std::atomic<int> ran{0};
            const jobs_test::Task task = [&ran] { ran.fetch_add(1); };
            chain->AddJob(TaskRecord(task));
            chain->Wait();
            delete chain;
            std::_Exit(ran.load() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // One held back behind a wait no signal can reach any more: a message, not a hang.
    EXPECT_EXIT(
        {
            alarm(20);
            qel::JobChain* chain = nullptr;
            {
                WorkerScope workers(2);
                chain = new qel::JobChain();
                chain->GetImpl()->AddWait(1);
            }
            const jobs_test::Task task = [] {};
            chain->AddJob(TaskRecord(task));
        },
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, "after the worker threads stopped");
}
