// The decompressing file system: containers read as plain files, on worker jobs
// or without workers, with skips, partial takes and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/res/container_format.h"
#include "datagen/container_writer.h"
#include "res_test_support.h"

namespace {

using datagen::Bytes;
using datagen::ContainerPacking;
using restest::FsStack;
using restest::WorkerScope;

// Compressible but not trivially so.
Bytes Payload(size_t size, uint32_t seed = 1) {
    // A ramp of period 251 with its low three bits disturbed by a generator started from `seed`.
    // The same size and seed give the same bytes, and different seeds give different noise, so
    // output from the wrong block or file shows up in a comparison.
    Bytes b(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>((i % 251) ^ ((x >> 16) & 0x07));
    }
    return b;
}

// `ended` separates a read that finished, by completion or by cancel, from one where the pump gave
// up waiting. Tests that expect damage check it first.
struct ReadResult {
    fstest::RecordingReceiver receiver;
    bool ended = false;
};

// Reads `name` through the wrapper from `offset` with an optional take policy.
void Read(FsStack& stack, const char* name, ReadResult& out, uint32_t offset = 0,
          fstest::RecordingReceiver::Policy policy = nullptr) {
    out.receiver.m_keepOfferBytes = false;
    out.receiver.m_policy = std::move(policy);
    qel::FileRequest* request = stack.Fs().RequestRead(&out.receiver, name, offset);
    // A failed ASSERT leaves only this function, not the calling test. The caller then sees
    // `ended` still false.
    ASSERT_NE(request, nullptr);
    request->Submit(qel::kFilePriorityNormal);
    out.ended = fstest::PumpUntil(stack.Fs(), [&out] {
        return out.receiver.m_completed + out.receiver.m_cancelled > 0;
    });
    // Release comes before the drain, so that when the caller looks at counters such as
    // GetActiveCount the remaining work has been handled.
    request->Release();
    stack.Drain();
}

// Damaged input ends the read instead of the process in these tests.
struct CorruptLog {
    // The handler is a plain function without a context argument, so the count has to be static.
    // It carries over between tests unless the fixture's SetUp clears it.
    static inline int count = 0;
    static void Handler(const char*, const char*) { ++count; }
};

class NonFatalCorruption : public ::testing::Test {
protected:
    void SetUp() override {
        CorruptLog::count = 0;
        qel::ResolveDecompressor::SetCorruptHandler(&CorruptLog::Handler);
    }
    void TearDown() override { qel::ResolveDecompressor::SetCorruptHandler(nullptr); }
};

struct RoundTripCase {
    const char* label;
    size_t size;
    uint32_t blockSize;
    ContainerPacking packing;
    uint32_t padding;
    int32_t workers;
};

class ContainerRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ContainerRoundTrip, DeliversTheUnpackedBytesInOrder) {
    const RoundTripCase& c = GetParam();
    // Declared before the stack so that it is destroyed after it: the file system shuts down while
    // its workers still exist. The other tests with workers keep this order too.
    WorkerScope workers(c.workers);
    FsStack stack;
    const Bytes data = Payload(c.size);
    stack.Write("a.res", datagen::BuildContainer(data, c.blockSize, c.packing, c.padding));
    ReadResult r;
    Read(stack, "a.res", r);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.receiver.m_completed, 1);
    EXPECT_EQ(r.receiver.m_started, 1);
    // The announced total is the unpacked size, not the size of the container on disk.
    EXPECT_EQ(r.receiver.m_total, data.size());
    EXPECT_TRUE(r.receiver.TakenIsContiguousFrom(0));
    EXPECT_EQ(r.receiver.m_taken, data);
    EXPECT_EQ(stack.Decompressor().GetActiveCount(), 0);
}

