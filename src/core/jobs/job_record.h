// The job record: a self-contained parameter block that is copied by value into
// the job rings and onto the running thread's stack. It owns nothing; the memory
// its pointers name must stay valid until the job has run.
#pragma once
#include <cstdint>
#include <type_traits>

struct JobRecord;

// The function a runner calls with a pointer to its own copy of the record.
using JobFn = void (*)(JobRecord* record);

// The job function and a context word that no runner reads.
struct JobFunction {
    JobFunction() = default;
    JobFunction(JobFn function, uintptr_t context) : m_function(function), m_context(context) {}

    JobFn m_function = nullptr;
    uintptr_t m_context = 0;
};

// Overflowing one of the fixed argument lists is a fault of the code that builds
// the record: it ends the process rather than write past the record.
[[noreturn]] void JobRecordListFull(const char* list);

struct JobRecord {
    static constexpr int32_t kMaxInts = 26;
    static constexpr int32_t kMaxBuffers = 26;
    static constexpr int32_t kMaxConstBuffers = 4;

    // Data the job reads or writes in place.
    struct Buffer {
        void* m_pointer;
        uint32_t m_size;
    };
    // Data the job only reads (headers, index arrays).
    struct ConstBuffer {
        const void* m_pointer;
        uint32_t m_size;
    };

    int64_t m_ints[kMaxInts];
    int32_t m_intCount;
    Buffer m_buffers[kMaxBuffers];
    int32_t m_bufferCount;
    ConstBuffer m_constBuffers[kMaxConstBuffers];
    int32_t m_constBufferCount;
    Buffer m_output;
    JobFunction m_function;
    uint32_t m_sizeWord;     // set by some builders, read by no runner
    uint32_t m_scratchSize;  // bytes of stack scratch the entry function hands the job; 0 = none
    uint32_t m_flags;        // builders set bit 0; read by no runner

    // Every builder sequence starts here: all counts 0, no function, no scratch.
    void Clear();
    void SetFlag0() { m_flags |= 1u; }
    // A 64-bit integer given as two 32-bit halves, low first.
    void AddInt64(uint32_t low, uint32_t high) {
        AddInt64(static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low));
    }
    void AddInt64(int64_t value) {
        if (m_intCount >= kMaxInts) JobRecordListFull("integer arguments");
        m_ints[m_intCount++] = value;
    }
    void AddBuffer(void* pointer, uint32_t size) {
        if (m_bufferCount >= kMaxBuffers) JobRecordListFull("buffers");
        m_buffers[m_bufferCount++] = Buffer{pointer, size};
    }
    void AddConstBuffer(const void* pointer, uint32_t size) {
        if (m_constBufferCount >= kMaxConstBuffers) JobRecordListFull("constant buffers");
        m_constBuffers[m_constBufferCount++] = ConstBuffer{pointer, size};
    }
    void SetOutputBuffer(void* pointer, uint32_t size) { m_output = Buffer{pointer, size}; }
    void SetFunction(const JobFunction& function) { m_function = function; }
    void SetScratchSize(uint32_t bytes) { m_scratchSize = bytes; }
    void SetSizeWord(uint32_t bytes) { m_sizeWord = bytes; }
};

// Each copy on the threaded path is a plain byte copy.
static_assert(std::is_trivially_copyable_v<JobRecord>);
static_assert(std::is_standard_layout_v<JobRecord>);
