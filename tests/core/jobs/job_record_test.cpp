/*
 * Follows a job record through its uses: filled by the builder calls and cleared again, run
 * through a harness, and packed into a ring entry and back. FillEveryKind puts something in every
 * list for the builder and clearing tests. RecordingHarness reports through a Seen whose address
 * travels as the record's second integer, so that Seen has to outlive the job. Some tests call the
 * record's function directly on their own thread; the others send it through a chain with workers
 * and read the results only after Wait.
 */
#include "core/fatal/fatal_error.h"
#include "core/jobs/job_harness.h"
#include "core/jobs/job_record.h"
#include "core/jobs/job_ring.h"
#include "job_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <latch>
#include <string>
#include <vector>

using jobs_test::WorkerScope;

namespace {

// Supplies a function address to store and compare; the records that hold it are never run.
void NoJob(JobRecord*) {}

// A cleared record given something of every kind through the builder calls.
void FillEveryKind(JobRecord& record, int& a, int& b, int& c) {
    record.SetFlag0();
    // The two-argument form takes the low word first: this pair becomes 0x7FFFFFFFFFFFFFFF and the
    // next 0x8000000000000001, so swapped halves would show in either.
    record.AddInt64(0xFFFFFFFFu, 0x7FFFFFFFu);
    record.AddInt64(0x00000001u, 0x80000000u);
    record.AddInt64(int64_t{-5});
    record.AddBuffer(&a, 4);
    // From here on the sizes exceed the int behind each pointer. That does no harm because these
    // records are only inspected, so nothing is read or written through them.
    record.AddBuffer(&b, 8);
    record.AddConstBuffer(&c, 12);
    record.SetOutputBuffer(&b, 16);
    record.SetFunction(JobFunction(&NoJob, 0));
    record.SetScratchSize(100);
    record.SetSizeWord(46080);
}

}  // namespace

TEST(JobsRecord, ClearLeavesNothingBehind) {
    JobRecord record;
    // Starts from non-zero bytes everywhere, so a field that Clear skips keeps 0xAB and fails its
    // check below.
    std::memset(static_cast<void*>(&record), 0xAB, sizeof(record));
    record.Clear();
    EXPECT_EQ(record.m_intCount, 0);
    EXPECT_EQ(record.m_bufferCount, 0);
    EXPECT_EQ(record.m_constBufferCount, 0);
    EXPECT_EQ(record.m_scratchSize, 0u);
    EXPECT_EQ(record.m_flags, 0u);
    EXPECT_EQ(record.m_function.m_function, nullptr);
    EXPECT_EQ(record.m_output.m_pointer, nullptr);
}

TEST(JobsRecord, BuildersFillListsFromTheFrontInOrder) {
    int a = 0, b = 0, c = 0;
    JobRecord record;
    record.Clear();
    FillEveryKind(record, a, b, c);

    EXPECT_EQ(record.m_flags, 1u);
    ASSERT_EQ(record.m_intCount, 3);
    EXPECT_EQ(record.m_ints[0], INT64_C(0x7FFFFFFFFFFFFFFF));
    // Compared as unsigned because the expected value has the top bit set and does not fit a
    // signed 64-bit literal.
    EXPECT_EQ(static_cast<uint64_t>(record.m_ints[1]), UINT64_C(0x8000000000000001));
    EXPECT_EQ(record.m_ints[2], -5);
    ASSERT_EQ(record.m_bufferCount, 2);
    EXPECT_EQ(record.m_buffers[0].m_pointer, &a);
    EXPECT_EQ(record.m_buffers[1].m_size, 8u);
    ASSERT_EQ(record.m_constBufferCount, 1);
    EXPECT_EQ(record.m_constBuffers[0].m_pointer, &c);
    EXPECT_EQ(record.m_output.m_size, 16u);
    EXPECT_EQ(record.m_function.m_function, &NoJob);
    EXPECT_EQ(record.m_scratchSize, 100u);
    EXPECT_EQ(record.m_sizeWord, 46080u);
}

