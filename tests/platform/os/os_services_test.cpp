/*
 * Checks the clock, event, critical-section and thread wrappers by running them against real
 * threads and real sleeps. The clock counts nanosecond ticks and can be replaced by a test clock,
 * which the clock tests switch on and then clear again, because the tests that follow in the
 * process read the same clock. The threaded tests hand a local struct to their threads by pointer
 * and join before they read plain fields or let the struct go. The last test stops its own main
 * thread, so it runs in a child process.
 */
#include "platform/os/clock.h"
#include "platform/os/critical_section.h"
#include "platform/os/event.h"
#include "platform/os/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace {

// Sleeps in real time through nanosleep, so it passes time even while the test clock stands still;
// qel::SleepMilliseconds is a different function and moves a driven clock. 1500 ms becomes 1
// second and 500,000,000 nanoseconds, since tv_nsec has to stay below one second.
void SleepMilliseconds(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1'000'000L};
    nanosleep(&t, nullptr);
}

// --- clock -----------------------------------------------------------------------

TEST(Clock, TicksToMicroseconds_IsExactAndDoesNotOverflowForLongUptimes) {
    struct Case {
        int64_t ticks;
        int64_t microseconds;
    };
    // Ticks are nanoseconds, so the result is the tick count divided by 1,000 and cut towards
    // zero: 999 gives 0 and 1,000 gives 1.
    const Case cases[] = {
        {0, 0},
        {999, 0},
        {1'000, 1},
        {1'234'567'891, 1'234'567},
        {864'000'000'000'000, 864'000'000'000},                // ten days of nanoseconds
        {INT64_MAX, INT64_MAX / 1'000},                          // x 1,000,000 would overflow
    };
    // The expected values hold only at a billion ticks a second, so another frequency ends the
    // test here.
    ASSERT_EQ(qel::QueryClockFrequency(), 1'000'000'000);
    for (const Case& c : cases) EXPECT_EQ(qel::ClockTicksToMicroseconds(c.ticks), c.microseconds) << c.ticks;
}

TEST(Clock, TestClockOverridesTheRealClockUntilCleared) {
    // A real reading from before the override; the reading after ClearTestClock must not lie
    // behind it.
    const int64_t before = qel::QueryClockTicks();
    qel::SetTestClockMicroseconds(5);
    EXPECT_TRUE(qel::IsTestClockSet());
    // Set in microseconds, read in ticks: 5 x 1,000 = 5,000.
    EXPECT_EQ(qel::QueryClockTicks(), 5'000);
    qel::AdvanceTestClockMicroseconds(2'000'000);
    EXPECT_EQ(qel::QueryClockTicks(), 2'000'005'000);
    qel::AdvanceTestClockMicroseconds(-1'000'000);  // a test may step the clock back
    EXPECT_EQ(qel::QueryClockTicks(), 1'000'005'000);
    qel::ClearTestClock();
    EXPECT_FALSE(qel::IsTestClockSet());
    const int64_t after = qel::QueryClockTicks();
    EXPECT_GE(after, before);
    EXPECT_GE(qel::QueryClockTicks(), after);
}

TEST(Clock, AdvancingAnUnsetTestClockStartsItFromRealTime) {
    const int64_t real = qel::QueryClockTicks();
    qel::AdvanceTestClockMicroseconds(1'000'000);
    // At least, not exactly: real time also passes between the first reading and the advance.
    // 1,000,000 microseconds are 1,000,000,000 ticks.
    EXPECT_GE(qel::QueryClockTicks(), real + 1'000'000'000);
    const int64_t frozen = qel::QueryClockTicks();
    // The local helper, so 2 ms really pass while the test clock has to stay put.
    SleepMilliseconds(2);
    EXPECT_EQ(qel::QueryClockTicks(), frozen) << "the test clock only moves when told";
    qel::ClearTestClock();
}

TEST(Clock, DrivenClockStartsAtItsOriginAndMovesExactlyOneThirtiethPerStep) {
    // A test clock set by hand is not a driven one.
    qel::SetTestClockTicks(5);
    EXPECT_FALSE(qel::IsClockDriven());
    qel::StartDrivenClock();
    EXPECT_TRUE(qel::IsClockDriven());
    const int64_t origin = qel::QueryClockTicks();
    EXPECT_EQ(origin, qel::QueryClockFrequency()) << "one second in";
    int64_t previous = origin;
    for (int step = 1; step <= 90; ++step) {
        qel::AdvanceDrivenClockOneStep();
        const int64_t now = qel::QueryClockTicks();
        // A thirtieth of a second is 33,333,333 1/3 ticks, so a step is rounded either way. The
        // fractions have to be carried: 90 steps of 33,333,333 would end 30 ticks short of the
        // 3,000,000,000 checked after the loop.
        EXPECT_TRUE(now - previous == 33'333'333 || now - previous == 33'333'334) << "step " << step;
        previous = now;
    }
    EXPECT_EQ(previous - origin, 3 * qel::QueryClockFrequency()) << "90 steps are 3 seconds, no drift";
    // A sleep moves it as far as asked and no further.
    qel::SleepMilliseconds(5);
    // previous still holds the reading of step 90. 5 ms are 5,000,000 ticks, and the match is
    // exact because no real time leaks into a driven clock.
    EXPECT_EQ(qel::QueryClockTicks() - previous, 5'000'000);
    // Starting again goes back to the origin.
    qel::StartDrivenClock();
    EXPECT_EQ(qel::QueryClockTicks(), origin);
    qel::ClearTestClock();
    EXPECT_FALSE(qel::IsClockDriven());
}

// --- events ----------------------------------------------------------------------

TEST(Event, ResetModesDecideWhetherAWaitConsumesTheSignal) {
    struct Case {
        bool manualReset;
        bool stillSignalledAfterWait;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.manualReset ? "manual reset" : "auto reset");
        qel::Event event(c.manualReset);
        // A timeout of 0 polls: it reports the signal without blocking, and on an auto-reset event
        // a successful poll also takes the signal.
        EXPECT_FALSE(event.WaitFor(0));
        event.Set();
        event.Set();  // setting twice is still one signal
        EXPECT_TRUE(event.WaitFor(0));
        EXPECT_EQ(event.WaitFor(0), c.stillSignalledAfterWait);
        // Needed for the manual event, which is still signalled here; the auto-reset one was
        // already emptied by the first successful wait.
        event.Reset();
        EXPECT_FALSE(event.WaitFor(0));
        EXPECT_FALSE(event.IsSignalled());
    }
    qel::Event initiallySet(false, true);
    EXPECT_TRUE(initiallySet.IsSignalled());
    // Returns at once only because the event starts signalled and IsSignalled did not consume that
    // signal; otherwise the test would hang here.
    initiallySet.Wait();
    EXPECT_FALSE(initiallySet.IsSignalled());
}

// Shared by the test and its three waiters. The event is borrowed, and woken is atomic because the
// test polls it while the waiters add to it.
struct WaiterGroup {
    qel::Event* event;
    std::atomic<int> woken{0};
};

TEST(Event, AutoResetReleasesOneWaiterPerSetAndManualReleasesAll) {
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual reset" : "auto reset");
        qel::Event event(manual);
        WaiterGroup group{&event};
        qel::Thread waiters[3];
        for (auto& t : waiters)
            t.Start("waiter", [](void* raw) {
                auto* g = static_cast<WaiterGroup*>(raw);
                g->event->Wait();
                g->woken.fetch_add(1);
            }, &group);
        // No handshake with the waiters is needed: a signal set before they reach Wait stays until
        // it is consumed, or until Reset on a manual event.
        event.Set();
        if (manual) {
            for (auto& t : waiters) t.Join();
            EXPECT_EQ(group.woken.load(), 3);
        } else {
            // Allows up to about 500 ms for the first waiter to wake, then a further 20 ms in
            // which a second one, wrongly released, would show up in the count.
            for (int i = 0; i < 500 && group.woken.load() < 1; ++i) SleepMilliseconds(1);
            SleepMilliseconds(20);
            EXPECT_EQ(group.woken.load(), 1);
            // The next Set waits until the previous wake was counted. Two sets in a row are one
            // signal, so setting twice at once could leave a waiter blocked and the Join below
            // would never return.
            for (int expected = 2; expected <= 3; ++expected) {
                event.Set();
                for (int i = 0; i < 1000 && group.woken.load() < expected; ++i) SleepMilliseconds(1);
                EXPECT_EQ(group.woken.load(), expected);
            }
            for (auto& t : waiters) t.Join();
            EXPECT_EQ(group.woken.load(), 3);
        }
    }
}

TEST(Event, WaitForGivesUpAfterItsTimeout) {
    qel::Event event(false);
    const int64_t start = qel::QueryClockTicks();
    EXPECT_FALSE(event.WaitFor(20));
    // 20 ms are 20,000,000 ticks. Only the lower bound is checked, since the scheduler may wake
    // the thread late. This needs the real clock: a test clock left set would show no time
    // passing.
    EXPECT_GE(qel::QueryClockTicks() - start, 20'000'000);
}

// --- critical sections -----------------------------------------------------------

struct Shared {
    qel::CriticalSection section;
    // Not atomic, so the total comes out right only if the section keeps the adders apart.
    int64_t counter = 0;
    std::atomic<bool> otherCouldEnter{false};
};

TEST(CriticalSection, IsRecursiveForItsOwnerAndExcludesOthers) {
    Shared shared;
    shared.section.Enter();
    EXPECT_TRUE(shared.section.TryEnter()) << "the owner may enter again";
    qel::Thread other;
    other.Start("other", [](void* raw) {
        auto* s = static_cast<Shared*>(raw);
        // TryEnter rather than Enter: the owner holds the section until it has joined this thread,
        // so a blocking Enter would deadlock.
        const bool entered = s->section.TryEnter();
        if (entered) s->section.Leave();
        s->otherCouldEnter = entered;
    }, &shared);
    other.Join();
    EXPECT_FALSE(shared.otherCouldEnter.load());
    // One Leave for Enter and one for the nested TryEnter. With a level still held, the workers
    // below could never get in.
    shared.section.Leave();
    shared.section.Leave();

    qel::Thread workers[4];
    for (auto& t : workers)
        t.Start("adder", [](void* raw) {
            auto* s = static_cast<Shared*>(raw);
            for (int i = 0; i < 20000; ++i) {
                qel::ScopedCriticalSection lock(s->section);
                // A separate read and write: if two workers overlapped, one addition would be lost
                // and the sum would fall short of 80,000.
                s->counter = s->counter + 1;
            }
        }, &shared);
    for (auto& t : workers) t.Join();
    EXPECT_EQ(shared.counter, 4 * 20000);
}

// --- threads ---------------------------------------------------------------------

struct NameProbe {
    // Larger than the 16 bytes a Linux thread name can take with its terminator, so
    // pthread_getname_np has room and the cut to 15 characters is not made by this buffer.
    char name[32] = {};
    // Starts as true, the wrong answer, so the check fails unless the thread has really written
    // it.
    bool onMainThread = true;
};

TEST(Thread, RunsNamedAndJoins) {
    struct Case {
        const char* given;
        const char* seen;
        size_t stack;
    };
    // A Linux thread inherits the name of its creator, so the empty name expected for a null one
    // means that Start has to set it.
    const Case cases[] = {
        {"JobWorker", "JobWorker", 0},
        {"AVeryLongThreadNameIndeed", "AVeryLongThread", 0},  // cut to 15 characters
        {"tiny-stack", "tiny-stack", 1024},                    // raised to the system minimum
        {nullptr, "", 64 * 1024},
    };
    EXPECT_TRUE(qel::IsMainThread());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        NameProbe probe;
        qel::Thread thread;
        ASSERT_TRUE(thread.Start(c.given, [](void* raw) {
            auto* p = static_cast<NameProbe*>(raw);
            pthread_getname_np(pthread_self(), p->name, sizeof p->name);
            p->onMainThread = qel::IsMainThread();
        }, &probe, c.stack));
        EXPECT_TRUE(thread.IsStarted());
        // Refused while the object still holds a thread, even if that thread has already finished;
        // Join is what clears the started state.
        EXPECT_FALSE(thread.Start("again", [](void*) {}, nullptr)) << "one thread per object";
        thread.Join();
        EXPECT_FALSE(thread.IsStarted());
        thread.Join();  // joining again does nothing
        // Read after Join, so the thread's writes to the probe are complete and visible.
        EXPECT_STREQ(probe.name, c.seen);
        EXPECT_FALSE(probe.onMainThread);
    }
}

// --- main thread -----------------------------------------------------------------

std::atomic<int64_t> g_mainProgress{0};

TEST(MainThread, SuspendMainThread_StopsTheMainThreadWhereItStands) {
    // The block runs in a child process, because the stopped main thread never goes on. The worker
    // ends the child, and its exit code is the result.
    EXPECT_EXIT(
        {
            qel::SetMainThread();
            qel::Thread worker;
            worker.Start("stopper", [](void*) {
                // Spins until the main thread has counted to 1,000, so it is known to be in its
                // loop when it is stopped.
                while (g_mainProgress.load() < 1000) {
                }
                qel::SuspendMainThread();
                // Read after the suspend call, which must have taken effect by the time it
                // returns. A main thread still running would raise the count during the 50 ms that
                // follow.
                const int64_t stoppedAt = g_mainProgress.load();
                SleepMilliseconds(50);
                // Ends the whole process from the worker, without exit handlers or destructors,
                // which could wait on the suspended thread.
                _exit(g_mainProgress.load() == stoppedAt ? 0 : 1);
            }, nullptr);
            for (;;) g_mainProgress.fetch_add(1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
