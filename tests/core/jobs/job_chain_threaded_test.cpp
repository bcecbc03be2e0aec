#include "core/jobs/job_chain.h"
#include "core/jobs/job_system.h"
#include "job_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using jobs_test::Gate;
using jobs_test::GiveWorkersAChance;
using jobs_test::Task;
using jobs_test::TaskRecord;
using jobs_test::WaitUntil;
using jobs_test::WorkerScope;

namespace {

class JobChainThreaded : public testing::Test {
protected:
    WorkerScope m_workers{3};
};

}  // namespace

TEST_F(JobChainThreaded, JobBehindABarrierWaitsForAHeldJob) {
    Gate gate;
    std::atomic<bool> heldDone{false};
    std::atomic<bool> laterStarted{false};
    std::atomic<bool> laterSawHeldDone{false};
    const Task held = [&] {
        gate.Pass();
        heldDone.store(true);
    };
    const Task later = [&] {
        laterStarted.store(true);
        laterSawHeldDone.store(heldDone.load());
    };
    qel::JobChain chain;
    chain.AddJob(TaskRecord(held));
    chain.AddBarrier();
    chain.AddJob(TaskRecord(later));
    GiveWorkersAChance();  // two workers are idle all this time
    EXPECT_FALSE(laterStarted.load());
    gate.Open();
    chain.Wait();
    EXPECT_TRUE(laterStarted.load());
    EXPECT_TRUE(laterSawHeldDone.load());
}

TEST_F(JobChainThreaded, SignalFromAChainWithNothingQueuedDoesNotWaitForItsJobs) {
    Gate gate;
    std::atomic<int> received{0};
    const Task held = [&gate] { gate.Pass(); };
    const Task onSignal = [&received] { received.fetch_add(1); };
    qel::JobChain sender, receiver;
    receiver.GetImpl()->AddWait(1);
    receiver.AddJob(TaskRecord(onSignal));
    sender.AddJob(TaskRecord(held));
    sender.GetImpl()->AddSignal(receiver.GetImpl());
    const bool delivered = WaitUntil([&] { return received.load() == 1; });
    gate.Open();
    sender.Wait();
    receiver.Wait();
    EXPECT_TRUE(delivered) << "the signal waited for the sender's held job";
}

TEST_F(JobChainThreaded, SignalAfterABarrierWaitsForTheJobsBeforeIt) {
    Gate gate;
    std::atomic<bool> heldDone{false};
    std::atomic<bool> receivedBeforeHeldDone{false};
    std::atomic<int> received{0};
    const Task held = [&] {
        gate.Pass();
        heldDone.store(true);
    };
    const Task onSignal = [&] {
        receivedBeforeHeldDone.store(!heldDone.load());
        received.fetch_add(1);
    };
    qel::JobChain sender, receiver;
    receiver.GetImpl()->AddWait(1);
    receiver.AddJob(TaskRecord(onSignal));
    sender.AddJob(TaskRecord(held));
    sender.AddBarrier();
    sender.GetImpl()->AddSignal(receiver.GetImpl());
    GiveWorkersAChance();
    EXPECT_EQ(received.load(), 0);
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return received.load() == 1; }));
    sender.Wait();
    receiver.Wait();
    EXPECT_FALSE(receivedBeforeHeldDone.load());
}

TEST_F(JobChainThreaded, DestroyBlocksUntilTheChainIsDone) {
    Gate gate;
    std::atomic<bool> jobDone{false};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> doneWhenDestroyReturned{false};
    const Task held = [&] {
        gate.Pass();
        jobDone.store(true);
    };
    qel::JobChain chain;
    chain.AddJob(TaskRecord(held));
    chain.AddBarrier();
    chain.AddJob(TaskRecord(held));
    std::thread destroyer([&] {
        chain.Destroy();
        doneWhenDestroyReturned.store(jobDone.load());
        destroyed.store(true);
    });
    GiveWorkersAChance();
    EXPECT_FALSE(destroyed.load());
    gate.Open();
    destroyer.join();
    EXPECT_TRUE(doneWhenDestroyReturned.load());
    EXPECT_EQ(chain.GetImpl(), nullptr);
}

TEST_F(JobChainThreaded, WaitOnAFinishedChainReturnsWhileOthersRun) {
    Gate gate;
    const Task held = [&gate] { gate.Pass(); };
    const Task quick = [] {};
    qel::JobChain busy, finished;
    busy.AddJob(TaskRecord(held));
    finished.AddJob(TaskRecord(quick));
    finished.Wait();
    finished.Wait();  // again, with nothing left to wake it
    gate.Open();
    busy.Wait();
}

