#include "physics/cloth_job.h"

#include <mutex>

#include "physics/cloth.h"

namespace {
std::mutex s_logLock;
ClothJobLog s_log;
}  // namespace

void JobHarness_JobClothSimulate::Entry(JobRecord* record) {
    qel::JobHarnessEntry<JobHarness_JobClothSimulate>(record);
}

void JobHarness_JobClothSimulate::Execute() {
    const JobRecord& r = m_record;
    if (r.m_bufferCount >= 1 && r.m_buffers[0].m_size >= sizeof(ClothPieceHeader)) {
        auto* header = static_cast<ClothPieceHeader*>(r.m_buffers[0].m_pointer);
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
