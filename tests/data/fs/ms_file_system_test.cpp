/*
 * Runs a disk-backed file system on patterned files in a temporary folder and checks what
 * receivers are given, which reads reach the disk and how requests end. A typical test writes a
 * file, asks for a request, submits it, pumps the file system until the request has ended,
 * compares the taken bytes with the pattern and releases the request. The recording receiver shows
 * the delivery side and the recording source the disk side, so a test can tell a skipped byte from
 * one that was never read. Requests hold plain pointers to their receivers, so a receiver has to
 * live until its request has ended. The parameterized tests run under both settings of the read
 * cache shortcut, while the death tests check the faults that must end the process.
 */
#include "data/fs/ms_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "data/fs/fs_test_util.h"
#include "platform/os/async_file.h"

using namespace qel;
using namespace fstest;

namespace {

constexpr uint32_t kMiB = 1024 * 1024;

class DiskFileSystemBase : public ::testing::Test {
protected:
    DiskFileSystemBase() : m_source(new RecordingSource(m_dir.Path().c_str())), m_fs(m_source) {}
    // The shortcut is set by a free function, not on m_fs, so the setting outlives the fixture.
    // Without this reset a ThreadOnly case would leave it off for whatever test runs next in the
    // same process.
    ~DiskFileSystemBase() override { SetAsyncReadCacheShortcut(true); }

    // Reads `name` with a fresh receiver to the end and returns the receiver.
    std::unique_ptr<RecordingReceiver> ReadAll(const char* name, uint32_t offset = 0,
                                               RecordingReceiver::Policy policy = nullptr,
                                               uint32_t size = 0, bool keepOfferBytes = true) {
        // The receiver lives on the heap because the request keeps a pointer to it while the read
        // runs and the caller still inspects it afterwards.
        auto receiver = std::make_unique<RecordingReceiver>();
        receiver->m_keepOfferBytes = keepOfferBytes;
        receiver->m_policy = std::move(policy);
        FileRequest* request = m_fs.RequestRead(receiver.get(), name, offset);
        // EXPECT is used instead of ASSERT because a fatal assertion can only return from a void
        // function. A refused request is therefore handled by hand: the caller gets a receiver
        // that has heard nothing, and its own checks fail without a crash.
        EXPECT_NE(request, nullptr);
        if (!request) return receiver;
        // A size of 0 means SetSize is not called, so the read runs from the offset to the end of
        // the file. SetSize has to come before Submit.
        if (size) request->SetSize(size);
        request->Submit(kFilePriorityNormal);
        EXPECT_TRUE(PumpUntilEnded(m_fs, request));
        EXPECT_EQ(request->GetState(), kFileRequestDone);
        request->Release();
        return receiver;
    }

    // The order of these three matters. The source is built from the folder's path and the file
    // system from the source, and destruction runs backwards, so the file system is gone before
    // its folder is deleted. m_source is kept only to look at m_reads; the fixture does not delete
    // it.
    TempDir m_dir;
    RecordingSource* m_source;
    MSFileSystem m_fs;
};

// Every case runs twice: with cached data copied at once when a read starts, and
// with every read left to the I/O thread (reads then finish while the receiver is
// being offered held-back bytes in place).
class DiskFileSystemTest : public DiskFileSystemBase, public ::testing::WithParamInterface<bool> {
protected:
    // SetUp runs after the fixture is constructed but before the test body asks for a read, so the
    // chosen mode holds from the first read on.
    void SetUp() override { SetAsyncReadCacheShortcut(GetParam()); }
};

// With the empty prefix, the parameter shows only as a suffix, as in a test name ending in
// /ThreadOnly. The suffixes must be unique and free of punctuation, or googletest rejects them.
INSTANTIATE_TEST_SUITE_P(, DiskFileSystemTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "CachedAtStart" : "ThreadOnly");
                         });

