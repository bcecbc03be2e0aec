// The container engine's file operations over the online layer's remote
// storage (the current user's, online_hub.h). A write collects the whole
// file in memory and a writer thread stores it as a blob
// (user_data_blob.h); the first read of a file loads it whole on a reader
// thread (a blob inflated, an older plain container as it is) and later
// reads copy from memory. Each thread is short-lived, touches only the
// manager's buffers and its event ("ErrorWriting", "ErrorReading"), and the
// game thread looks at those buffers only once the thread has ended (Poll).
// Main thread only, but for those threads.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/userdata/pc_user_data_manager.h"
#include "platform/online/online_client.h"
#include "platform/os/event.h"
#include "platform/os/thread.h"

class SteamUserDataManager : public PCUserDataManager {
public:
    SteamUserDataManager();
    ~SteamUserDataManager() override;

    // Reads the quota and the file count; the folder and the pattern play no
    // part in remote storage. IoError without remote storage.
    UserDataResult Enumerate(const std::string& folder, const char* pattern, EnumerateCallback callback,
                             void* data) override;

    // The last quota read (at a listing and after each stored file).
    int32_t QuotaTotal() const { return m_quotaTotal; }
    int32_t QuotaAvailable() const { return m_quotaAvailable; }
    // The remote name of the file being written or read.
    const std::string& RemoteName() const { return m_remoteName; }

protected:
    UserDataResult Open(SaveFileRequest* record, bool forWriting) override;
    bool Write(const void* data, size_t size) override;
    ReadOutcome Read(void* destination, size_t size, uint64_t offset) override;
    uint64_t FileSize() const override { return m_loaded.size(); }
    bool Poll() override;
    UserDataResult CommitWrite() override;
    void Close() override;
    bool EnumeratedFile(size_t index, std::string* recordName, uint64_t* size) override;

private:
    static void WriterThread(void* self);
    static void ReaderThread(void* self);
    bool StartThread(const char* name, qel::ThreadFunction function);
    void JoinThread();
    void RefreshQuota();

    int32_t m_quotaTotal = 0;
    int32_t m_quotaAvailable = 0;
    std::string m_remoteName;
    // A copy of the storage the file is in, for the threads: it names the
    // folder, and outlives any client the thread was started for.
    stm::ISteamRemoteStorage m_storage;
    // The storage as the running listing read it.
    stm::ISteamRemoteStorage m_listing;
    bool m_open = false;
    std::vector<uint8_t> m_writeBuffer;
    std::vector<uint8_t> m_loaded;
    bool m_fileLoaded = false;
    qel::Thread m_thread;
    bool m_threadRunning = false;
    std::atomic<bool> m_threadDone{false};
    bool m_readerStarted = false;
    bool m_writerStarted = false;
    qel::Event m_errorReading{true};
    qel::Event m_errorWriting{true};
};