// A record rebuilt in place: ClearUsed after the Add calls gives the bytes
// Clear gives, and a count out of range clears its whole list.
TEST(JobsRecord, ClearUsedOfABuiltRecordEqualsClear) {
    int a = 0, b = 0, c = 0;
    JobRecord cleared;
    cleared.Clear();

    JobRecord record;
    record.Clear();
    FillEveryKind(record, a, b, c);
    record.ClearUsed();
    // Comparing raw bytes covers the list slots past each count as well, so a stale pointer left
    // in one would show even with the count back at zero.
    EXPECT_EQ(std::memcmp(&record, &cleared, sizeof(JobRecord)), 0);

    // Filled past a count that was then damaged: the whole list goes.
    record.AddBuffer(&a, 4);
    record.AddBuffer(&b, 4);
    // Two slots are filled, but a count of -3 no longer says so; the bytes match only if the whole
    // list is cleared.
    record.m_bufferCount = -3;
    record.ClearUsed();
    EXPECT_EQ(std::memcmp(&record, &cleared, sizeof(JobRecord)), 0);
    for (int32_t count : {JobRecord::kMaxInts + 1, -1}) {
        // The mark sits in the last slot, so treating -1 as an empty list, or clearing only the
        // front, leaves the 9 behind.
        record.m_ints[JobRecord::kMaxInts - 1] = 9;
        record.m_intCount = count;
        record.ClearUsed();
        EXPECT_EQ(std::memcmp(&record, &cleared, sizeof(JobRecord)), 0) << count;
    }
}

TEST(JobsRecordDeathTest, OverfullListEndsTheProcess) {
    // In this style the child process starts the test binary again instead of continuing from a
    // bare fork, so threads alive in the parent do not matter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* list;
        void (*fill)(JobRecord&);
    };
    // Each loop runs with <=, one call more than the list holds, and the text is what the message
    // on stderr must contain to name the right list.
    const Case cases[] = {
        {"integer arguments", [](JobRecord& r) { for (int i = 0; i <= JobRecord::kMaxInts; ++i) r.AddInt64(int64_t{i}); }},
        {"buffers", [](JobRecord& r) { for (int i = 0; i <= JobRecord::kMaxBuffers; ++i) r.AddBuffer(nullptr, 0); }},
        {"constant buffers",
         [](JobRecord& r) { for (int i = 0; i <= JobRecord::kMaxConstBuffers; ++i) r.AddConstBuffer(nullptr, 0); }},
    };
    for (const Case& c : cases) {
        JobRecord record;
        record.Clear();
        EXPECT_EXIT(c.fill(record), testing::ExitedWithCode(kFatalExitCodeMainThread), c.list);
    }
}

// What a harness saw while it ran.
struct Seen {
    void* scratch = nullptr;
    int64_t firstInt = 0;
    // Starts false so that a harness that never ran fails the check; a run without scratch sets it
    // to true.
    bool scratchIntact = false;
};

// Fills its scratch with a mark of its own, optionally meets a second harness, then looks whether
// the mark survived. Two harnesses given the same memory would overwrite each other's mark.
class RecordingHarness final : public qel::JobHarness {
public:
    // Null means no meeting. The latch belongs to the test that sets this, which must put null
    // back before the latch goes out of scope.
    static std::latch* s_together;
    void Execute() override {
        auto* seen = reinterpret_cast<Seen*>(m_record.m_ints[1]);
        seen->scratch = m_scratch;
        seen->firstInt = m_record.m_ints[0];
        // Change the own copy: a second harness from the same record must not see it.
        m_record.m_ints[0] += 1000;
        // The mark is the low seven bits of the Seen's address, which tells neighbours apart: an
        // address ending in 0x40 marks with 0x40, one 24 bytes further on with 0x58.
        if (m_scratch != nullptr) std::memset(m_scratch, static_cast<int>(reinterpret_cast<uintptr_t>(seen) & 0x7F), m_record.m_scratchSize);
        // Has to stand between filling and checking: both harnesses then hold filled scratch at
        // the same moment. It needs two threads, since a single worker would block here for ever.
        if (s_together != nullptr) s_together->arrive_and_wait();
        bool intact = true;
        const auto* bytes = static_cast<const unsigned char*>(m_scratch);
        for (uint32_t i = 0; m_scratch != nullptr && i < m_record.m_scratchSize; ++i) {
            intact = intact && bytes[i] == (reinterpret_cast<uintptr_t>(seen) & 0x7F);
        }
        seen->scratchIntact = intact;
    }
};
std::latch* RecordingHarness::s_together = nullptr;

// Lays out the integers as Execute reads them: the value first, the address of the Seen second. A
// scratch size of 0 asks for none.
JobRecord RecordingRecord(int64_t value, Seen* seen, uint32_t scratch) {
    JobRecord record;
    record.Clear();
    record.SetFlag0();
    record.AddInt64(value);
    record.AddInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(seen)));
    record.SetScratchSize(scratch);
    record.SetFunction(JobFunction(&qel::JobHarnessEntry<RecordingHarness>, 0));
    return record;
}