TEST_P(DiskFileSystemTest, DiskRead_DeliversExactlyTheFileBytesForAwkwardSizes) {
    // The sizes sit on and beside the two boundaries the reader works with, the 2048-byte sector
    // and the 0x80000-byte largest read. 0x80800 + 3 needs one full read, one whole sector and 3
    // bytes; 3 MiB + 5 needs six full reads and 5 bytes.
    const uint32_t sizes[] = {1, 2047, 2048, 2049, 0x80000 - 1, 0x80000, 0x80000 + 1, 0x80800 + 3,
                              3 * kMiB + 5};
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        // The same name is rewritten with a new length each round, so this also fails if a size
        // from an earlier round is remembered.
        m_dir.WritePattern("f.bin", size);
        auto r = ReadAll("f.bin");
        EXPECT_EQ(r->m_started, 1);
        EXPECT_EQ(r->m_total, size);
        EXPECT_EQ(r->m_completed, 1);
        EXPECT_EQ(r->m_cancelled, 0);
        EXPECT_EQ(r->m_taken, Pattern(size));
        EXPECT_TRUE(r->TakenIsContiguousFrom(0));
    }
    EXPECT_EQ(m_fs.GetRequestsInUse(), 0);
    EXPECT_EQ(m_fs.GetStatus(), 0);
}

TEST_P(DiskFileSystemTest, DiskRead_ReadsAreWholeSectorsOnSectorBoundariesAndAtMostHalfAMegabyte) {
    m_dir.WritePattern("f.bin", 2 * kMiB + 100);
    ReadAll("f.bin");
    ASSERT_FALSE(m_source->m_reads.empty());
    // Sizes are rounded up to whole sectors, even at the end of the file. Here 2 MiB is four reads
    // of 524288 bytes, and the last 100 bytes are asked for as a multiple of 2048, so a read may
    // request more than the file still holds.
    for (const auto& call : m_source->m_reads) {
        EXPECT_EQ(call.offset % MSFileSystem::kSectorSize, 0u);
        EXPECT_EQ(call.size % MSFileSystem::kSectorSize, 0u);
        EXPECT_LE(call.size, MSFileSystem::kMaxRead);
    }
    EXPECT_EQ(m_source->m_reads.size(), 5u);  // four full reads and the tail
}

TEST_P(DiskFileSystemTest, EmptyFile_FinishesWithoutAnyReadAndCountsAsAbsent) {
    m_dir.Write("empty.bin", {});
    // An empty file looks the same as a missing one to FileExists and GetFileSize, but a request
    // tells them apart: this one starts with a total of 0 and completes, while a request for a
    // missing file stays queued.
    EXPECT_FALSE(m_fs.FileExists("empty.bin"));
    EXPECT_EQ(m_fs.GetFileSize("empty.bin"), 0u);
    auto r = ReadAll("empty.bin");
    EXPECT_EQ(r->m_started, 1);
    EXPECT_EQ(r->m_total, 0u);
    EXPECT_EQ(r->m_completed, 1);
    EXPECT_TRUE(r->m_offers.empty());
    EXPECT_TRUE(m_source->m_reads.empty());
}

TEST_P(DiskFileSystemTest, DiskRead_FromAnOffsetRunsToTheEndOfTheFile) {
    const uint32_t size = 5000 + 2 * 2048;
    m_dir.WritePattern("f.bin", size);
    struct Case {
        uint32_t offset;
        uint32_t setSize;
        uint32_t expected;
    };
    // The file is 9096 bytes long, so offset 2048 leaves 7048 and offset 5000 leaves 4096. The
    // last two rows guard the subtraction of offset from size, which must give 0 and not wrap
    // round when the offset lies past the end.
    const Case cases[] = {
        {2048, 0, size - 2048},  // whole rest of the file
        {5000, 0, size - 5000},  // not on a sector boundary
        {100, 300, 300},         // SetSize limits the read
        {size, 0, 0},            // at the end: nothing
        {size + 4096, 0, 0},     // beyond the end: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        auto r = ReadAll("f.bin", c.offset, nullptr, c.setSize);
        EXPECT_EQ(r->m_total, c.expected);
        EXPECT_EQ(r->m_taken, Pattern(c.expected, c.offset));
        // Offsets passed to the receiver count from the start of the request, not of the file: the
        // first byte of a read from 5000 is reported at 0, though its value is that of file byte
        // 5000.
        EXPECT_TRUE(r->TakenIsContiguousFrom(0));
        EXPECT_EQ(r->m_completed, 1);
    }
}

