// The occlusion-tree intersection job: a harness class whose record follows the
// job-record layout. The scene tests occlusion inline on the game thread, so no
// caller queues this job yet.
#pragma once
#include "core/jobs/job_harness.h"

class JobHarness_JobOcclTreeIntersections final : public qel::JobHarness {
public:
    // The size word every record of this job carries.
    static constexpr uint32_t kSizeWord = 16384;

    static void Entry(JobRecord* record);
    // Clears `record` and sets what every record of this job holds (flag bit 0,
    // the size word and the entry function); the caller adds the arguments.
    static void InitRecord(JobRecord& record);

    void Execute() override;
};