// The sizes cover the block edges: 70000 bytes in blocks of 4096 make 17 full blocks and a short
// one, while 3 MB in blocks of 0x40000 make exactly 12. The labels become part of the test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerRoundTrip,
    ::testing::Values(RoundTripCase{"EmptyNoWorkers", 0, 64, ContainerPacking::Zlib, 0, 0},
                      RoundTripCase{"OneZlibBlock", 100, 0x10000, ContainerPacking::Zlib, 0, 2},
                      RoundTripCase{"StoredWithPadding", 70000, 4096, ContainerPacking::Stored, 37, 2},
                      RoundTripCase{"MixedNoWorkers", 300000, 16384, ContainerPacking::Alternate, 5, 0},
                      RoundTripCase{"ThreeMegabytesZlib", 3 << 20, 0x40000, ContainerPacking::Zlib, 0, 4},
                      RoundTripCase{"FullWindowBlocks", 2 << 20, 0x40000, ContainerPacking::Stored, 0, 2}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Container, PlainFileFromOffsetZeroPassesThroughUnchanged) {
    FsStack stack;
    const Bytes data = Payload(5000);
    stack.Write("plain.bin", data);
    ReadResult r;
    Read(stack, "plain.bin", r);
    EXPECT_EQ(r.receiver.m_completed, 1);
    EXPECT_EQ(r.receiver.m_total, data.size());
    EXPECT_EQ(r.receiver.m_taken, data);
}

TEST(Container, ReadFromAnotherOffsetDeliversRawContainerBytes) {
    FsStack stack;
    const Bytes container = datagen::BuildContainer(Payload(4000), 1024);
    stack.Write("c.res", container);
    ReadResult r;
    // Offset 16 is where the block table begins, right after the header. Only a read from offset 0
    // is unpacked, so this one gets the table and the packed blocks as they are stored.
    Read(stack, "c.res", r, 16);
    EXPECT_EQ(r.receiver.m_taken, Bytes(container.begin() + 16, container.end()));
}

TEST(Container, LoadWholeFileGetsTheUnpackedFile) {
    WorkerScope workers(2);
    FsStack stack;
    const Bytes data = Payload(200000);
    stack.Write("w.res", datagen::BuildContainer(data, 8192, ContainerPacking::Alternate));
    uint32_t size = 0;
    char* whole = qel::LoadWholeFile("w.res", &stack.Fs(), &size);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(size, data.size());
    EXPECT_EQ(std::memcmp(whole, data.data(), data.size()), 0);
    // The caller owns the buffer and frees it with delete[].
    delete[] whole;
}

TEST(Container, ClientTakingPartOfEachOfferStillGetsTheExactStream) {
    WorkerScope workers(2);
    FsStack stack;
    const Bytes data = Payload(150000);
    stack.Write("p.res", datagen::BuildContainer(data, 16384, ContainerPacking::Zlib));
    ReadResult r;
    // Takes 1,000 bytes at most, and nothing on every third offer.
    Read(stack, "p.res", r, 0, [](size_t call, uint32_t size, uint32_t) -> uint32_t {
        // Calls count from 0, so calls 2, 5, 8 and so on take nothing. Bytes that were not taken
        // must be offered again, or the stream would show a gap.
        return call % 3 == 2 ? 0 : std::min<uint32_t>(size, 1000);
    });
    ASSERT_EQ(r.receiver.m_completed, 1);
    EXPECT_TRUE(r.receiver.TakenIsContiguousFrom(0));
    EXPECT_EQ(r.receiver.m_taken, data);
}

TEST(Container, SkippedOutputIsSkippedOnDiskNotInflated) {
    WorkerScope workers(2);
    FsStack stack;
    // 4 MB in blocks of 256 KB give 16 blocks, and the 3 MB skip is as long as 12 of them.
    const uint32_t block = 0x40000;
    const Bytes data = Payload(4 << 20);
    stack.Write("s.res", datagen::BuildContainer(data, block, ContainerPacking::Zlib));
    constexpr uint32_t skip = 3 << 20;
    ReadResult r;
    // Takes the first offer and skips 3 MB after it.
    uint32_t firstOffer = 0;
    Read(stack, "s.res", r, 0, [&firstOffer](size_t call, uint32_t size, uint32_t) -> uint32_t {
        if (call != 0) return size;
        firstOffer = size;
        // An answer larger than the offer takes the whole offer and skips the rest, here 3 MB of
        // unpacked output past its end.
        return size + skip;
    });
    ASSERT_EQ(r.receiver.m_completed, 1);
    // The rest arrives from the first offer's end + 3 MB on and matches the file.
    const size_t firstAfter = firstOffer;
    // m_takenAt holds the stream position of each taken byte. Index firstOffer is therefore the
    // first byte after the skip, and its position must have jumped by 3 MB.
    ASSERT_GT(r.receiver.m_takenAt.size(), firstAfter);
    EXPECT_EQ(r.receiver.m_takenAt[firstAfter], firstOffer + skip);
    for (size_t i = firstAfter; i < r.receiver.m_taken.size(); ++i)
        ASSERT_EQ(r.receiver.m_taken[i], data[r.receiver.m_takenAt[i]]) << i;
    EXPECT_EQ(r.receiver.m_takenAt.back(), data.size() - 1);
    // At most the first and the last blocks' neighbours are unpacked; the
    // blocks wholly inside the skip are not.
    EXPECT_GE(stack.Decompressor().GetBlocksSkipped(), (skip / block) - 2);
    // With the bound above, at least 10 of the 16 blocks are passed over, so at most 6 can have
    // been decoded.
    EXPECT_LE(stack.Decompressor().GetBlocksDecoded(), 16u - stack.Decompressor().GetBlocksSkipped());
}