TEST_P(DiskFileSystemTest, Receiver_TakingNothingIsOfferedTheSameBytesAgainWithNewBytesAppended) {
    m_dir.WritePattern("f.bin", 2 * kMiB);
    // Keeps the last 10000 bytes of the first offer, then takes nothing until it
    // has been offered more than those twice, then everything.
    const uint32_t kKeep = 10000;
    int longOffers = 0;
    auto r = ReadAll("f.bin", 0, [&](size_t index, uint32_t size, uint32_t) -> uint32_t {
        if (index == 0) return size - kKeep;
        // Only offers longer than the kept 10000 bytes are counted. The first two are refused, and
        // the third raises longOffers to 3 and is taken whole; from then on the left-hand test
        // holds and everything is taken.
        if (longOffers > 2 || (size > kKeep && ++longOffers > 2)) return size;
        return 0;
    });
    ASSERT_GE(r->m_offers.size(), 3u);
    // If the first offer is 524288 bytes, 514288 are taken and the next offer must again start at
    // 514288.
    const uint32_t keptAt = static_cast<uint32_t>(r->m_offers[0].bytes.size()) - kKeep;
    // Every offer at the kept position starts with the bytes offered before it.
    bool appended = false;
    size_t i = 1;
    for (; i < r->m_offers.size() && r->m_offers[i].offset == keptAt; ++i) {
        const auto& prev = r->m_offers[i - 1].bytes;
        const auto& cur = r->m_offers[i].bytes;
        // The first offer was partly taken, so only its last 10000 bytes can come back. Later
        // offers at this position follow a refusal, so the whole of the previous offer must return
        // as their beginning.
        if (i == 1) {
            ASSERT_GE(cur.size(), kKeep);
            EXPECT_TRUE(std::equal(prev.end() - kKeep, prev.end(), cur.begin()));
        } else {
            ASSERT_GE(cur.size(), prev.size());
            EXPECT_TRUE(std::equal(prev.begin(), prev.end(), cur.begin()));
        }
        appended = appended || cur.size() > kKeep;
    }
    // The recorder stores equal offers in a row once and counts the rest. The three long offers
    // were identical, so they make one entry with 2 repeats, and that entry is the last one the
    // loop above visited.
    EXPECT_TRUE(appended);
    // With no room left to append, the same bytes came three times until taken.
    EXPECT_EQ(r->m_offers[i - 1].repeats, 2);
    EXPECT_EQ(r->m_taken, Pattern(2 * kMiB));
    EXPECT_TRUE(r->TakenIsContiguousFrom(0));
}