TEST_F(JobChainThreaded, FullChainQueueMakesTheProducerWait) {
    // A held job and a barrier keep everything after them in the chain's queue,
    // which holds 31 entries; the producer must wait for room, not overwrite.
    constexpr int kQueued = 80;
    Gate gate;
    std::atomic<bool> heldDone{false};
    std::atomic<int> added{0};
    std::atomic<int> ran{0};
    std::atomic<int> ranEarly{0};
    const Task held = [&] {
        gate.Pass();
        heldDone.store(true);
    };
    const Task later = [&] {
        if (!heldDone.load()) ranEarly.fetch_add(1);
        ran.fetch_add(1);
    };
    qel::JobChain chain;
    chain.AddJob(TaskRecord(held));
    chain.AddBarrier();
    std::thread opener([&] {
        // The queue is full once the barrier and 30 jobs are in it.
        WaitUntil([&] { return added.load() >= 30; });
        GiveWorkersAChance();
        gate.Open();
    });
    for (int i = 0; i < kQueued; ++i) {
        chain.AddJob(TaskRecord(later));
        added.fetch_add(1);
    }
    chain.Wait();
    opener.join();
    EXPECT_EQ(ran.load(), kQueued);
    EXPECT_EQ(ranEarly.load(), 0);
}

namespace {

class JobChainOneWorker : public testing::Test {
protected:
    WorkerScope m_workers{1};
};

}  // namespace

TEST_F(JobChainOneWorker, FullRingLosesNothing) {
    // The only worker is held while the ring fills to its 127 entries. Then the
    // held job queues jobs on a chain of its own (a worker adding to a full ring)
    // and its finish releases a barrier with 31 entries behind it (a worker
    // releasing into a full ring), while the main thread keeps adding (a producer
    // waiting for room).
    constexpr int kRingJobs = 127;
    constexpr int kMoreJobs = 200;
    constexpr int kNested = 5;
    constexpr int kBehindBarrier = 30;
    Gate gate;
    std::atomic<bool> heldStarted{false};
    std::atomic<bool> heldDone{false};
    std::atomic<int> ringRan{0}, nestedRan{0}, behindRan{0}, behindEarly{0};
    const Task ringTask = [&ringRan] { ringRan.fetch_add(1); };
    const Task nestedTask = [&nestedRan] { nestedRan.fetch_add(1); };
    const Task behindTask = [&] {
        if (!heldDone.load()) behindEarly.fetch_add(1);
        behindRan.fetch_add(1);
    };
    qel::JobChain ringChain, nestedChain, heldChain;
    const Task held = [&] {
        heldStarted.store(true);
        gate.Pass();
        for (int i = 0; i < kNested; ++i) nestedChain.AddJob(TaskRecord(nestedTask));
        heldDone.store(true);
    };
    heldChain.AddJob(TaskRecord(held));
    ASSERT_TRUE(WaitUntil([&] { return heldStarted.load(); }));
    heldChain.AddBarrier();
    for (int i = 0; i < kBehindBarrier; ++i) heldChain.AddJob(TaskRecord(behindTask));
    for (int i = 0; i < kRingJobs; ++i) ringChain.AddJob(TaskRecord(ringTask));
    gate.Open();
    for (int i = 0; i < kMoreJobs; ++i) ringChain.AddJob(TaskRecord(ringTask));
    heldChain.Wait();
    ringChain.Wait();
    nestedChain.Wait();
    EXPECT_EQ(ringRan.load(), kRingJobs + kMoreJobs);
    EXPECT_EQ(nestedRan.load(), kNested);
    EXPECT_EQ(behindRan.load(), kBehindBarrier);
    EXPECT_EQ(behindEarly.load(), 0);
}

