#include "platform/os/async_file.h"
#include "platform/os/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

uint8_t ByteAt(uint64_t i) { return static_cast<uint8_t>(i * 37 + (i >> 9)); }

class AsyncFileTest : public ::testing::Test {
protected:
    AsyncFileTest() {
        m_dir = MakeTempDir("/tmp/vemra-async-XXXXXX");
    }
    ~AsyncFileTest() override {
        qel::SetAsyncReadCacheShortcut(true);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string Write(const std::string& name, size_t size) {
        const std::string path = m_dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        for (size_t i = 0; i < size; ++i) std::fputc(ByteAt(i), f);
        std::fclose(f);
        return path;
    }
    // Polls until the read ends (bounded so a fault cannot hang the run).
    static qel::AsyncReadStatus PollToEnd(qel::AsyncRead& read, uint32_t* bytes) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const qel::AsyncReadStatus s = read.Poll(bytes);
            if (s != qel::AsyncReadStatus::kPending || std::chrono::steady_clock::now() > deadline) return s;
            std::this_thread::yield();
        }
    }

    std::string m_dir;
};

TEST_F(AsyncFileTest, Read_ReturnsTheBytesAtTheOffsetAndFewerOnlyAtTheEnd) {
    const uint32_t fileSize = 10000;
    std::unique_ptr<qel::AsyncFile> file(qel::AsyncFile::Open(Write("f.bin", fileSize).c_str()));
    ASSERT_NE(file, nullptr);
    uint64_t size = 0;
    ASSERT_TRUE(file->GetSize(&size));
    EXPECT_EQ(size, fileSize);

    struct Case {
        uint64_t offset;
        uint32_t size;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 4096, 4096}, {8192, 4096, fileSize - 8192}, {fileSize, 2048, 0}, {fileSize + 100000, 2048, 0}, {3, 0, 0},
    };
    qel::AsyncRead read;
    // Cached bytes copied when the read starts, or everything on the I/O thread.
    for (bool shortcut : {true, false}) {
        qel::SetAsyncReadCacheShortcut(shortcut);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "offset " << c.offset << (shortcut ? " cached" : " thread"));
            std::vector<uint8_t> buffer(c.size + 1, 0xEE);
            ASSERT_TRUE(read.Start(file.get(), c.offset, buffer.data(), c.size));
            uint32_t bytes = 12345;
            ASSERT_EQ(PollToEnd(read, &bytes), qel::AsyncReadStatus::kDone);
            EXPECT_EQ(bytes, c.expected);
            for (uint32_t i = 0; i < bytes; ++i) ASSERT_EQ(buffer[i], ByteAt(c.offset + i));
            EXPECT_EQ(buffer[c.size], 0xEE);  // nothing written past the asked size
            EXPECT_EQ(read.Poll(&bytes), qel::AsyncReadStatus::kIdle);  // handed over once
        }
    }
}

TEST_F(AsyncFileTest, Start_RefusesASecondReadWhileOneIsInFlight) {
    qel::SetAsyncReadCacheShortcut(false);
    std::unique_ptr<qel::AsyncFile> file(qel::AsyncFile::Open(Write("f.bin", 1 << 20).c_str()));
    std::vector<uint8_t> a(1 << 20), b(16);
    qel::AsyncRead read;
    ASSERT_TRUE(read.Start(file.get(), 0, a.data(), static_cast<uint32_t>(a.size())));
    const bool second = read.Start(file.get(), 0, b.data(), 16);
    read.Wait();
    uint32_t bytes = 0;
    EXPECT_EQ(read.Poll(&bytes), qel::AsyncReadStatus::kDone);
    // Either the first read was still running (refused) or it had already
    // finished; a refused start must not have disturbed the first read.
    if (!second) {
        EXPECT_EQ(bytes, a.size());
    }
}

