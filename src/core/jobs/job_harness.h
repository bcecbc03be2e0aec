// The harness pattern shared by job classes: the record's job function is the
// class's entry function, which rebuilds a harness on the running thread's stack
// from the record, hands it its scratch memory and calls Execute.
#pragma once
#include "core/jobs/job_record.h"

#include <alloca.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qel {

// Bytes of stack left for a job's own frames beside its scratch memory.
constexpr size_t kJobStackReserve = 64 * 1024;

// True when `bytes` of scratch can be taken from the calling thread's stack and
// still leave kJobStackReserve below it.
bool JobScratchFitsStack(size_t bytes);

// Scratch too large for the stack: a heap block that lives as long as the job.
class JobScratchHeapBlock {
public:
    explicit JobScratchHeapBlock(size_t bytes);
    ~JobScratchHeapBlock();
    JobScratchHeapBlock(const JobScratchHeapBlock&) = delete;
    JobScratchHeapBlock& operator=(const JobScratchHeapBlock&) = delete;
    void* Get() const { return m_block; }

private:
    void* m_block;
};

// Calls body(scratch) with `bytes` of scratch memory (null when bytes is 0). The
// memory comes from the running thread's stack and vanishes when body returns;
// only a request the stack cannot hold falls back to the heap. Plain job
// functions that want scratch call this as the entry functions do.
template <class Body>
void WithJobScratch(uint32_t bytes, Body&& body) {
    if (bytes == 0) {
        body(static_cast<void*>(nullptr));
    } else if (JobScratchFitsStack(bytes)) {
        void* scratch = alloca(bytes);
        body(scratch);
    } else {
        JobScratchHeapBlock block(bytes);
        body(block.Get());
    }
}

// Base of the job classes. Subclasses add no fields: they read their arguments
// from the record copy. The harness and its scratch live only while the entry
// function runs.
class JobHarness {
public:
    virtual void Execute() = 0;

    JobRecord m_record;
    void* m_scratch = nullptr;

protected:
    JobHarness() = default;
    ~JobHarness() = default;
};

// The entry function of harness class H; store it in the record with
// JobFunction(&JobHarnessEntry<H>, 0) or through the class's own Entry.
template <class H>
void JobHarnessEntry(JobRecord* record) {
    static_assert(std::is_base_of_v<JobHarness, H>);
    H harness;
    std::memcpy(static_cast<void*>(&harness.m_record), record, sizeof(JobRecord));
    WithJobScratch(record->m_scratchSize, [&harness](void* scratch) {
        harness.m_scratch = scratch;
        harness.Execute();
    });
}

}  // namespace qel

// Copies a block: destination (integer argument 0), length (integer argument 1),
// source (buffer 0), in pieces of at most kPieceBytes.
class JobHarness_JobMemCopy final : public qel::JobHarness {
public:
    static constexpr uint32_t kPieceBytes = 0x4000;

    static void Entry(JobRecord* record);
    // Clears `record` and fills it for one copy. The source buffer's size is the
    // length rounded up to 16, as the container's block reads are.
    static void BuildRecord(JobRecord& record, void* destination, const void* source, uint32_t length);

    void Execute() override;
};
