/*
 * Exercises a job chain's queue of jobs, barriers, waits and signals; waits and signals are queued
 * through the chain's implementation object. Parameterised tests run with no worker and with
 * three. Without workers the caller runs the jobs, so results are there at once; with workers a
 * test has to poll or wait first. Jobs write to variables on the test's stack, so they must be
 * finished or dropped before those go out of scope.
 */
#include "core/fatal/fatal_error.h"
#include "core/jobs/job_chain.h"
#include "core/jobs/job_system.h"
#include "job_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using jobs_test::Gate;
using jobs_test::Task;
using jobs_test::TaskRecord;
using jobs_test::WaitUntil;
using jobs_test::WorkerScope;

namespace {

// Both chain kinds: no worker (every chain runs jobs on the caller) and three.
class JobChainBoth : public testing::TestWithParam<int32_t> {
protected:
    bool Threaded() const { return GetParam() != 0; }
    // As a fixture member it outlives the test body, so chains local to the body are gone before
    // the workers are.
    WorkerScope m_workers{GetParam()};
};

std::string KindName(const testing::TestParamInfo<int32_t>& info) {
    return info.param == 0 ? "Unthreaded" : "Threaded";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(JobChainKinds, JobChainBoth, testing::Values(0, 3), KindName);

TEST_P(JobChainBoth, RunsEveryJobOnceAndWaitsForAll) {
    // More jobs than the global ring holds.
    constexpr int kJobs = 400;
    std::array<std::atomic<int>, kJobs> runs{};
    std::vector<Task> tasks;
    tasks.reserve(kJobs);
    for (int i = 0; i < kJobs; ++i) tasks.emplace_back([&runs, i] { runs[i].fetch_add(1); });
    qel::JobChain chain;
    for (const Task& task : tasks) chain.AddJob(TaskRecord(task));
    // Wait has to return before the counters are read. Exactly 1 per job then rules out both lost
    // and repeated runs.
    chain.Wait();
    for (int i = 0; i < kJobs; ++i) ASSERT_EQ(runs[i].load(), 1) << "job " << i;
    chain.Reset();
    chain.Wait();  // a finished chain returns at once
}

TEST(JobChainUnthreaded, AddRunsTheJobBeforeReturning) {
    WorkerScope none(0);
    // A plain variable is enough: without workers the job has finished on this thread when AddJob
    // returns.
    std::thread::id ranOn;
    const Task task = [&ranOn] { ranOn = std::this_thread::get_id(); };
    qel::JobChain chain;
    chain.AddJob(TaskRecord(task));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// Each job first checks that the previous phase has counted to 12, so one let through a barrier
// too early shows up in outOfOrder.
TEST_P(JobChainBoth, BarriersSeparatePhases) {
    constexpr int kPhases = 4;
    constexpr int kPerPhase = 12;
    std::array<std::atomic<int>, kPhases> finished{};
    std::atomic<int> outOfOrder{0};
    std::vector<Task> tasks;
    for (int phase = 0; phase < kPhases; ++phase) {
        tasks.emplace_back([&, phase] {
            if (phase > 0 && finished[phase - 1].load() != kPerPhase) outOfOrder.fetch_add(1);
            finished[phase].fetch_add(1);
        });
    }
    qel::JobChain chain;
    chain.AddBarrier();  // on an idle chain: adds nothing, the next job starts at once
    for (int phase = 0; phase < kPhases; ++phase) {
        for (int i = 0; i < kPerPhase; ++i) chain.AddJob(TaskRecord(tasks[phase]));
        chain.AddBarrier();
        if (phase == 1) {
            chain.AddBarrier();  // consecutive barriers pass together
            chain.AddBarrier();
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return finished[kPhases - 1].load() == kPerPhase; }));
    chain.Wait();
    EXPECT_EQ(outOfOrder.load(), 0);
}

// A signal that finds nothing waiting is not kept: if the early one counted, the first signal
// after AddWait(2) would already release the job.
TEST_P(JobChainBoth, WaitForTwoNeedsTwoSignals) {
    std::atomic<int> ran{0};
    const Task task = [&ran] { ran.fetch_add(1); };
    qel::JobChain chain;
    chain.GetImpl()->ReceiveSignal();  // nothing waits yet: no effect
    chain.GetImpl()->AddWait(2);
    chain.AddJob(TaskRecord(task));
    chain.GetImpl()->ReceiveSignal();
    // Let anything wrongly released drain through the workers before looking.
    qel::JobChain other;
    std::atomic<int> drained{0};
    const Task drain = [&drained] { drained.fetch_add(1); };
    for (int i = 0; i < 50; ++i) other.AddJob(TaskRecord(drain));
    other.Wait();
    EXPECT_EQ(ran.load(), 0);
    chain.GetImpl()->ReceiveSignal();
    ASSERT_TRUE(WaitUntil([&] { return ran.load() == 1; }));
    chain.Wait();
}

// The sender has nothing queued, so AddSignal delivers immediately; without workers the receiver's
// job even runs inside that call.
TEST_P(JobChainBoth, SignalFromAnIdleChainIsDeliveredAtOnce) {
    std::atomic<int> ran{0};
    const Task task = [&ran] { ran.fetch_add(1); };
    qel::JobChain sender, receiver;
    receiver.GetImpl()->AddWait(1);
    receiver.AddJob(TaskRecord(task));
    sender.GetImpl()->AddSignal(receiver.GetImpl());
    if (!Threaded()) {
        EXPECT_EQ(ran.load(), 1) << "delivered before AddSignal returns";
    }
    ASSERT_TRUE(WaitUntil([&] { return ran.load() == 1; }));
    receiver.Wait();
    sender.Wait();
}

TEST_P(JobChainBoth, SignalQueuedBehindAWaitRelaysAndABarrierAfterItPasses) {
    // first: [wait 1, signal second, barrier, job]; second: [wait 1, job].
    std::atomic<int> firstRan{0}, secondRan{0};
    const Task firstTask = [&firstRan] { firstRan.fetch_add(1); };
    const Task secondTask = [&secondRan] { secondRan.fetch_add(1); };
    qel::JobChain first, second;
    // This wait has to be queued before the relayed signal arrives, since a signal to a chain that
    // isn't waiting is lost.
    second.GetImpl()->AddWait(1);
    second.AddJob(TaskRecord(secondTask));
    first.GetImpl()->AddWait(1);
    first.GetImpl()->AddSignal(second.GetImpl());
    first.AddBarrier();
    first.AddJob(TaskRecord(firstTask));
    EXPECT_EQ(firstRan.load() + secondRan.load(), 0);

    // One signal sets off both chains: it ends the wait of first, whose queued signal then
    // releases second.
    first.GetImpl()->ReceiveSignal();
    // The barrier follows only a signal: nothing is pending before it, so it must
    // not hold the job back for ever.
    ASSERT_TRUE(WaitUntil([&] { return firstRan.load() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return secondRan.load() == 1; }));
    first.Wait();
    second.Wait();
}

// No signal is ever sent, so the job runs only if a wait for 0 counts as met.
TEST_P(JobChainBoth, WaitForFewerThanOneSignalHoldsNothingBack) {
    std::atomic<int> ran{0};
    const Task task = [&ran] { ran.fetch_add(1); };
    qel::JobChain chain;
    chain.GetImpl()->AddWait(0);
    chain.AddJob(TaskRecord(task));
    ASSERT_TRUE(WaitUntil([&] { return ran.load() == 1; }));
    chain.Wait();
}

// Once Destroy has cleared the implementation pointer, the calls below do nothing, a second
// Destroy included. AddJob differs: it ends the process.
TEST_P(JobChainBoth, DestroyedChainIgnoresWaitAndReset) {
    std::atomic<int> ran{0};
    const Task task = [&ran] { ran.fetch_add(1); };
    qel::JobChain chain;
    chain.AddJob(TaskRecord(task));
    chain.Destroy();
    EXPECT_EQ(ran.load(), 1) << "Destroy waits for the chain's jobs";
    EXPECT_EQ(chain.GetImpl(), nullptr);
    chain.Wait();
    chain.Reset();
    chain.AddBarrier();
    chain.Destroy();
}

// The wait is never met, so the end of the block has to discard both jobs without running them or
// blocking.
TEST(JobChainUnthreaded, JobsStillWaitingForASignalAreDroppedWithTheChain) {
    WorkerScope none(0);
    std::atomic<int> ran{0};
    const Task task = [&ran] { ran.fetch_add(1); };
    {
        qel::JobChain chain;
        chain.GetImpl()->AddWait(1);
        chain.AddJob(TaskRecord(task));
        chain.AddJob(TaskRecord(task));
    }
    EXPECT_EQ(ran.load(), 0);
}

using JobChainBothDeathTest = JobChainBoth;
// The alias reuses the fixture under a name ending in DeathTest, which GoogleTest runs before
// other suites. As a separate suite it needs its own instantiation.
INSTANTIATE_TEST_SUITE_P(JobChainKinds, JobChainBothDeathTest, testing::Values(0, 3), KindName);

TEST_P(JobChainBothDeathTest, RecordWithoutFunctionEndsTheProcess) {
    // This style starts the test binary afresh for the child process; a plain fork would carry
    // over only the calling thread, not the workers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    JobRecord record;
    record.Clear();
    qel::JobChain chain;
    EXPECT_EXIT(chain.AddJob(record), testing::ExitedWithCode(kFatalExitCodeMainThread), "without a job function");
}

TEST_P(JobChainBothDeathTest, JobAddedAfterDestroyEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Task task = [] {};
    qel::JobChain chain;
    chain.Destroy();
    EXPECT_EXIT(chain.AddJob(TaskRecord(task)), testing::ExitedWithCode(kFatalExitCodeMainThread), "no implementation");
}

TEST(JobChainUnthreadedDeathTest, QueueOverflowEndsTheProcess) {
    WorkerScope none(0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Task task = [] {};
    qel::JobChain chain;
    // Without this wait each job would run as soon as it is added and the queue would never fill.
    // Behind it 30 jobs fit and the next one overflows.
    chain.GetImpl()->AddWait(1);
    for (int i = 0; i < 30; ++i) chain.AddJob(TaskRecord(task));
    EXPECT_EXIT(chain.AddJob(TaskRecord(task)), testing::ExitedWithCode(kFatalExitCodeMainThread), "queue full");
}
