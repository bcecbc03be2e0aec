// Fixtures for tests that read archives from disk: a temporary data folder, the
// disk and multi file systems over it, and helpers that read whole files.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/fs/file_system.h"
#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"

namespace archive_test {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 ("vemra-archive-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The disk file system rooted at a folder and an empty multi file system,
// installed as the game's for the test's lifetime.
class FileSystems {
public:
    explicit FileSystems(const std::filesystem::path& root)
        : disk(std::make_unique<qel::MSFileSystem>(root.string().c_str())),
          multi(std::make_unique<qel::MultiFileSystem>()) {
        qel::SetMultiFileSystem(multi.get());
        qel::SetDiskFileSystem(disk.get());
    }
    ~FileSystems() {
        qel::SetMultiFileSystem(nullptr);
        qel::SetDiskFileSystem(nullptr);
    }

    std::unique_ptr<qel::MSFileSystem> disk;
    std::unique_ptr<qel::MultiFileSystem> multi;
};

// Reads a whole file through `fileSystem`; nullopt-like empty + false when absent.
inline bool ReadWhole(qel::FileSystem* fileSystem, const char* name, std::string* out) {
    uint32_t size = 0;
    char* buffer = qel::LoadWholeFile(name, fileSystem, &size);
    if (!buffer) return false;
    out->assign(buffer, size);
    delete[] buffer;
    return true;
}

// Collects everything a read delivers; owned by the test.
class CollectingReceiver : public qel::FileReceiver {
public:
    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t) override {
        bytes.append(static_cast<const char*>(data), size);
        return size;
    }
    void ReceiveStarted(qel::FileRequest*, uint32_t total) override { announced = total; }
    void ReceiveCompleted(qel::FileRequest*) override { completed = true; }

    std::string bytes;
    uint32_t announced = 0;
    bool completed = false;
};

// Submits `request` and pumps `fileSystem` until it ends; releases it.
// (A stuck read fails the test after a generous bound rather than hanging it.)
inline void RunToEnd(qel::FileSystem* fileSystem, qel::FileRequest* request) {
    request->Submit(qel::kFilePriorityNormal);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const int32_t state = request->GetState();
        if (state == qel::kFileRequestDone || state == qel::kFileRequestCancelled) break;
        if (std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "read never finished";
            break;
        }
        fileSystem->Process();
        std::this_thread::yield();
    }
    request->Release();
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace archive_test