TEST(JobHarness, NoScratchGivesNullPointer) {
    Seen seen;
    JobRecord record = RecordingRecord(7, &seen, 0);
    record.m_function.m_function(&record);
    EXPECT_EQ(seen.scratch, nullptr);
    EXPECT_EQ(seen.firstInt, 7);
    // Execute adds 1000 to its integer, so a harness working on the caller's record would leave
    // 1007 here.
    EXPECT_EQ(record.m_ints[0], 7) << "the harness works on its own copy";
}

TEST(JobHarness, ScratchIsAlignedAndWritable) {
    // Sizes that fit any stack, and one no worker stack can hold, which must still
    // run rather than overflow the stack.
    WorkerScope workers(1);
    // Each size gets a fresh Seen and chain, so a result from the round before cannot pass for
    // this one. Even a single byte must come aligned to 16.
    for (uint32_t size : {1u, 100u, 4096u, 32u * 1024u, 8u * 1024u * 1024u}) {
        Seen seen;
        qel::JobChain chain;
        chain.AddJob(RecordingRecord(1, &seen, size));
        chain.Wait();
        EXPECT_NE(seen.scratch, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(seen.scratch) % 16, 0u) << size;
        EXPECT_TRUE(seen.scratchIntact) << size;
    }
}

TEST(JobHarness, SameRecordAddedTwiceRunsTwoIndependentHarnesses) {
    WorkerScope workers(2);
    std::latch together(2);
    // Two workers and a count of two: neither harness gets past the latch until the other has
    // filled its scratch.
    RecordingHarness::s_together = &together;
    Seen first, second;
    JobRecord record = RecordingRecord(5, &first, 512);
    qel::JobChain chain;
    chain.AddJob(record);
    // Redirecting the record after the first AddJob must not touch the job already added. If the
    // chain kept a reference, the first job could report to second and leave first empty.
    record.m_ints[1] = static_cast<int64_t>(reinterpret_cast<intptr_t>(&second));
    chain.AddJob(record);
    chain.Wait();
    // Only after Wait, as a running harness may still read the pointer, and before the latch is
    // destroyed at the end of the test.
    RecordingHarness::s_together = nullptr;
    EXPECT_EQ(first.firstInt, 5);
    EXPECT_EQ(second.firstInt, 5);
    // Meaningful only because the latch kept both alive together; one after the other, they could
    // rightly get the same address.
    EXPECT_NE(first.scratch, second.scratch);
    EXPECT_TRUE(first.scratchIntact);
    EXPECT_TRUE(second.scratchIntact);
}

TEST(JobHarnessMemCopy, CopiesExactlyTheLengthInPieces) {
    WorkerScope workers(2);
    // Values just below, on and just above 16 and 0x4000, where rounding or splitting would go
    // wrong by one. Length 0 must leave the destination untouched.
    const uint32_t lengths[] = {0, 1, 15, 16, 17, 0x3FFF, 0x4000, 0x4001, 3 * 0x4000 + 5, 100000};
    for (uint32_t length : lengths) {
        // The source is padded to 16 as the container's reads are; the copy must
        // still stop at the length.
        std::vector<unsigned char> source((length + 15) & ~15u, 0);
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 7 + 1);
        // Three guard bytes in front and 61 behind catch writes outside the range, and starting at
        // offset 3 makes the destination unaligned.
        std::vector<unsigned char> destination(length + 64, 0xEE);
        JobRecord record;
        JobHarness_JobMemCopy::BuildRecord(record, destination.data() + 3, source.data(), length);
        // The buffer size is the length rounded up to 16, so 17 gives 32 and 16 stays 16, while
        // the second integer keeps the exact length.
        EXPECT_EQ(record.m_buffers[0].m_size, (length + 15) & ~15u);
        EXPECT_EQ(record.m_ints[1], length);
        EXPECT_EQ(record.m_flags & 1u, 1u);
        qel::JobChain chain;
        chain.AddJob(record);
        chain.Wait();
        EXPECT_TRUE(std::all_of(destination.begin(), destination.begin() + 3, [](unsigned char b) { return b == 0xEE; }));
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + length, destination.begin() + 3)) << length;
        EXPECT_TRUE(std::all_of(destination.begin() + 3 + length, destination.end(), [](unsigned char b) { return b == 0xEE; }))
            << length;
    }
}

TEST(JobHarnessMemCopy, InconsistentRecordNeverReadsPastItsSource) {
    unsigned char source[32];
    std::memset(source, 0x11, sizeof(source));
    unsigned char destination[64];
    std::memset(destination, 0, sizeof(destination));
    JobRecord record;
    JobHarness_JobMemCopy::BuildRecord(record, destination, source, 16);
    record.m_ints[1] = 64;  // longer than the 16-byte source buffer it names
    record.m_function.m_function(&record);
    // The source array has 32 bytes of 0x11, so a copy running past 16 would put 0x11 in byte 16.
    // The zero there shows that the buffer's size set the limit, not the length of 64.
    EXPECT_EQ(destination[15], 0x11);
    EXPECT_EQ(destination[16], 0);

    record.m_ints[1] = -1;
    // Zeroed again because the first run wrote here; a negative length must then copy nothing.
    std::memset(destination, 0, sizeof(destination));
    record.m_function.m_function(&record);
    EXPECT_EQ(destination[0], 0);
}