// Many chains at once: phases split by barriers, a pipeline of waits and
// signals from chain to chain, jobs that add jobs, chains made and destroyed.
// Workers only count; every assertion is made here, on the main thread.
TEST(JobChainStress, PipelinesOfChainsUnderLoad) {
    WorkerScope workers(4);
    constexpr int kChains = 6;
    constexpr int kRounds = 40;
    constexpr int kPerPhase = 12;
    struct Counters {
        std::atomic<int> phase1{0}, phase2{0}, early{0}, nested{0};
    };
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Counters> counters(kChains);
        std::atomic<int> order{0}, outOfOrder{0};
        qel::JobChain spawned;
        std::vector<Task> phase1, phase2;
        const Task nestedTask = [&counters] { counters[0].nested.fetch_add(1); };
        for (int c = 0; c < kChains; ++c) {
            phase1.emplace_back([&counters, &order, &outOfOrder, c] {
                // Chain c starts only after chain c-1 signalled it.
                if (order.load() != c) outOfOrder.fetch_add(1);
                counters[c].phase1.fetch_add(1);
            });
            phase2.emplace_back([&counters, &spawned, &nestedTask, &order, c] {
                if (counters[c].phase1.load() != kPerPhase) counters[c].early.fetch_add(1);
                spawned.AddJob(TaskRecord(nestedTask));
                if (counters[c].phase2.fetch_add(1) + 1 == kPerPhase) order.fetch_add(1);
            });
        }
        std::vector<std::unique_ptr<qel::JobChain>> chains;
        for (int c = 0; c < kChains; ++c) chains.push_back(std::make_unique<qel::JobChain>());
        for (int c = 0; c < kChains; ++c) chains[c]->GetImpl()->AddWait(1);
        for (int c = 0; c < kChains; ++c) {
            qel::JobChain& chain = *chains[c];
            for (int i = 0; i < kPerPhase; ++i) chain.AddJob(TaskRecord(phase1[c]));
            chain.AddBarrier();
            for (int i = 0; i < kPerPhase; ++i) chain.AddJob(TaskRecord(phase2[c]));
            chain.AddBarrier();
            if (c + 1 < kChains) chain.GetImpl()->AddSignal(chains[c + 1]->GetImpl());
        }
        chains[0]->GetImpl()->ReceiveSignal();
        for (auto& chain : chains) chain->Wait();
        spawned.Wait();
        for (int c = 0; c < kChains; ++c) {
            ASSERT_EQ(counters[c].phase1.load(), kPerPhase) << "round " << round << " chain " << c;
            ASSERT_EQ(counters[c].phase2.load(), kPerPhase) << "round " << round << " chain " << c;
            ASSERT_EQ(counters[c].early.load(), 0) << "round " << round << " chain " << c;
        }
        ASSERT_EQ(outOfOrder.load(), 0) << "round " << round;
        ASSERT_EQ(counters[0].nested.load(), kChains * kPerPhase) << "round " << round;
        chains.clear();  // destroyed while other rounds' workers are idle
    }
}

// A frame's batch of jobs handed over at once: with the only worker held, the
// waiting thread runs them itself, those queued for the worker's lane too;
// behind a barrier they still wait their turn. With nobody helping, the worker
// runs the jobs queued for the waiting thread's lane.
TEST_F(JobChainOneWorker, AddJobsAndWaitHelpingRunEveryJobOnceWhileTheWorkerIsHeld) {
    constexpr int kJobs = 40;
    Gate gate;
    std::atomic<bool> heldStarted{false};
    std::atomic<int> ran{0}, ranHere{0}, behindRan{0};
    const std::thread::id here = std::this_thread::get_id();
    const Task held = [&] {
        heldStarted.store(true);
        gate.Pass();
    };
    const Task counted = [&] {
        ran.fetch_add(1);
        if (std::this_thread::get_id() == here) ranHere.fetch_add(1);
    };
    const Task behind = [&behindRan] { behindRan.fetch_add(1); };
    qel::JobChain heldChain, batch;
    heldChain.AddJob(TaskRecord(held));
    ASSERT_TRUE(WaitUntil([&] { return heldStarted.load(); }));
    std::vector<JobRecord> records(kJobs, TaskRecord(counted));
    std::vector<int32_t> lanes(kJobs);
    for (int i = 0; i < kJobs; ++i) lanes[i] = i;   // this thread's and the worker's, by turns
    for (const int32_t* laneSet : {static_cast<const int32_t*>(nullptr), static_cast<const int32_t*>(lanes.data())}) {
        ran.store(0);
        ranHere.store(0);
        batch.AddJobs(records.data(), kJobs, laneSet);
        batch.WaitHelping();
        EXPECT_EQ(ran.load(), kJobs) << (laneSet ? "lanes" : "any");
        EXPECT_EQ(ranHere.load(), kJobs) << (laneSet ? "lanes" : "any");
    }

    // Behind the barrier the jobs are not in the ring yet: a helper waiting on
    // the chain cannot take them before the held job is done.
    heldChain.AddBarrier();
    std::vector<JobRecord> later(3, TaskRecord(behind));
    heldChain.AddJobs(later.data(), 3);
    std::thread helper([&heldChain] { heldChain.WaitHelping(); });
    GiveWorkersAChance();
    EXPECT_EQ(behindRan.load(), 0);
    gate.Open();
    helper.join();
    EXPECT_EQ(behindRan.load(), 3);

    ran.store(0);
    ranHere.store(0);
    batch.AddJobs(records.data(), kJobs, lanes.data());
    std::atomic<int> ranBeforeBehind{-1};
    const Task countRan = [&] { ranBeforeBehind.store(ran.load()); };
    batch.AddBarrier();
    batch.AddJob(TaskRecord(countRan));
    batch.Wait();
    EXPECT_EQ(ran.load(), kJobs);
    EXPECT_EQ(ranHere.load(), 0);
    EXPECT_EQ(ranBeforeBehind.load(), kJobs);
}

