#include "render/scene/job_occl_tree_intersections.h"

void JobHarness_JobOcclTreeIntersections::Entry(JobRecord* record) {
    qel::JobHarnessEntry<JobHarness_JobOcclTreeIntersections>(record);
}

void JobHarness_JobOcclTreeIntersections::InitRecord(JobRecord& record) {
    record.Clear();
    record.SetFlag0();
    record.SetSizeWord(kSizeWord);
    record.SetFunction(JobFunction(&Entry, 0));
}

// The intersection work belongs to the occlusion tree, which the scene runs on
// the game thread; a record queued for this job has nothing to do here.
void JobHarness_JobOcclTreeIntersections::Execute() {}
