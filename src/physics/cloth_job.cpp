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

uint32_t Count(int32_t n) { return n > 0 ? static_cast<uint32_t>(n) : 0u; }

// The header's lists are the record's buffers, large enough for its counts:
// a record that does not hold what the header names is not simulated.
bool BuffersHoldPiece(const JobRecord& r, const ClothPieceHeader& h) {
    if (r.m_bufferCount < 4 || r.m_constBufferCount < 3) return false;
    const uint64_t particles = Count(h.particleCount), edges = Count(h.constraintCount),
                   colliders = Count(h.colliderCount);
    return r.m_buffers[1].m_pointer == h.particles && r.m_buffers[1].m_size >= particles * sizeof(ClothParticle) &&
           r.m_buffers[2].m_pointer == h.constraints && r.m_buffers[2].m_size >= edges * sizeof(ClothConstraint) &&
           r.m_buffers[3].m_pointer == h.colliders && r.m_buffers[3].m_size >= colliders * sizeof(ClothCollider) &&
           r.m_constBuffers[0].m_pointer == h.indexA &&
           r.m_constBuffers[0].m_size >= particles * sizeof(uint16_t) && r.m_constBuffers[2].m_pointer == h.pairs &&
           r.m_constBuffers[2].m_size >= edges * sizeof(ClothConstraintPair);
}

}  // namespace

void JobHarness_JobClothSimulate::Execute() {
    const JobRecord& r = m_record;
    if (r.m_bufferCount >= 1 && r.m_buffers[0].m_size >= sizeof(ClothPieceHeader)) {
        auto* header = static_cast<ClothPieceHeader*>(r.m_buffers[0].m_pointer);
        if (BuffersHoldPiece(r, *header)) {
            // The touched marks live in the job's scratch: jobs on other
            // workers never share them.
            const bool marks = r.m_scratchSize >= Count(header->particleCount);
            ClothPiece::Simulate(*header, marks ? static_cast<uint8_t*>(m_scratch) : nullptr);
        }
        header->cleared[1] = 1;
    }
    std::lock_guard<std::mutex> lock(s_logLock);
    ++s_log.runs;
    s_log.bufferCount = r.m_bufferCount;
    s_log.constBufferCount = r.m_constBufferCount;
    for (int32_t k = 0; k < 4; ++k) s_log.bufferSizes[k] = k < r.m_bufferCount ? r.m_buffers[k].m_size : 0;
    for (int32_t k = 0; k < 3; ++k)
        s_log.constBufferSizes[k] = k < r.m_constBufferCount ? r.m_constBuffers[k].m_size : 0;
    s_log.flags = r.m_flags;
}

ClothJobLog GetClothJobLog() {
    std::lock_guard<std::mutex> lock(s_logLock);
    return s_log;
}

void ClearClothJobLog() {
    std::lock_guard<std::mutex> lock(s_logLock);
    s_log = ClothJobLog{};
}