// Lane jobs are claimed by their workers without the ring lock while the
// waiting thread, idle workers and another chain's producer take entries under
// it: every job runs exactly once, frame after frame, with the ring both nearly
// empty and nearly full.
TEST_F(JobChainThreaded, LaneJobsRunOnceWhoeverTakesThem) {
    constexpr int kJobs = 48;
    constexpr int kRounds = 300;
    std::vector<std::atomic<int>> runs(kJobs);
    std::vector<Task> tasks;
    for (int i = 0; i < kJobs; ++i) tasks.push_back([&runs, i] { runs[i].fetch_add(1); });
    std::vector<JobRecord> records;
    for (const Task& task : tasks) records.push_back(TaskRecord(task));
    std::vector<int32_t> lanes(kJobs);
    for (int i = 0; i < kJobs; ++i) lanes[i] = (i * 4) / kJobs;   // runs of neighbours, as a frame's batches

    std::atomic<bool> stop{false};
    std::atomic<int> otherRan{0};
    const Task other = [&otherRan] { otherRan.fetch_add(1); };
    int otherAdded = 0;
    std::thread producer([&] {
        qel::JobChain chain;
        const std::vector<JobRecord> burst(90, TaskRecord(other));
        while (!stop.load()) {
            chain.AddJobs(burst.data(), static_cast<int32_t>(burst.size()));
            otherAdded += static_cast<int>(burst.size());
            chain.Wait();
        }
    });
    qel::JobChain frame;
    for (int round = 1; round <= kRounds; ++round) {
        frame.AddJobs(records.data(), kJobs, lanes.data());
        frame.WaitHelping();
        frame.Reset();
        for (int i = 0; i < kJobs; ++i) ASSERT_EQ(runs[i].load(), round) << "job " << i << " round " << round;
    }
    stop.store(true);
    producer.join();
    EXPECT_EQ(otherRan.load(), otherAdded);
}

// Idle workers first look for entries, then sleep: jobs added at any moment of
// that (at once, while they look, about when they give up, long after) are
// taken by a worker, one at a time (fewer entries than sleepers) or many at
// once. Only workers run them, so a lost wake-up shows as a job never run.
TEST_F(JobChainThreaded, JobsAddedAfterTheWorkersWentIdleAreTakenByAWorker) {
    constexpr int kBurst = 8;
    std::atomic<int> ran{0}, ranOffWorkers{0};
    const Task counted = [&] {
        if (!qel::IsJobWorkerThread()) ranOffWorkers.fetch_add(1);
        ran.fetch_add(1);
    };
    const std::vector<JobRecord> burst(kBurst, TaskRecord(counted));
    int expected = 0;
    for (int pauseMicros : {0, 10, 40, 50, 60, 200, 3000}) {
        for (int round = 0; round < 3; ++round) {
            qel::JobChain chain;
            std::this_thread::sleep_for(std::chrono::microseconds(pauseMicros));
            chain.AddJob(TaskRecord(counted));
            ++expected;
            ASSERT_TRUE(WaitUntil([&] { return ran.load() == expected; })) << pauseMicros << " us, one job";
            std::this_thread::sleep_for(std::chrono::microseconds(pauseMicros));
            chain.AddJobs(burst.data(), kBurst);
            expected += kBurst;
            ASSERT_TRUE(WaitUntil([&] { return ran.load() == expected; })) << pauseMicros << " us, a burst";
            chain.Wait();
        }
    }
    EXPECT_EQ(ranOffWorkers.load(), 0);
}
