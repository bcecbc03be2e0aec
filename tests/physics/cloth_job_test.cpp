// Cloth simulation jobs on job workers: pieces queued on one chain run on the
// workers, and a piece its owner has marked busy is left alone.
#include <gtest/gtest.h>

#include <vector>

#include "core/jobs/job_chain.h"
#include "physics/cloth_job.h"
#include "physics/cloth_piece.h"
#include "support/worker_scope.h"

using qel::Vector3;

namespace {

// A hanging strand of three particles, the first fixed, falling under gravity.
struct Strand {
    ClothParticle particles[3] = {};
    ClothEdgeState states[2] = {};
    ClothEdge edges[2] = {{10.0f, 0, 1}, {10.0f, 1, 2}};
    int16_t order[3] = {0, 1, 2};
    // Entry i belongs to particle order[i]: -1 for the fixed particle, then 0 and 1 for the two
    // below it.
    int16_t partners[3] = {-1, 0, 1};
    ClothPieceHeader header{};

    Strand() {
        for (int32_t i = 0; i < 3; ++i) {
            particles[i].position = Vector3(10.0f * static_cast<float>(i), 0.0f, 0.0f);
            particles[i].inverseMass = i == 0 ? 0.0f : 1.0f;
        }
        states[0].maxLength = states[1].maxLength = 10.0f;
        // The effective mass is 1 / (sum of both inverse masses): 1 / (0 + 1) = 1 for the edge at
        // the fixed particle, 1 / (1 + 1) = 0.5 for the free pair.
        states[0].effectiveMass = 1.0f;
        states[1].effectiveMass = 0.5f;
        // The header points into this object's own arrays, so a copied or moved Strand would still
        // refer to the old one. The tests size their vectors once and never grow them.
        header.edges = edges;
        header.particleOrder = order;
        header.partners = partners;
        header.particles = particles;
        header.edgeStates = states;
        header.particleCount = 3;
        header.edgeCount = 2;
        header.time = 1.0f;
        header.gravityZ = -1.0f;
        header.substepFactorA = 2;
        header.substepFactorB = 2;
    }
};

}  // namespace

TEST(ClothJobs, WorkersSimulateQueuedPiecesAndSkipBusyOnes) {
    testsupport::WorkerScope workers(3);
    std::vector<Strand> strands(16);
    // Strands 3, 7, 11 and 15 are busy. The flag is set before the first job is queued and stays
    // set for all four frames.
    for (size_t i = 0; i < strands.size(); ++i) strands[i].header.busy = (i % 4 == 3) ? 1 : 0;
    qel::JobChain chain;
    for (int32_t frame = 0; frame < 4; ++frame) {
        for (Strand& s : strands) {
            JobRecord record;
            ClothJob_FillRecord(record, s.header);
            chain.AddJob(record);
        }
        // Each frame's jobs work on the same strands, so they must finish before the next frame
        // queues more. The last wait also lets the checks below read the strands.
        chain.Wait();
        chain.Reset();
    }
    for (size_t i = 0; i < strands.size(); ++i) {
        const Strand& s = strands[i];
        EXPECT_EQ(s.particles[0].position.z, 0.0f) << i << ": the fixed particle stays";
        if (s.header.busy) {
            EXPECT_EQ(s.header.cleared[1], 0) << i << ": a busy piece is not marked";
            EXPECT_EQ(s.particles[2].position.z, 0.0f) << i << ": nor simulated";
            EXPECT_EQ(s.particles[2].velocity.z, 0.0f) << i;
        } else {
            EXPECT_EQ(s.header.cleared[1], 1) << i;
            EXPECT_LT(s.particles[2].position.z, 0.0f) << i << ": it fell";
        }
    }
}

// Edges and visiting-order entries naming particles the piece does not have
// are skipped on the workers as well: nothing past the arrays is touched.
TEST(ClothJobs, StrayIndicesAreSkippedOnTheWorkers) {
    testsupport::WorkerScope workers(2);
    std::vector<Strand> strands(4);
    qel::JobChain chain;
    for (Strand& s : strands) {
        s.edges[1] = ClothEdge{10.0f, 1, 7};
        s.order[2] = 40;
        ClothCollider plane{};
        plane.kind = ClothCollider::kPointAxis;
        plane.first = Vector3(0.0f, 0.0f, -5.0f);
        plane.firstAxis = Vector3(0.0f, 0.0f, 1.0f);
        // The collider lives on this iteration's stack. Waiting inside the frame loop keeps it
        // alive for each job, and the pointer is cleared before it goes out of scope.
        s.header.colliders = &plane;
        s.header.colliderCount = 1;
        for (int32_t frame = 0; frame < 10; ++frame) {
            JobRecord record;
            ClothJob_FillRecord(record, s.header);
            chain.AddJob(record);
            chain.Wait();
            chain.Reset();
        }
        s.header.colliders = nullptr;
        s.header.colliderCount = 0;
        EXPECT_EQ(s.header.cleared[1], 1);
        // The good edge alone would let particle 1 hang down to -10, so staying above -5 takes the
        // plane.
        EXPECT_GE(s.particles[1].position.z, -5.0f) << "ordered particle 1 meets the plane";
        EXPECT_LT(s.particles[2].position.z, -5.0f) << "particle 2, out of the order, falls through it";
        EXPECT_EQ(s.states[1].accumulated, 0.0f) << "the stray edge never acts";
    }
}
