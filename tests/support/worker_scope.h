// Job workers for the length of one test.
#pragma once
#include <cstdint>

#include "core/jobs/job_system.h"

namespace testsupport {

// Starts `workers` job workers (0: none, chains unthreaded and jobs run where they
// are queued) and restores the automatic count afterwards.
class WorkerScope {
public:
    explicit WorkerScope(int32_t workers) {
        qel::StopJobWorkers();
        qel::SetJobWorkerCountSetting(workers);
        qel::InitJobSystem();
    }
    ~WorkerScope() {
        qel::StopJobWorkers();
        qel::SetJobWorkerCountSetting(qel::kJobWorkerCountAutomatic);
    }
    WorkerScope(const WorkerScope&) = delete;
    WorkerScope& operator=(const WorkerScope&) = delete;
};

}  // namespace testsupport