TEST(Container, ABatchHoldsAtMost254Jobs) {
    WorkerScope workers(2);
    FsStack stack;
    std::vector<datagen::ContainerBlockImage> blocks;
    Bytes all;
    // 300 blocks are more than one batch can hold, and each has its own seed, so a lost or swapped
    // block would change the result.
    for (int i = 0; i < 300; ++i) {
        const Bytes piece = Payload(16, i + 1);
        blocks.push_back(datagen::StoredBlock(piece.data(), piece.size()));
        all.insert(all.end(), piece.begin(), piece.end());
    }
    // A larger last block keeps every tiny one 2048 or more bytes from the end.
    const Bytes tail = Payload(4096, 99);
    blocks.push_back(datagen::StoredBlock(tail.data(), tail.size()));
    all.insert(all.end(), tail.begin(), tail.end());
    stack.Write("t.res", datagen::BuildContainerFromBlocks(blocks));
    ReadResult r;
    Read(stack, "t.res", r);
    EXPECT_EQ(r.receiver.m_taken, all);
    // Equality proves both sides: the limit was reached, and no batch went beyond it.
    EXPECT_EQ(stack.Decompressor().GetLargestBatch(), qel::ResolveDecompressor::kMaxBatchJobs);
}

TEST(Container, BlocksOfOtherKindsGiveNoOutput) {
    FsStack stack;
    const Bytes a = Payload(4096, 1), b = Payload(100, 2);
    // The fields are the block's kind, its unpacked size and its stored bytes. Kind 7 claims 64
    // bytes of output, yet neither the announced total nor the stream may count them: 4096 + 100 =
    // 4196 bytes are expected.
    datagen::ContainerBlockImage other{7, 64, Payload(64, 3)};
    stack.Write("k.res", datagen::BuildContainerFromBlocks(
                             {datagen::ZlibBlock(a.data(), a.size()), other, datagen::StoredBlock(b.data(), b.size())}));
    ReadResult r;
    Read(stack, "k.res", r);
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(r.receiver.m_completed, 1);
    EXPECT_EQ(r.receiver.m_total, expected.size());
    EXPECT_EQ(r.receiver.m_taken, expected);
}

TEST(Container, TwoOverlappingContainerReadsKeepTheirOwnOutput) {
    WorkerScope workers(2);
    FsStack stack;
    const Bytes a = Payload(600000, 7), b = Payload(300000, 9);
    stack.Write("a.res", datagen::BuildContainer(a, 65536));
    stack.Write("b.res", datagen::BuildContainer(b, 65536));
    fstest::RecordingReceiver ra, rb;
    ra.m_keepOfferBytes = rb.m_keepOfferBytes = false;
    qel::FileRequest* qa = stack.Fs().RequestRead(&ra, "a.res", 0);
    qel::FileRequest* qb = stack.Fs().RequestRead(&rb, "b.res", 0);
    qa->Submit(qel::kFilePriorityBackground);
    // Let the background read start, then interrupt it with an urgent one.
    ASSERT_TRUE(fstest::PumpUntil(stack.Fs(), [&ra] { return !ra.m_taken.empty(); }));
    qb->Submit(qel::kFilePriorityUrgent);
    // Both reads must complete. The interrupted one has to carry on from where it stood, with its
    // own window contents, which the comparisons below confirm.
    ASSERT_TRUE(fstest::PumpUntil(stack.Fs(), [&] { return ra.m_completed + rb.m_completed == 2; }));
    qa->Release();
    qb->Release();
    EXPECT_EQ(ra.m_taken, a);
    EXPECT_EQ(rb.m_taken, b);
}

