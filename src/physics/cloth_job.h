// The cloth simulation job: one piece of a cloth per record, with the buffers
// Cloth::QueueSimulation lists (writable: header, particles, edge states,
// colliders; read only: the particle order, the unread array and the edges).
// The job points the piece at the record's buffers when they hold what its
// counts name, runs the solver on it (ClothPiece::Simulate, touched marks in
// its scratch), records what it was given and marks the piece header as run.
// A piece whose header is busy is neither simulated nor marked.
#pragma once
#include <cstdint>

#include "core/jobs/job_harness.h"

class JobHarness_JobClothSimulate final : public qel::JobHarness {
public:
    static void Entry(JobRecord* record);
    void Execute() override;
};

struct ClothPieceHeader;

// The record of one simulation job on the piece: the header and its arrays at
// the sizes its counts give, the touched marks' scratch, flag 0 set.
void ClothJob_FillRecord(JobRecord& record, ClothPieceHeader& header);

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