// The ring holds records packed (each list as long as its count): what comes
// back out is the record that went in, whatever lists it fills.
TEST(JobRingPacking, ARecordComesBackWithEveryFilledListAndField) {
    int a = 0;
    struct Shape {
        int ints, buffers, constBuffers;
        bool output;
    };
    for (const Shape shape : {Shape{0, 0, 0, false}, Shape{2, 3, 0, false}, Shape{1, 0, 1, true},
                              Shape{JobRecord::kMaxInts, JobRecord::kMaxBuffers, JobRecord::kMaxConstBuffers, true},
                              Shape{0, 0, 0, true}}) {
        JobRecord in;
        in.Clear();
        // Values run -1, -978, -1955 and so on, so both the order and the high bytes are checked.
        for (int i = 0; i < shape.ints; ++i) in.AddInt64(int64_t{-1} - i * 977);
        // Sizes run 1, 17, 33 here and 3, 11, 19 for the constant buffers, so an entry of one list
        // cannot pass for one of the other.
        for (int i = 0; i < shape.buffers; ++i) in.AddBuffer(&a + i, 16u * i + 1);
        for (int i = 0; i < shape.constBuffers; ++i) in.AddConstBuffer(&a - i, 8u * i + 3);
        if (shape.output) in.SetOutputBuffer(&a, 99);
        in.SetFunction(JobFunction(&jobs_test::RunTask, 0));
        in.SetScratchSize(4096);
        in.SetSizeWord(46080);
        in.SetFlag0();

        qel::jobs_detail::PackedRingEntry packed;
        // Whatever packing leaves unwritten stays 0xCD, so unpacking a field that was never stored
        // gives a mismatch.
        std::memset(static_cast<void*>(&packed), 0xCD, sizeof(packed));
        qel::jobs_detail::PackRingEntry(packed, qel::kJobEntryJob, &in, nullptr);
        qel::JobRingEntry out;
        std::memset(static_cast<void*>(&out), 0xEF, sizeof(out));   // as a reused entry would hold
        qel::jobs_detail::UnpackRingEntry(out, packed);

        const std::string where = std::to_string(shape.ints) + "/" + std::to_string(shape.buffers) + "/" +
                                  std::to_string(shape.constBuffers) + (shape.output ? " with output" : "");
        ASSERT_EQ(out.m_type, qel::kJobEntryJob) << where;
        const JobRecord& r = out.m_record;
        // The counts are asserted first because the comparisons below index by the shape's counts.
        // Slots past them are not compared, so unpacking may leave old bytes there.
        ASSERT_EQ(r.m_intCount, in.m_intCount) << where;
        ASSERT_EQ(r.m_bufferCount, in.m_bufferCount) << where;
        ASSERT_EQ(r.m_constBufferCount, in.m_constBufferCount) << where;
        EXPECT_EQ(0, std::memcmp(r.m_ints, in.m_ints, sizeof(int64_t) * shape.ints)) << where;
        for (int i = 0; i < shape.buffers; ++i) {
            EXPECT_EQ(r.m_buffers[i].m_pointer, in.m_buffers[i].m_pointer) << where;
            EXPECT_EQ(r.m_buffers[i].m_size, in.m_buffers[i].m_size) << where;
        }
        for (int i = 0; i < shape.constBuffers; ++i) {
            EXPECT_EQ(r.m_constBuffers[i].m_pointer, in.m_constBuffers[i].m_pointer) << where;
            EXPECT_EQ(r.m_constBuffers[i].m_size, in.m_constBuffers[i].m_size) << where;
        }
        // Checked for shapes without an output too: the cleared null must then replace the 0xEF
        // bytes already in the entry.
        EXPECT_EQ(r.m_output.m_pointer, in.m_output.m_pointer) << where;
        EXPECT_EQ(r.m_output.m_size, in.m_output.m_size) << where;
        EXPECT_EQ(r.m_function.m_function, in.m_function.m_function) << where;
        EXPECT_EQ(r.m_scratchSize, 4096u) << where;
        EXPECT_EQ(r.m_sizeWord, 46080u) << where;
        EXPECT_EQ(r.m_flags, 1u) << where;
    }
}
