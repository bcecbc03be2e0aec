// The cloth simulation job: one piece of a cloth per record, with the buffers
// Cloth::QueueSimulation lists (writable: header, particles, constraints,
// colliders; read only: the two particle index arrays and the constraint pairs).
// The job checks that the record's buffers hold what the header names, runs the
// solver on the piece (ClothPiece::Simulate, touched marks in its scratch),
// records what it was given and marks the piece header as run.
#pragma once
#include <cstdint>

#include "core/jobs/job_harness.h"

class JobHarness_JobClothSimulate final : public qel::JobHarness {
public:
    static void Entry(JobRecord* record);
    void Execute() override;
};

// What the cloth jobs have been given since the last clear; safe to read once
// the jobs have been waited for.
struct ClothJobLog {
    int32_t runs = 0;
    int32_t bufferCount = 0;            // of the last run
    int32_t constBufferCount = 0;
    uint32_t bufferSizes[4] = {};
    uint32_t constBufferSizes[3] = {};
    uint32_t flags = 0;
};
ClothJobLog GetClothJobLog();
void ClearClothJobLog();