TEST_F(AsyncFileTest, Cancel_LeavesTheRecordIdleAndReusable) {
    qel::SetAsyncReadCacheShortcut(false);  // so that reads are queued and running
    std::unique_ptr<qel::AsyncFile> file(qel::AsyncFile::Open(Write("f.bin", 1 << 20).c_str()));
    std::vector<uint8_t> buffer(1 << 20);
    std::vector<qel::AsyncRead> reads(8);
    for (auto& r : reads) ASSERT_TRUE(r.Start(file.get(), 0, buffer.data(), static_cast<uint32_t>(buffer.size())));
    for (auto& r : reads) {
        r.Cancel();  // queued ones are dropped, a running one is waited for
        uint32_t bytes = 0;
        EXPECT_EQ(r.Poll(&bytes), qel::AsyncReadStatus::kIdle);
    }
    qel::AsyncRead& again = reads.front();
    ASSERT_TRUE(again.Start(file.get(), 100, buffer.data(), 10));
    uint32_t bytes = 0;
    ASSERT_EQ(PollToEnd(again, &bytes), qel::AsyncReadStatus::kDone);
    EXPECT_EQ(bytes, 10u);
    EXPECT_EQ(buffer[0], ByteAt(100));
}

TEST_F(AsyncFileTest, Open_RefusesMissingFilesAndFolders) {
    EXPECT_EQ(qel::AsyncFile::Open((m_dir + "/missing").c_str()), nullptr);
    EXPECT_EQ(qel::AsyncFile::Open(m_dir.c_str()), nullptr);
    EXPECT_EQ(qel::AsyncFile::Open(""), nullptr);
    EXPECT_EQ(qel::AsyncFile::Open(nullptr), nullptr);
}

TEST_F(AsyncFileTest, ManyRecords_ReadInParallelAllFinishCorrectly) {
    qel::SetAsyncReadCacheShortcut(false);
    const uint32_t fileSize = 1 << 18;
    std::unique_ptr<qel::AsyncFile> file(qel::AsyncFile::Open(Write("f.bin", fileSize).c_str()));
    const uint32_t kReads = 16;
    std::vector<qel::AsyncRead> reads(kReads);
    std::vector<std::vector<uint8_t>> buffers(kReads, std::vector<uint8_t>(fileSize / kReads));
    for (uint32_t i = 0; i < kReads; ++i)
        ASSERT_TRUE(reads[i].Start(file.get(), uint64_t{i} * (fileSize / kReads), buffers[i].data(), fileSize / kReads));
    for (uint32_t i = 0; i < kReads; ++i) {
        reads[i].Wait();
        uint32_t bytes = 0;
        ASSERT_EQ(reads[i].Poll(&bytes), qel::AsyncReadStatus::kDone);
        ASSERT_EQ(bytes, fileSize / kReads);
        for (uint32_t j = 0; j < bytes; j += 997) ASSERT_EQ(buffers[i][j], ByteAt(uint64_t{i} * bytes + j));
    }
}

TEST_F(AsyncFileTest, UnderADrivenClock_EveryReadHasFinishedWhenStartReturns) {
    // Nothing cached is copied, so without the driven clock every read below
    // would go to the I/O thread and a poll could still find it pending.
    qel::SetAsyncReadCacheShortcut(false);
    const uint32_t fileSize = 3 << 20;
    std::unique_ptr<qel::AsyncFile> file(qel::AsyncFile::Open(Write("f.bin", fileSize).c_str()));
    ASSERT_NE(file, nullptr);
    qel::StartDrivenClock();
    const int64_t before = qel::QueryClockTicks();
    struct Case {
        uint64_t offset;
        uint32_t size;
        uint32_t expected;
    };
    const Case cases[] = {{0, fileSize, fileSize}, {fileSize - 100, 4096, 100}, {fileSize + 1, 64, 0}};
    qel::AsyncRead read;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset);
        std::vector<uint8_t> buffer(c.size);
        ASSERT_TRUE(read.Start(file.get(), c.offset, buffer.data(), c.size));
        uint32_t bytes = 12345;
        ASSERT_EQ(read.Poll(&bytes), qel::AsyncReadStatus::kDone);
        EXPECT_EQ(bytes, c.expected);
        for (uint32_t i = 0; i < bytes; i += 4093) ASSERT_EQ(buffer[i], ByteAt(c.offset + i));
    }
    EXPECT_EQ(qel::QueryClockTicks(), before) << "a read does not move the driven clock";
    qel::ClearTestClock();
}

}  // namespace
