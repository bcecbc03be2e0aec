// Small fixtures for the job tests: worker set-up, records that run a callable,
// and bounded waits that turn a hang into a failure.
#pragma once
#include "support/worker_scope.h"
#include "core/jobs/job_chain.h"
#include "core/jobs/job_record.h"
#include "core/jobs/job_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace jobs_test {

using testsupport::WorkerScope;

using Task = std::function<void()>;

inline void RunTask(JobRecord* record) { (*reinterpret_cast<const Task*>(record->m_ints[0]))(); }

// A record whose job calls `task`; the task must outlive the job.
inline JobRecord TaskRecord(const Task& task) {
    JobRecord record;
    record.Clear();
    record.SetFlag0();
    record.AddInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(&task)));
    record.SetFunction(JobFunction(&RunTask, 0));
    return record;
}

// Polls until `done` holds; false after a generous limit, so that a fault shows
// as a failure instead of a hung test.
template <class Pred>
bool WaitUntil(Pred done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Long enough for an idle worker to pick up a job it wrongly sees as ready.
inline void GiveWorkersAChance() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// A gate jobs block on until the test opens it.
class Gate {
public:
    void Open() { m_open.store(true, std::memory_order_release); }
    void Pass() const {
        while (!m_open.load(std::memory_order_acquire)) std::this_thread::yield();
    }

private:
    std::atomic<bool> m_open{false};
};

}  // namespace jobs_test