TEST(Container, CancelWhileInflateJobsRunWaitsForThemAndEndsOnce) {
    WorkerScope workers(3);
    // Many large blocks: each offer has a batch of inflate jobs behind it.
    for (int round = 0; round < 4; ++round) {
        // 6 MB in blocks of 256 KB are 24 blocks, so much of the file is still to come when the
        // cancel arrives.
        FsStack stack;
        const Bytes data = Payload(6 << 20, round + 1);
        stack.Write("c.res", datagen::BuildContainer(data, 0x40000, ContainerPacking::Zlib));
        fstest::RecordingReceiver r;
        r.m_keepOfferBytes = false;
        qel::FileRequest* request = stack.Fs().RequestRead(&r, "c.res", 0);
        ASSERT_NE(request, nullptr);
        request->Submit(qel::kFilePriorityNormal);
        // Cancels once some output has come, while the next blocks are being inflated.
        ASSERT_TRUE(fstest::PumpUntil(stack.Fs(), [&r, round] { return r.m_calls > static_cast<size_t>(round); }));
        request->Cancel();
        // Taken right after Cancel, without pumping in between, so any later offer would raise the
        // count.
        const size_t callsAtCancel = r.m_calls;
        ASSERT_TRUE(fstest::PumpUntil(stack.Fs(), [&r] { return r.m_completed + r.m_cancelled > 0; }));
        // Draining again after the end gives a second end notice the chance to arrive, which the
        // exact count of one below would catch.
        stack.Drain();
        request->Release();
        stack.Drain();
        EXPECT_EQ(r.m_cancelled, 1) << round;
        EXPECT_EQ(r.m_completed, 0) << round;
        EXPECT_EQ(r.m_calls, callsAtCancel) << "nothing is offered after the cancel";
        EXPECT_LT(r.m_taken.size(), data.size());
        EXPECT_TRUE(std::equal(r.m_taken.begin(), r.m_taken.end(), data.begin()));
    }
}

TEST(ContainerDeathTest, BlockCountNotBelowAnEighthOfTheSizeIsFatal) {
    // The threadsafe style starts the test binary anew for the child instead of only forking,
    // which matters with threads about. The child runs this test from its top, so the code before
    // EXPECT_EXIT must give the same result each time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Bytes c = datagen::BuildContainer(Payload(64), 64, ContainerPacking::Stored);
    // The limit itself is the smallest count that must be refused. The count is the little-endian
    // word at offset 8 of the header.
    const uint32_t count = static_cast<uint32_t>(c.size() / 8);
    qel::StoreLE32(c.data() + 8, count);
    EXPECT_EXIT(
        {
            FsStack stack;
            stack.Write("bad.res", c);
            ReadResult r;
            Read(stack, "bad.res", r);
        },
        restest::ExitedWithFailure, "VOKT file corrupt");
}

TEST(ContainerDeathTest, ABrokenZlibStreamIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 5000 bytes in blocks of 4096 make two blocks, so the damage lies in the second one, which
    // unpacks to 904 bytes.
    const Bytes data = Payload(5000);
    Bytes c = datagen::BuildContainer(data, 4096, ContainerPacking::Zlib);
    c[c.size() - 7] ^= 0x5A;  // inside the last stream
    EXPECT_EXIT(
        {
            WorkerScope workers(2);
            FsStack stack;
            stack.Write("bad.res", c);
            ReadResult r;
            Read(stack, "bad.res", r);
        },
        restest::ExitedWithFailure, "VOKT file corrupt");
}

// Each damaged container ends the read with ReceiveCancelled; what reached the
// client before is a true prefix of the data and nothing else.
struct DamageCase {
    // A plain function pointer is enough because the lambdas in the case list capture nothing.
    // They edit the container in place.
    const char* label;
    void (*damage)(Bytes& container);
};

