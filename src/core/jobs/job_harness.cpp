/*
 * Decides whether a job's scratch memory fits on the running thread's stack, supplies the heap
 * block used when it does not, and implements a block-copy job. BuildRecord stores the copy's
 * arguments by position and Execute reads them back from the same positions, so the two must
 * change together. The only state kept between calls is each thread's cached stack bound.
 */
#include "core/jobs/job_harness.h"

#include "core/fatal/fatal_error.h"
#include "core/jobs/job_record.h"

#include <pthread.h>

#include <algorithm>
#include <new>

namespace qel {

namespace {

// Lowest usable address of the calling thread's stack, looked up once per thread
// (for the main thread the lookup reads the process's memory map). 0 when unknown.
uintptr_t CurrentStackLow() {
    thread_local uintptr_t t_low = 0;
    thread_local bool t_known = false;
    if (!t_known) {
        // Set before the lookup, so a failed one is not retried: the bound stays 0 and that
        // thread's scratch comes from the heap.
        t_known = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* base = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &base, &size) == 0) {
                size_t guard = 0;
                pthread_attr_getguardsize(&attr, &guard);
                t_low = reinterpret_cast<uintptr_t>(base) + guard;
            }
            pthread_attr_destroy(&attr);
        }
    }
    return t_low;
}

}  // namespace

bool JobScratchFitsStack(size_t bytes) {
    const uintptr_t low = CurrentStackLow();
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (low == 0 || here <= low) return false;
    const uintptr_t room = here - low;
    // The first test keeps the unsigned subtraction from wrapping. With 100 KiB of room, at most
    // 36 KiB goes to scratch.
    return room > kJobStackReserve && bytes <= room - kJobStackReserve;
}

JobScratchHeapBlock::JobScratchHeapBlock(size_t bytes)
    : m_block(::operator new(bytes, std::align_val_t{16})) {}

// The aligned delete must name the same alignment as the constructor's new.
JobScratchHeapBlock::~JobScratchHeapBlock() { ::operator delete(m_block, std::align_val_t{16}); }

}  // namespace qel

void JobHarness_JobMemCopy::Entry(JobRecord* record) { qel::JobHarnessEntry<JobHarness_JobMemCopy>(record); }

void JobHarness_JobMemCopy::BuildRecord(JobRecord& record, void* destination, const void* source,
                                        uint32_t length) {
    // Widened to 64 bits so that lengths near UINT32_MAX do not wrap to 0; the buffer size is then
    // capped. A length of 20 gives a size of 32, but Execute still copies 20 bytes.
    const uint64_t rounded = (static_cast<uint64_t>(length) + 15u) & ~uint64_t{15};
    record.Clear();
    record.SetFlag0();
    record.AddBuffer(const_cast<void*>(source), static_cast<uint32_t>(std::min<uint64_t>(rounded, UINT32_MAX)));
    record.AddInt64(static_cast<int64_t>(reinterpret_cast<uintptr_t>(destination)));
    record.AddInt64(static_cast<int64_t>(length));
    record.SetFunction(JobFunction(&Entry, 0));
}

void JobHarness_JobMemCopy::Execute() {
    if (m_record.m_intCount < 2 || m_record.m_bufferCount < 1) return;
    auto* destination = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(m_record.m_ints[0]));
    const auto* source = static_cast<const uint8_t*>(m_record.m_buffers[0].m_pointer);
    const int64_t length = m_record.m_ints[1];
    if (destination == nullptr || source == nullptr || length <= 0) return;
    // Never read past the source buffer the record describes.
    uint64_t left = std::min<uint64_t>(static_cast<uint64_t>(length), m_record.m_buffers[0].m_size);
    // A length of 40000 is copied as 16384, 16384 and 7232 bytes.
    while (left != 0) {
        const uint64_t piece = std::min<uint64_t>(left, kPieceBytes);
        std::memcpy(destination, source, piece);
        destination += piece;
        source += piece;
        left -= piece;
    }
}

// The record's own fault path (its builders are inline).
void JobRecordListFull(const char* list) { FatalError("Job record: too many %s\n", list); }
