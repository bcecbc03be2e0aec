// Small fixtures for the file-system tests: a temporary folder, patterned files,
// a receiver that records what it is offered and can keep back or skip bytes, and
// a disk source that logs the reads it is asked for.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/fs/file_system.h"
#include "data/fs/ms_file_system.h"
#include "support/temp_dir.h"

namespace fstest {

// Byte i of every patterned test file: varies within and across sectors.
inline uint8_t PatternByte(uint64_t i) { return static_cast<uint8_t>((i * 131u) ^ (i >> 11) ^ (i >> 19)); }

inline std::vector<uint8_t> Pattern(uint64_t size, uint64_t from = 0) {
    std::vector<uint8_t> bytes(size);
    for (uint64_t i = 0; i < size; ++i) bytes[i] = PatternByte(from + i);
    return bytes;
}

// A death test's child process ends through the fatal path, which runs no
// destructors: its folders are named after the parent test process, whose own
// folders remove them when they go.
inline std::string DeathTestDirPrefix(pid_t parent) { return "vemra-fs-death-" + std::to_string(parent) + "-"; }

inline void RemoveDeathTestDirs() {
    const std::string prefix = DeathTestDirPrefix(getpid());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove_all(entry.path(), ec);
}

class TempDir {
public:
    TempDir() : m_deathTestChild(!GTEST_FLAG_GET(internal_run_death_test).empty()) {
        std::string templ = "/tmp/" + (m_deathTestChild ? DeathTestDirPrefix(getppid()) : "vemra-fs-") + "XXXXXX";
        m_path = MakeTempDir(templ);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
        if (!m_deathTestChild) RemoveDeathTestDirs();
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

    // Writes `bytes` to `rel` below the folder, creating folders on the way.
    void Write(const std::string& rel, const std::vector<uint8_t>& bytes) const {
        const std::filesystem::path p = m_path + "/" + rel;
        std::filesystem::create_directories(p.parent_path());
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void WritePattern(const std::string& rel, uint64_t size) const { Write(rel, Pattern(size)); }

private:
    bool m_deathTestChild;
    std::string m_path;
};

// Records every call. `policy(offerIndex, size)` says how many bytes to take
// (default: all); the bytes taken (never the skipped ones) are appended to m_taken
// with the stream position each came from.
class RecordingReceiver : public qel::FileReceiver {
public:
    struct Offer {
        uint32_t offset;
        uint32_t size;
        std::vector<uint8_t> bytes;  // empty unless m_keepOfferBytes
        int repeats = 0;
    };
    using Policy = std::function<uint32_t(size_t callIndex, uint32_t size, uint32_t offset)>;

    explicit RecordingReceiver(std::vector<std::string>* log = nullptr, std::string tag = "")
        : m_log(log), m_tag(std::move(tag)) {}

    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t offset) override {
        const auto* p = static_cast<const uint8_t*>(data);
        // Held-back bytes are offered again on every pass while a read is in
        // flight: an offer equal to the one before is counted, not stored again.
        const bool repeat = !m_offers.empty() && m_offers.back().offset == offset &&
                            m_offers.back().size == size &&
                            (!m_keepOfferBytes || std::equal(p, p + size, m_offers.back().bytes.begin()));
        if (repeat)
            ++m_offers.back().repeats;
        else if (m_keepOfferBytes)
            m_offers.push_back(Offer{offset, size, std::vector<uint8_t>(p, p + size)});
        else
            m_offers.push_back(Offer{offset, size, {}});
        const uint32_t take = m_policy ? m_policy(m_calls, size, offset) : size;
        ++m_calls;
        for (uint32_t i = 0; i < std::min(take, size); ++i) {
            m_taken.push_back(p[i]);
            m_takenAt.push_back(offset + i);
        }
        if (m_log) m_log->push_back(m_tag + ":data");
        return take;
    }
    void ReceiveStarted(qel::FileRequest*, uint32_t totalSize) override {
        ++m_started;
        m_total = totalSize;
        if (m_log) m_log->push_back(m_tag + ":started");
    }
    void ReceiveCancelled(qel::FileRequest*) override {
        ++m_cancelled;
        if (m_log) m_log->push_back(m_tag + ":cancelled");
    }
    void ReceiveCompleted(qel::FileRequest*) override {
        ++m_completed;
        if (m_log) m_log->push_back(m_tag + ":completed");
    }

    // The taken bytes form one run from `from` with no gap or repeat.
    bool TakenIsContiguousFrom(uint64_t from) const {
        for (size_t i = 0; i < m_takenAt.size(); ++i)
            if (m_takenAt[i] != from + i) return false;
        return true;
    }

    Policy m_policy;
    bool m_keepOfferBytes = true;
    size_t m_calls = 0;  // ReceiveData calls, repeats included
    std::vector<Offer> m_offers;
    std::vector<uint8_t> m_taken;
    std::vector<uint64_t> m_takenAt;
    int m_started = 0;
    int m_cancelled = 0;
    int m_completed = 0;
    uint32_t m_total = 0;

private:
    std::vector<std::string>* m_log;
    std::string m_tag;
};

// The disk source, logging each read it starts.
class RecordingSource : public qel::MSFileSourceDisk {
public:
    struct ReadCall {
        uint64_t offset;
        uint32_t size;
    };
    explicit RecordingSource(const char* root) : MSFileSourceDisk(root) {}
    bool Read(qel::MSFileHandle handle, uint64_t offset, uint32_t size, void* buffer,
              const char* name) override {
        m_reads.push_back(ReadCall{offset, size});
        return MSFileSourceDisk::Read(handle, offset, size, buffer, name);
    }
    std::vector<ReadCall> m_reads;
};

// Pumps until `done` holds. The bound only keeps a fault from hanging the run:
// a busy machine may take its time.
template <typename Done>
bool PumpUntil(qel::FileSystem& fs, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        fs.Process();
        std::this_thread::yield();
    }
    return true;
}

// Pumps until the request is done or cancelled and its receiver has heard of it.
inline bool PumpUntilEnded(qel::FileSystem& fs, qel::FileRequest* request) {
    const bool ended = PumpUntil(fs, [request] {
        const int32_t s = request->GetState();
        return s == qel::kFileRequestDone || s == qel::kFileRequestCancelled;
    });
    fs.Process();  // a cancelled request reaches its receiver at the next pass
    return ended;
}

inline bool PumpUntilIdle(qel::FileSystem& fs) {
    return PumpUntil(fs, [&fs] { return fs.GetStatus() == 0; });
}

// Death-test predicate: the process ended with a failure code (the fatal path).
inline bool ExitedWithFailure(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

}  // namespace fstest