TEST_P(DiskFileSystemTest, Receiver_TakingPiecesSeesEveryByteOnceInOrder) {
    struct Case {
        uint32_t fileSize;
        uint32_t piece;
    };
    // The pieces are chosen to drift across boundaries: 4097 is one byte more than two sectors,
    // and 0x7FFFF is one byte less than a full read, so the leftover grows by a byte each time.
    const Case cases[] = {{5000, 1}, {300000, 1000}, {kMiB + 333, 4097}, {3 * kMiB + 333, 0x7FFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        m_dir.WritePattern("f.bin", c.fileSize);
        // The piece is capped at the offered size, since a larger answer would mean skipping.
        // Offer bytes are not stored because what is left over is offered again after each piece,
        // and small pieces would copy the same data many times.
        auto r = ReadAll(
            "f.bin", 0, [&c](size_t, uint32_t s, uint32_t) { return std::min(c.piece, s); }, 0, false);
        EXPECT_EQ(r->m_taken, Pattern(c.fileSize));
        EXPECT_TRUE(r->TakenIsContiguousFrom(0));
        for (const auto& offer : r->m_offers) EXPECT_NE(offer.size, 0u);
    }
}

TEST_P(DiskFileSystemTest, Receiver_TakingMoreThanOfferedSkipsTheFollowingBytes) {
    const uint32_t size = 4 * kMiB;
    m_dir.WritePattern("f.bin", size);
    struct Case {
        uint32_t skip;
        bool expectSeek;
    };
    // Short skips are read through and thrown away, while skips of 1 MiB or more make the file
    // system jump ahead on disk.
    const Case cases[] = {{100, false}, {0x40000, false}, {kMiB, true}, {kMiB + 777, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        // The source lives through all four rounds. Left in place, the last read of one round
        // followed by a read at 0 in the next would look like a seek.
        m_source->m_reads.clear();
        // Takes the first offer plus `skip` bytes that follow it, then everything.
        uint32_t firstSize = 0;
        auto r = ReadAll("f.bin", 0, [&](size_t index, uint32_t s, uint32_t) {
            if (index != 0) return s;
            firstSize = s;
            return s + c.skip;
        });
        ASSERT_GE(r->m_offers.size(), 2u);
        // With a first offer of 524288 bytes and a skip of 1 MiB + 777, the target is 1573641. The
        // read after the seek starts at that sector's boundary, 1572864, and the 777 bytes before
        // the target must not be offered.
        const uint64_t target = static_cast<uint64_t>(firstSize) + c.skip;
        EXPECT_EQ(r->m_offers[1].offset, target);  // offsets jump by the skipped count
        EXPECT_EQ(r->m_offers[1].bytes[0], PatternByte(target));
        // Everything but the skipped run arrives.
        std::vector<uint8_t> expected = Pattern(firstSize);
        const auto rest = Pattern(size - target, target);
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(r->m_taken, expected);
        // A seek shows as a read that does not follow on from the one before.
        bool seeked = false;
        for (size_t i = 1; i < m_source->m_reads.size(); ++i) {
            const auto& prev = m_source->m_reads[i - 1];
            if (m_source->m_reads[i].offset != prev.offset + prev.size) {
                seeked = true;
                EXPECT_EQ(m_source->m_reads[i].offset, target & ~uint64_t{2047});
            }
        }
        EXPECT_EQ(seeked, c.expectSeek);
    }
}

TEST_P(DiskFileSystemTest, Receiver_SkippingPastTheEndFinishesTheRead) {
    m_dir.WritePattern("f.bin", 2 * kMiB);
    // The skip reaches far past the 2 MiB file and still counts as normal completion. The single
    // logged read also shows that no second read is started before the first offer has been
    // answered.
    auto r = ReadAll("f.bin", 0, [](size_t, uint32_t s, uint32_t) { return s + 8 * kMiB; });
    EXPECT_EQ(r->m_completed, 1);
    EXPECT_EQ(r->m_offers.size(), 1u);
    EXPECT_EQ(m_source->m_reads.size(), 1u);
}

TEST_P(DiskFileSystemTest, UrgentRequest_InterruptsABackgroundReadWhichThenGoesOnWithoutGapOrRepeat) {
    constexpr uint32_t bigSize = 3 * kMiB + 17;
    m_dir.WritePattern("big.bin", bigSize);
    m_dir.WritePattern("small.bin", kMiB + 5);
    std::vector<std::string> log;
    RecordingReceiver big(&log, "big");
    // The background reader keeps back part of each offer, so the interruption
    // catches it holding bytes.
    big.m_policy = [](size_t, uint32_t s, uint32_t offset) -> uint32_t {
        // Without this case the last 3000 bytes would be held back for good and the read could not
        // finish. The test below it avoids unsigned wrap-around, as a huge answer would be taken
        // as a skip.
        if (offset + s >= bigSize) return s;  // the last bytes
        return s > 3000 ? s - 3000 : 0;
    };
    RecordingReceiver small(&log, "small");

    FileRequest* bigRequest = m_fs.RequestRead(&big, "big.bin", 0);
    bigRequest->Submit(kFilePriorityNormal);
    // Two offers show that the background read is well under way and has already come back with
    // kept bytes before the urgent request is submitted.
    ASSERT_TRUE(PumpUntil(m_fs, [&big] { return big.m_offers.size() >= 2; }));

    FileRequest* smallRequest = m_fs.RequestRead(&small, "small.bin", 0);
    smallRequest->Submit(kFilePriorityUrgent);
    ASSERT_TRUE(PumpUntil(m_fs, [&small] { return small.m_started == 1; }));
    // Interrupted, the background read still lends the bytes its receiver kept.
    uint32_t kept = 0;
    const auto* lent = static_cast<const uint8_t*>(m_fs.LockRequestBuffer(bigRequest, &kept));
    ASSERT_EQ(kept, 3000u);
    // Nothing was skipped, so the number of bytes taken so far is also the file position of the
    // first kept byte.
    EXPECT_EQ(std::vector<uint8_t>(lent, lent + kept), Pattern(kept, big.m_taken.size()));
    m_fs.UnlockRequestBuffer(bigRequest);
    ASSERT_TRUE(PumpUntilEnded(m_fs, smallRequest));
    ASSERT_TRUE(PumpUntilEnded(m_fs, bigRequest));

    // Once the urgent read started, the background receiver heard nothing until
    // the urgent one completed.
    const auto started = std::find(log.begin(), log.end(), "small:started");
    const auto completed = std::find(log.begin(), log.end(), "small:completed");
    ASSERT_NE(started, log.end());
    ASSERT_NE(completed, log.end());
    for (auto it = started; it != completed; ++it) EXPECT_EQ(it->rfind("big", 0), std::string::npos);
    // This shows that the background read really had work left. Had it finished before the urgent
    // one started, the loop above would pass without proving anything.
    EXPECT_NE(std::find(completed, log.end(), "big:data"), log.end());

    EXPECT_EQ(small.m_taken, Pattern(kMiB + 5));
    EXPECT_EQ(big.m_taken, Pattern(bigSize));
    EXPECT_TRUE(big.TakenIsContiguousFrom(0));
    EXPECT_EQ(big.m_completed, 1);
    bigRequest->Release();
    smallRequest->Release();
    EXPECT_EQ(m_fs.GetRequestsInUse(), 0);
}

TEST_P(DiskFileSystemTest, Queue_OrdersByPriorityInSubmissionOrderWithUrgentReadsFirst) {
    m_dir.WritePattern("f.bin", 4096);
    std::vector<std::string> log;
    struct Item {
        const char* tag;
        int32_t priority;
    };
    // Lower numbers go first. Among the waiting requests that gives e1, then a2 and c2 in
    // submission order, then b4. Priority 0 overtakes even the running head, so d0 completes
    // before head4, while priority 1 does not interrupt it.
    const Item items[] = {{"head4", 4}, {"a2", 2}, {"b4", 4}, {"c2", 2}, {"d0", 0}, {"e1", 1}};
    std::vector<std::unique_ptr<RecordingReceiver>> receivers;
    std::vector<FileRequest*> requests;
    for (const Item& item : items) {
        receivers.push_back(std::make_unique<RecordingReceiver>(&log, item.tag));
        requests.push_back(m_fs.RequestRead(receivers.back().get(), "f.bin", 0));
        requests.back()->Submit(item.priority);
    }
    ASSERT_TRUE(PumpUntilIdle(m_fs));
    std::vector<std::string> order;
    // The suffix is 10 characters long, and the length check keeps the subtraction from wrapping
    // on shorter entries.
    for (const auto& entry : log)
        if (entry.size() > 10 && entry.compare(entry.size() - 10, 10, ":completed") == 0)
            order.push_back(entry.substr(0, entry.size() - 10));
    // The head keeps its place and starts first; the urgent read interrupts it.
    EXPECT_EQ(log.front(), "head4:started");
    EXPECT_EQ(order, (std::vector<std::string>{"d0", "head4", "e1", "a2", "c2", "b4"}));
    for (FileRequest* r : requests) r->Release();
}

TEST_P(DiskFileSystemTest, Cancel_EndsARequestWithOneCancelledCallAndNoFurtherData) {
    m_dir.WritePattern("f.bin", 3 * kMiB);
    enum When { kNeverSubmitted, kQueuedBehindAnother, kWhileReading };
    // Each stage ends differently inside the file system: the request is in no queue, waits behind
    // another, or may have a read in flight. The receiver must hear exactly one cancelled call in
    // all three.
    for (When when : {kNeverSubmitted, kQueuedBehindAnother, kWhileReading}) {
        SCOPED_TRACE(when);
        RecordingReceiver front;
        FileRequest* frontRequest = nullptr;
        if (when == kQueuedBehindAnother) {
            frontRequest = m_fs.RequestRead(&front, "f.bin", 0);
            frontRequest->Submit(kFilePriorityNormal);
        }
        RecordingReceiver r;
        FileRequest* request = m_fs.RequestRead(&r, "f.bin", 0);
        if (when != kNeverSubmitted) request->Submit(kFilePriorityNormal);
        if (when == kWhileReading)
            while (r.m_offers.empty()) m_fs.Process();
        const size_t offersBefore = r.m_offers.size();
        request->Cancel();
        EXPECT_EQ(request->GetState(), kFileRequestCancelled);  // at once
        // A read in flight has to land before its request can end.
        ASSERT_TRUE(PumpUntil(m_fs, [&r] { return r.m_cancelled != 0; }));
        EXPECT_EQ(r.m_cancelled, 1);
        EXPECT_EQ(r.m_completed, 0);
        // Data that lands after the cancel is dropped and not offered, so the receiver needs no
        // guard against late bytes.
        EXPECT_EQ(r.m_offers.size(), offersBefore);
        EXPECT_EQ(r.m_started, when == kWhileReading ? 1 : 0);
        request->Cancel();  // a second cancel changes nothing
        request->Release();
        if (frontRequest) {
            ASSERT_TRUE(PumpUntilEnded(m_fs, frontRequest));
            EXPECT_EQ(front.m_taken, Pattern(3 * kMiB));
            frontRequest->Release();
        }
        // The receivers are local to this round, so nothing may still refer to them when it ends.
        ASSERT_TRUE(PumpUntilIdle(m_fs));
        EXPECT_EQ(m_fs.GetRequestsInUse(), 0);
    }
}

TEST_P(DiskFileSystemTest, MissingFile_IsAbsentAndARequestForItWaitsUntilItAppears) {
    EXPECT_FALSE(m_fs.FileExists("late.bin"));
    EXPECT_EQ(m_fs.GetFileSize("late.bin"), 0u);
    RecordingReceiver r;
    FileRequest* request = m_fs.RequestRead(&r, "late.bin", 0);
    ASSERT_NE(request, nullptr);
    request->Submit(kFilePriorityNormal);
    // Ten passes without the file must neither fail the request nor start it. Opening is tried
    // again on later passes, which is why the request succeeds once the file is written.
    for (int i = 0; i < 10; ++i) m_fs.Process();
    EXPECT_EQ(request->GetState(), kFileRequestQueued);
    EXPECT_EQ(r.m_started, 0);
    m_dir.WritePattern("late.bin", 5000);
    ASSERT_TRUE(PumpUntilEnded(m_fs, request));
    EXPECT_EQ(r.m_taken, Pattern(5000));  // sized when it started, not when asked
    request->Release();
}

TEST_P(DiskFileSystemTest, Lookup_IgnoresCaseAndTakesBackslashes) {
    m_dir.WritePattern("Data/Sub/File.BIN", 3000);
    // None of these matches the spelling on disk exactly; the third differs only in its separator.
    // On a case-sensitive file system the lookup has to find the real spelling of the folders as
    // well as of the file.
    const char* names[] = {"data\\sub\\file.bin", "DATA/SUB/FILE.BIN", "Data\\Sub/File.BIN"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(m_fs.FileExists(name));
        EXPECT_EQ(m_fs.GetFileSize(name), 3000u);
        EXPECT_EQ(ReadAll(name)->m_taken, Pattern(3000));
    }
}

TEST_P(DiskFileSystemTest, OpenFile_ReadsThroughItsHandleFromAnyOffset) {
    m_dir.WritePattern("part.000", 10000);
    std::unique_ptr<qel::File> file(m_fs.OpenFile("PART.000"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 10000u);
    RecordingReceiver r;
    // The name given here plays no part in choosing the data, as the null name further down
    // confirms: the open handle decides what is read.
    FileRequest* request = file->RequestRead(&r, "ignored", 4096);
    request->SetSize(100);
    request->Submit(kFilePriorityNormal);
    ASSERT_TRUE(PumpUntilEnded(m_fs, request));
    EXPECT_EQ(r.m_taken, Pattern(100, 4096));
    request->Release();

    RecordingReceiver rest;
    request = file->RequestRead(&rest, nullptr, 8000);
    request->Submit(kFilePriorityNormal);
    ASSERT_TRUE(PumpUntilEnded(m_fs, request));
    EXPECT_EQ(rest.m_taken, Pattern(2000, 8000));
    request->Release();
}

TEST_P(DiskFileSystemTest, OpenFile_DeletedWhileItsReadIsQueuedLetsTheReadFinish) {
    m_dir.WritePattern("part.000", kMiB + 1);
    qel::File* file = m_fs.OpenFile("part.000");
    RecordingReceiver r;
    FileRequest* request = file->RequestRead(&r, nullptr, 0);
    request->Submit(kFilePriorityNormal);
    while (r.m_offers.empty()) m_fs.Process();
    // The file needs three reads, two full ones and one for the last byte, so work can remain
    // after the first offer. The handle must therefore stay usable until the request ends, even
    // though the object that opened it is gone.
    delete file;
    ASSERT_TRUE(PumpUntilEnded(m_fs, request));
    EXPECT_EQ(r.m_taken, Pattern(kMiB + 1));
    EXPECT_EQ(r.m_completed, 1);
    request->Release();
}

TEST_P(DiskFileSystemTest, Suspend_StopsReadingUntilResumedAndNests) {
    m_dir.WritePattern("f.bin", 2 * kMiB);
    std::unique_ptr<qel::File> file(m_fs.OpenFile("f.bin"));
    RecordingReceiver byName, byFile;
    FileRequest* a = m_fs.RequestRead(&byName, "f.bin", 0);
    FileRequest* b = file->RequestRead(&byFile, nullptr, 0);
    a->Submit(kFilePriorityNormal);
    b->Submit(kFilePriorityNormal);
    while (byName.m_offers.empty()) m_fs.Process();
    m_fs.Process();  // a read is likely in flight now

    m_fs.Suspend();
    m_fs.Suspend();
    EXPECT_TRUE(m_fs.IsSuspended());
    // A read is logged when it starts, so one already in flight can land during the suspension
    // without changing this count.
    const size_t reads = m_source->m_reads.size();
    for (int i = 0; i < 20; ++i) m_fs.Process();
    EXPECT_EQ(m_source->m_reads.size(), reads);
    // True means that one level was undone without failure, not that reading goes on. Callers have
    // to ask IsSuspended for that.
    EXPECT_TRUE(m_fs.Resume());
    EXPECT_TRUE(m_fs.IsSuspended());  // one level still held
    EXPECT_TRUE(m_fs.Resume());
    EXPECT_FALSE(m_fs.IsSuspended());
    EXPECT_TRUE(m_fs.Resume());  // not suspended: nothing to undo
    EXPECT_FALSE(m_fs.IsSuspended());

    ASSERT_TRUE(PumpUntilIdle(m_fs));
    EXPECT_EQ(byName.m_taken, Pattern(2 * kMiB));
    EXPECT_TRUE(byName.TakenIsContiguousFrom(0));
    EXPECT_EQ(byFile.m_taken, Pattern(2 * kMiB));
    a->Release();
    b->Release();
}

TEST_P(DiskFileSystemTest, Resume_AfterAFailedReopenStaysSuspendedOneLevel) {
    m_dir.WritePattern("f.bin", 4096);
    std::unique_ptr<qel::File> file(m_fs.OpenFile("f.bin"));
    m_fs.Suspend();
    std::filesystem::remove(m_dir / "f.bin");
    // Resuming has to open the file again, and it is gone. The failed call keeps its level, so the
    // same call can simply be repeated once the file is back, and the existing File object works
    // again.
    EXPECT_FALSE(m_fs.Resume());
    EXPECT_TRUE(m_fs.IsSuspended());
    m_dir.WritePattern("f.bin", 4096);
    EXPECT_TRUE(m_fs.Resume());
    EXPECT_FALSE(m_fs.IsSuspended());
    EXPECT_EQ(file->GetSize(), 4096u);
}

TEST_P(DiskFileSystemTest, LockRequestBuffer_LendsTheBytesTheReceiverKeptBack) {
    m_dir.WritePattern("f.bin", 100000);
    m_dir.WritePattern("g.bin", 100);
    RecordingReceiver r;
    r.m_policy = [](size_t, uint32_t s, uint32_t) { return s - 1000; };  // always keeps 1000 back
    FileRequest* request = m_fs.RequestRead(&r, "f.bin", 0);
    RecordingReceiver other;
    FileRequest* otherRequest = m_fs.RequestRead(&other, "g.bin", 0);
    // Starting at 1 shows that a refused lock writes 0 itself and does not leave the caller's
    // value alone.
    uint32_t size = 1;
    EXPECT_EQ(m_fs.LockRequestBuffer(request, &size), nullptr);  // not started
    EXPECT_EQ(size, 0u);
    request->Submit(kFilePriorityNormal);
    otherRequest->Submit(kFilePriorityNormal);
    while (r.m_offers.empty()) m_fs.Process();

    const auto* lent = static_cast<const uint8_t*>(m_fs.LockRequestBuffer(request, &size));
    ASSERT_NE(lent, nullptr);
    ASSERT_EQ(size, 1000u);
    const uint32_t firstKept = static_cast<uint32_t>(r.m_taken.size());
    EXPECT_EQ(std::vector<uint8_t>(lent, lent + size), Pattern(1000, firstKept));
    m_fs.UnlockRequestBuffer(request);
    EXPECT_EQ(m_fs.LockRequestBuffer(otherRequest, &size), nullptr);  // not at the head
    EXPECT_EQ(size, 0u);

    // This receiver refuses its last 1000 bytes every time, so the read would never complete by
    // itself, and the request behind it could not start.
    request->Cancel();
    ASSERT_TRUE(PumpUntilIdle(m_fs));
    request->Release();
    otherRequest->Release();
}

TEST_P(DiskFileSystemTest, Pool_RefusesARequestBeyondTheLastRecordAndRefillsOnRelease) {
    m_dir.WritePattern("f.bin", 10);
    RecordingReceiver r;
    std::vector<FileRequest*> requests;
    for (int i = 0; i < MSFileSystem::kRequestCount; ++i) {
        requests.push_back(m_fs.RequestRead(&r, "f.bin", 0));
        ASSERT_NE(requests.back(), nullptr);
    }
    EXPECT_EQ(m_fs.RequestRead(&r, "f.bin", 0), nullptr);
    for (FileRequest* request : requests) request->Cancel();  // ends never-submitted ones
    // The count drops to 0 with no pass of Process in between, so a cancelled request that was
    // never submitted gives its record back on release.
    for (FileRequest* request : requests) request->Release();
    EXPECT_EQ(m_fs.GetRequestsInUse(), 0);
    EXPECT_NE(m_fs.RequestRead(&r, "f.bin", 0), nullptr);
}

TEST_P(DiskFileSystemTest, RequestRead_RefusesANameTooLongForTheRequestRecord) {
    RecordingReceiver r;
    // The name is refused outright and not cut short, which could name a different file, and the
    // refusal must not use up a record.
    EXPECT_EQ(m_fs.RequestRead(&r, std::string(300, 'a').c_str(), 0), nullptr);
    EXPECT_EQ(m_fs.GetRequestsInUse(), 0);
}

TEST_P(DiskFileSystemTest, Synchronize_WaitsForEveryQueuedRead) {
    m_dir.WritePattern("a.bin", kMiB);
    m_dir.WritePattern("b.bin", 3000);
    RecordingReceiver ra, rb;
    FileRequest* a = m_fs.RequestRead(&ra, "a.bin", 0);
    FileRequest* b = m_fs.RequestRead(&rb, "b.bin", 0);
    a->Submit(kFilePriorityNormal);
    b->Submit(kFilePriorityBackground);
    // The test never calls Process, so Synchronize has to drive both reads itself, including the
    // one at background priority.
    m_fs.Synchronize();
    EXPECT_EQ(m_fs.GetStatus(), 0);
    EXPECT_EQ(a->GetState(), kFileRequestDone);
    EXPECT_EQ(b->GetState(), kFileRequestDone);
    EXPECT_EQ(ra.m_taken, Pattern(kMiB));
    EXPECT_EQ(rb.m_taken, Pattern(3000));
    a->Release();
    b->Release();
}

// Death tests re-run the binary: the I/O thread does not survive a fork.
class DiskFileSystemDeathTest : public DiskFileSystemBase {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DiskFileSystemDeathTest, ReadEndingBeforeItsSize_IsADiscErrorNotAnEndlessLoop) {
    m_dir.WritePattern("short.bin", 3000);
    // The request asks for 8000 bytes of a 3000-byte file, and SetSize is not clipped to the file.
    // If the read ended in any other way, the child would print its state and exit with 0, which
    // the predicate rejects.
    EXPECT_EXIT(
        {
            RecordingReceiver r;
            FileRequest* request = m_fs.RequestRead(&r, "short.bin", 0);
            request->SetSize(3000 + 5000);  // more than the file holds
            request->Submit(kFilePriorityNormal);
            PumpUntilEnded(m_fs, request);
            std::fprintf(stderr, "finished as %d\n", request->GetState());
            std::exit(0);
        },
        ExitedWithFailure, "Disc error while reading short.bin");
}

TEST_F(DiskFileSystemDeathTest, OpenFile_OfAMissingFileIsFatal) {
    // Opening by handle needs the file at once, unlike RequestRead, which accepts a missing name
    // and waits.
    EXPECT_EXIT(m_fs.OpenFile("missing.000"), ExitedWithFailure, "Failed to open missing.000");
}

TEST_F(DiskFileSystemDeathTest, Synchronize_OnAFileThatWillNotOpenIsFatalRatherThanAHang) {
    // A caller that pumps can give the file time to appear, but Synchronize blocks its caller, so
    // waiting for a missing file could last forever. Reaching exit(0) would fail the test.
    EXPECT_EXIT(
        {
            RecordingReceiver r;
            m_fs.RequestRead(&r, "missing.bin", 0)->Submit(kFilePriorityNormal);
            m_fs.Synchronize();
            std::exit(0);
        },
        ExitedWithFailure, "Failed to open missing.bin");
}

}  // namespace
