// The job record: a self-contained parameter block that is copied by value into
// the job rings and onto the running thread's stack. It owns nothing; the memory
// its pointers name must stay valid until the job has run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The slots of a list a count fills: the count, or the whole list when the
// count is out of range.
inline size_t FilledListCount(int32_t count, int32_t max) {
    return static_cast<size_t>(count >= 0 && count <= max ? count : max);
}

// Copies `bytes` (a multiple of 8: the lists are of 8- and 16-byte items) 16
// bytes at a time. A list is a few dozen bytes, for which the string copy the
// compiler makes of a copy of unknown length costs more than the copying.
inline void CopyListBytes(void* to, const void* from, size_t bytes) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
#if defined(__SSE2__)
    size_t offset = 0;
    for (; offset + 16 <= bytes; offset += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + offset),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + offset)));
    if (offset < bytes) std::memcpy(out + offset, in + offset, 8);
#else
    std::memcpy(out, in, bytes);
#endif
}

// Sets `bytes` (a multiple of 8) to 0, 16 at a time, for the same reason.
inline void ZeroListBytes(void* to, size_t bytes) {
    auto* out = static_cast<unsigned char*>(to);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    size_t offset = 0;
    for (; offset + 16 <= bytes; offset += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + offset), zero);
    if (offset < bytes) std::memset(out + offset, 0, 8);
#else
    std::memset(out, 0, bytes);
#endif
}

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
    void Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
    // The same as Clear for a record whose list slots past its counts are all 0
    // (one cleared, then filled only by the calls below), touching only the
    // slots in use: a record rebuilt every frame is mostly empty slots. A count
    // out of range clears its whole list.
    void ClearUsed() {
        ZeroListBytes(m_ints, FilledListCount(m_intCount, kMaxInts) * sizeof(m_ints[0]));
        ZeroListBytes(m_buffers, FilledListCount(m_bufferCount, kMaxBuffers) * sizeof(m_buffers[0]));
        ZeroListBytes(m_constBuffers, FilledListCount(m_constBufferCount, kMaxConstBuffers) * sizeof(m_constBuffers[0]));
        m_intCount = m_bufferCount = m_constBufferCount = 0;
        std::memset(static_cast<void*>(&m_output), 0, sizeof(m_output));
        m_function = JobFunction{};
        m_sizeWord = m_scratchSize = m_flags = 0;
    }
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

// Copies what a builder filled: the counts, the filled part of each list and the
// fixed fields. A record is mostly empty list slots (a job uses a few of its 26
// integers and buffers), and each hand-over between threads moves the bytes it
// copies from one processor's cache to another's. List slots past a count keep
// whatever `to` held: no job reads past the counts its builder set. A count out of
// range copies the whole list.
inline void CopyFilledJobRecord(JobRecord& to, const JobRecord& from) {
    std::memcpy(to.m_ints, from.m_ints, FilledListCount(from.m_intCount, JobRecord::kMaxInts) * sizeof(from.m_ints[0]));
    to.m_intCount = from.m_intCount;
    std::memcpy(static_cast<void*>(to.m_buffers), from.m_buffers,
                FilledListCount(from.m_bufferCount, JobRecord::kMaxBuffers) * sizeof(from.m_buffers[0]));
    to.m_bufferCount = from.m_bufferCount;
    std::memcpy(static_cast<void*>(to.m_constBuffers), from.m_constBuffers,
                FilledListCount(from.m_constBufferCount, JobRecord::kMaxConstBuffers) * sizeof(from.m_constBuffers[0]));
    to.m_constBufferCount = from.m_constBufferCount;
    to.m_output = from.m_output;
    to.m_function = from.m_function;
    to.m_sizeWord = from.m_sizeWord;
    to.m_scratchSize = from.m_scratchSize;
    to.m_flags = from.m_flags;
}
static_assert(std::is_standard_layout_v<JobRecord>);