// The fixture base already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class ContainerDamage : public NonFatalCorruption, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ContainerDamage, EndsTheReadWithoutPassingGarbageOn) {
    WorkerScope workers(2);
    FsStack stack;
    // 12388 bytes make four blocks, numbered 0 to 3. The damage functions count on that number
    // when they compute offsets, so the size must not change without them.
    const Bytes data = Payload(3 * 4096 + 100);
    Bytes c = datagen::BuildContainer(data, 4096, ContainerPacking::Zlib);
    GetParam().damage(c);
    stack.Write("d.res", c);
    ReadResult r;
    Read(stack, "d.res", r);
    ASSERT_TRUE(r.ended);
    // Exactly one report: damage that several blocks or jobs could notice must not be reported
    // twice.
    EXPECT_EQ(CorruptLog::count, 1);
    EXPECT_EQ(r.receiver.m_cancelled, 1);
    EXPECT_EQ(r.receiver.m_completed, 0);
    // This has to be an ASSERT, because std::equal below would read past the end of `data` if more
    // bytes had been taken than it holds.
    ASSERT_LE(r.receiver.m_taken.size(), data.size());
    EXPECT_TRUE(std::equal(r.receiver.m_taken.begin(), r.receiver.m_taken.end(), data.begin()));
    EXPECT_EQ(stack.Decompressor().GetActiveCount(), 0);
}

// The table starts at offset 16 with two words per block. Word 0 holds the unpacked size shifted
// left by 8, with the kind in the low byte, so adding 16 << 8 makes block 1 claim 4112 bytes
// instead of 4096 and leaves its kind alone. Word 1 of block 3 lies at 16 + 24 + 4 = 44.
uint32_t TableWord(const Bytes& c, uint32_t block, uint32_t word) { return qel::LoadLE32(&c[16 + 8 * block + 4 * word]); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerDamage,
    ::testing::Values(
        DamageCase{"BlockCountTooLarge", [](Bytes& c) { qel::StoreLE32(&c[8], static_cast<uint32_t>(c.size() / 8)); }},
        DamageCase{"TableRunsPastTheEnd",
                   [](Bytes& c) { qel::StoreLE32(&c[12], static_cast<uint32_t>(c.size())); }},
        DamageCase{"BrokenZlibStream",
                   [](Bytes& c) {
                       // Four table entries end at 16 + 32 = 48, which is already a multiple of
                       // 16. The first stream starts there, and the changed byte is at 68.
                       const uint32_t at = static_cast<uint32_t>(qel::RoundUp16(16 + 8 * 4));
                       c[at + 20] ^= 0xFF;
                   }},
        DamageCase{"StreamShorterThanItsSize",
                   [](Bytes& c) { qel::StoreLE32(&c[16 + 8], (TableWord(c, 1, 0) + (16 << 8))); }},
        DamageCase{"BlockLargerThanTheWindow",
                   [](Bytes& c) { qel::StoreLE32(&c[16 + 8], ((qel::kContainerWindowSize + 16) << 8) | 2); }},
        DamageCase{"BlockRunsPastTheEnd",
                   [](Bytes& c) { qel::StoreLE32(&c[16 + 8 * 3 + 4], TableWord(c, 3, 1) + 4096); }},
        DamageCase{"StoredBlockChangesSize",
                   [](Bytes& c) { qel::StoreLE32(&c[16 + 8 * 2], (TableWord(c, 2, 0) & ~0xFFu)); }}),
    [](const auto& info) { return std::string(info.param.label); });

// A zlib block with no bytes at the very end of the file, behind a block whose
// output leaves the window too little room for it in the same pass: all of the
// input is parsed before that block is, so the read must not complete with the
// first block's output alone. The client takes everything, or skips into the
// empty block's output.
struct EmptyTailCase {
    // The skip is added to the client's answer to the first offer only, so 0 means that it simply
    // takes everything.
    const char* label;
    uint32_t skipPastFirstOffer;
};

class ContainerEmptyZlibTail : public NonFatalCorruption, public ::testing::WithParamInterface<EmptyTailCase> {};

