/*
 * Runs one cloth piece's simulation on a job worker and builds the record that carries it there.
 * ClothJob_FillRecord and TakeBuffers rely on the same fixed buffer order, so a change to one must
 * be matched in the other. Execute checks the header, points it at the record's buffers, steps the
 * piece and marks it. A log shared by the workers and guarded by one lock keeps a run count and
 * the last record's sizes.
 */
#include "physics/cloth_job.h"

#include <mutex>

#include "physics/cloth_piece.h"

namespace {
std::mutex s_logLock;
ClothJobLog s_log;
}  // namespace

void JobHarness_JobClothSimulate::Entry(JobRecord* record) {
    qel::JobHarnessEntry<JobHarness_JobClothSimulate>(record);
}

namespace {

// A negative count becomes 0, so it cannot turn into a huge unsigned size: -1 gives 0, not
// 4294967295.
uint32_t Count(int32_t n) { return n > 0 ? static_cast<uint32_t>(n) : 0u; }

// The piece's lists are the record's buffers (particles, edge states,
// colliders; particle order, the unread array, edges): a record whose buffers
// are too small for the counts the piece names is not simulated.
bool TakeBuffers(const JobRecord& r, ClothPieceHeader& h) {
    if (r.m_bufferCount < 4 || r.m_constBufferCount < 3) return false;
    // Held in 64 bits so that count times element size cannot wrap: 67108864 particles of 64 bytes
    // need 4294967296 bytes, which 32 bits would hold as 0.
    const uint64_t particles = Count(h.particleCount), edges = Count(h.edgeCount), colliders = Count(h.colliderCount);
    if (r.m_buffers[1].m_size < particles * sizeof(ClothParticle) ||
        r.m_buffers[2].m_size < edges * sizeof(ClothEdgeState) ||
        r.m_buffers[3].m_size < colliders * sizeof(ClothCollider) ||
        r.m_constBuffers[0].m_size < particles * sizeof(int16_t) ||
        r.m_constBuffers[2].m_size < edges * sizeof(ClothEdge))
        return false;
    // The pointers change only after the size checks above, so a refused record leaves the
    // header's own pointers as they were.
    h.particles = static_cast<ClothParticle*>(r.m_buffers[1].m_pointer);
    h.edgeStates = static_cast<ClothEdgeState*>(r.m_buffers[2].m_pointer);
    h.colliders = static_cast<ClothCollider*>(r.m_buffers[3].m_pointer);
    h.particleOrder = static_cast<const int16_t*>(r.m_constBuffers[0].m_pointer);
    h.partners = static_cast<const int16_t*>(r.m_constBuffers[1].m_pointer);
    h.edges = static_cast<const ClothEdge*>(r.m_constBuffers[2].m_pointer);
    return true;
}

}  // namespace

void JobHarness_JobClothSimulate::Execute() {
    const JobRecord& r = m_record;
    auto* header = r.m_bufferCount >= 1 && r.m_buffers[0].m_size >= sizeof(ClothPieceHeader)
                       ? static_cast<ClothPieceHeader*>(r.m_buffers[0].m_pointer)
                       : nullptr;
    // A piece its owner is editing is left alone: not simulated, not marked.
    if (header != nullptr && header->busy == 0) {
        if (TakeBuffers(r, *header)) {
            // The touched marks live in the job's scratch: jobs on other
            // workers never share them.
            const bool marks = r.m_scratchSize >= Count(header->particleCount);
            ClothPiece::Simulate(*header, marks ? static_cast<uint8_t*>(m_scratch) : nullptr);
        }
        // Set for a refused record too: the mark says that the job ran, not that the particles
        // moved.
        header->cleared[1] = 1;
    }
    // Taken after the solver has finished, so workers wait for each other only while the log is
    // written.
    std::lock_guard<std::mutex> lock(s_logLock);
    ++s_log.runs;
    s_log.bufferCount = r.m_bufferCount;
    s_log.constBufferCount = r.m_constBufferCount;
    // Slots past the record's count are written as 0, so no size from an earlier run remains.
    for (int32_t k = 0; k < 4; ++k) s_log.bufferSizes[k] = k < r.m_bufferCount ? r.m_buffers[k].m_size : 0;
    for (int32_t k = 0; k < 3; ++k)
        s_log.constBufferSizes[k] = k < r.m_constBufferCount ? r.m_constBuffers[k].m_size : 0;
    s_log.flags = r.m_flags;
}

// The header's counts and pointers must be final here, since both are copied into the record's
// sizes. The scratch is rounded up to a multiple of 16 bytes: 20 particles ask for 32.
void ClothJob_FillRecord(JobRecord& record, ClothPieceHeader& h) {
    const uint32_t particles = Count(h.particleCount), edges = Count(h.edgeCount), colliders = Count(h.colliderCount);
    record.Clear();
    record.AddBuffer(&h, sizeof(ClothPieceHeader));
    record.AddBuffer(h.particles, particles * sizeof(ClothParticle));
    record.AddBuffer(h.edgeStates, edges * sizeof(ClothEdgeState));
    record.AddBuffer(h.colliders, colliders * sizeof(ClothCollider));
    record.AddConstBuffer(h.particleOrder, particles * sizeof(int16_t));
    record.AddConstBuffer(h.partners, particles * sizeof(int16_t));
    record.AddConstBuffer(h.edges, edges * sizeof(ClothEdge));
    record.SetFunction(JobFunction(&JobHarness_JobClothSimulate::Entry, 0));
    // One touched mark per particle.
    record.m_scratchSize = (particles + 15u) & ~15u;
    record.SetFlag0();
}

ClothJobLog GetClothJobLog() {
    std::lock_guard<std::mutex> lock(s_logLock);
    return s_log;
}

void ClearClothJobLog() {
    std::lock_guard<std::mutex> lock(s_logLock);
    s_log = ClothJobLog{};
}