TEST_P(ContainerEmptyZlibTail, IsCorruptNotACompletedRead) {
    FsStack stack;
    const Bytes first = Payload(16);
    // The second block is of the zlib kind, stores no bytes and claims a full window of output.
    // Together with the 16 bytes before it, that is more than the window can hold at once.
    const Bytes c = datagen::BuildContainerFromBlocks(
        {datagen::StoredBlock(first.data(), first.size()), datagen::ContainerBlockImage{2, qel::kContainerWindowSize, {}}});
    ASSERT_EQ(c.size(), 48u) << "the empty block lies at the end of the file";
    std::string unpacked;
    // The in-memory unpacker must refuse the same bytes, so that both readers agree on what is
    // valid.
    EXPECT_FALSE(qel::UnpackContainer(c.data(), c.size(), &unpacked));
    stack.Write("e.res", c);
    ReadResult r;
    const uint32_t skip = GetParam().skipPastFirstOffer;
    Read(stack, "e.res", r, 0, [skip](size_t call, uint32_t size, uint32_t) -> uint32_t {
        // For a first offer of 16 bytes, a skip of 8 gives the answer 24, which reaches 8 bytes
        // into output that the empty block claims but cannot supply.
        return call == 0 ? size + skip : size;
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(CorruptLog::count, 1);
    EXPECT_EQ(r.receiver.m_cancelled, 1);
    EXPECT_EQ(r.receiver.m_completed, 0);
    // Skipped bytes do not count as taken, so both cases expect just the first block.
    EXPECT_EQ(r.receiver.m_taken, first);
    EXPECT_EQ(stack.Decompressor().GetActiveCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContainerEmptyZlibTail,
                         ::testing::Values(EmptyTailCase{"TakesAll", 0}, EmptyTailCase{"SkipsIntoIt", 8}),
                         [](const auto& info) { return std::string(info.param.label); });

// Empty blocks at the end of a valid file that a full batch of jobs turned away:
// they still count, and the read completes with every byte once they are handled.
TEST(Container, EmptyBlocksLeftAtTheEndByAFullBatchStillComplete) {
    WorkerScope workers(2);
    FsStack stack;
    std::vector<datagen::ContainerBlockImage> blocks;
    Bytes all;
    // Exactly as many real blocks as one batch can hold, so the two empty ones after them find no
    // room in it.
    for (uint32_t i = 0; i < qel::ResolveDecompressor::kMaxBatchJobs; ++i) {
        const Bytes piece = Payload(16, i + 1);
        blocks.push_back(datagen::ZlibBlock(piece.data(), piece.size()));
        all.insert(all.end(), piece.begin(), piece.end());
    }
    // Kinds 0 and 1, both with no stored bytes and no output. They add nothing to `all` but still
    // have to be handled before the read may complete.
    blocks.push_back(datagen::ContainerBlockImage{0, 0, {}});
    blocks.push_back(datagen::ContainerBlockImage{1, 0, {}});
    const Bytes c = datagen::BuildContainerFromBlocks(blocks);
    std::string unpacked;
    // Shows that the container itself is valid, so a failure further down points at the streaming
    // reader.
    ASSERT_TRUE(qel::UnpackContainer(c.data(), c.size(), &unpacked));
    stack.Write("z.res", c);
    ReadResult r;
    Read(stack, "z.res", r);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.receiver.m_completed, 1);
    EXPECT_EQ(r.receiver.m_taken, all);
    // Without a full batch the empty blocks would not have been turned away, and the test would
    // pass without reaching its case.
    EXPECT_EQ(stack.Decompressor().GetLargestBatch(), qel::ResolveDecompressor::kMaxBatchJobs);
}

TEST(ContainerFormat, UnpackInMemoryMatchesTheWriter) {
    const Bytes data = Payload(100000);
    const Bytes c = datagen::BuildContainer(data, 8192, ContainerPacking::Alternate, 9);
    std::string out, error;
    ASSERT_TRUE(qel::UnpackContainer(c.data(), c.size(), &out, &error)) << error;
    EXPECT_EQ(Bytes(out.begin(), out.end()), data);
    // A file that lost its last ten bytes must be refused as a whole, not reported as a shorter
    // success.
    Bytes cut(c.begin(), c.end() - 10);
    EXPECT_FALSE(qel::UnpackContainer(cut.data(), cut.size(), &out, &error));
}

}  // namespace
