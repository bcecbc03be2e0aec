/*
 * Drives one user file at a time through a small state machine that the main thread steps and a
 * short-lived thread finishes. Open fixes the remote name and clears the previous file's state.
 * Write then only gathers bytes, and CommitWrite starts the store on its first call and reports
 * the outcome on a later one. Read uses the same two-step scheme before it serves bytes from
 * memory. Between the two steps Poll must have reported the thread as ended, because the buffers
 * have no lock.
 */
#include "net/userdata/steam_user_data_manager.h"

#include <algorithm>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "net/userdata/user_data_blob.h"
#include "platform/online/online_hub.h"

namespace {

// The last part of a record's name: remote storage is one flat folder.
const char16_t* BaseName(const char16_t* name) {
    // "saves/slot1.sav" gives "slot1.sav"; a name without a separator comes back whole, one ending
    // in a separator gives an empty string.
    const char16_t* base = name;
    for (const char16_t* c = name; *c != 0; ++c)
        if (*c == u'/' || *c == u'\\') base = c + 1;
    return base;
}

}  // namespace

SteamUserDataManager::SteamUserDataManager() = default;

// The thread holds a pointer to this object, so it has to be joined before the members it uses are
// destroyed.
SteamUserDataManager::~SteamUserDataManager() { SteamUserDataManager::Close(); }

bool SteamUserDataManager::StartThread(const char* name, qel::ThreadFunction function) {
    JoinThread();
    // Cleared before the start: a quick thread may finish before Start returns, and clearing the
    // flag afterwards would erase its signal and leave Poll reporting it as busy.
    m_threadDone = false;
    m_threadRunning = m_thread.Start(name, function, this);
    return m_threadRunning;
}

void SteamUserDataManager::JoinThread() {
    // Makes the join repeatable, so Poll, CommitWrite, Read and Close can each call it without
    // knowing who came first.
    if (!m_threadRunning) return;
    m_thread.Join();
    m_threadRunning = false;
}

bool SteamUserDataManager::Poll() {
    if (!m_threadRunning) return false;
    // True means still busy. The acquire pairs with the release store at the end of both thread
    // functions, so what they wrote is visible once the flag is seen.
    if (!m_threadDone.load(std::memory_order_acquire)) return true;
    JoinThread();
    return false;
}

void SteamUserDataManager::RefreshQuota() {
    // Without remote storage the last known figures stay.
    if (stm::ISteamRemoteStorage* storage = stm::SteamRemoteStorage()) storage->GetQuota(&m_quotaTotal, &m_quotaAvailable);
}

UserDataResult SteamUserDataManager::Open(SaveFileRequest* record, bool forWriting) {
    stm::ISteamRemoteStorage* storage = stm::SteamRemoteStorage();
    if (storage == nullptr) return UserDataResult::Missing;
    // Both threads work on this copy, so it must be set before either can start.
    m_storage = *storage;
    m_remoteName = UserData_ToWindows1252(BaseName(record->fileName));
    m_writeBuffer.clear();
    m_loaded.clear();
    m_fileLoaded = false;
    m_readerStarted = false;
    m_writerStarted = false;
    // A failure left from the previous file would otherwise be reported for this one.
    m_errorReading.Reset();
    m_errorWriting.Reset();
    if (!forWriting) {
        // A file of one byte or less holds nothing: it counts as missing.
        if (!m_storage.FileExists(m_remoteName.c_str()) || m_storage.GetFileSize(m_remoteName.c_str()) <= 1)
            return UserDataResult::Missing;
    }
    m_open = true;
    return UserDataResult::Ok;
}

bool SteamUserDataManager::Write(const void* data, size_t size) {
    if (!m_open) return false;
    if (size == 0) return true;
    // The std::min keeps the subtraction from wrapping. With 16,000,000 bytes gathered, 777,216
    // more still fit under the 16,777,216 limit; one byte more is refused and the buffer stays as
    // it was.
    if (data == nullptr || size > kUserDataMaxFileSize - std::min<size_t>(m_writeBuffer.size(), kUserDataMaxFileSize))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_writeBuffer.insert(m_writeBuffer.end(), bytes, bytes + size);
    return true;
}

void SteamUserDataManager::WriterThread(void* param) {
    auto* self = static_cast<SteamUserDataManager*>(param);
    std::vector<uint8_t> blob;
    // The conditions run in order and the first failure skips the rest. An empty buffer already
    // fails in the encoder, so committing without any written bytes ends in an error.
    if (!UserData_EncodeBlob(self->m_writeBuffer.data(), self->m_writeBuffer.size(), &blob) ||
        blob.size() > static_cast<size_t>(INT32_MAX) ||
        !self->m_storage.FileWrite(self->m_remoteName.c_str(), blob.data(), static_cast<int32_t>(blob.size())))
        self->m_errorWriting.Set();
    // Must be the last step: once the flag is seen, the main thread reads the error event and may
    // clear the buffer.
    self->m_threadDone.store(true, std::memory_order_release);
}

UserDataResult SteamUserDataManager::CommitWrite() {
    // The first call starts the thread and returns Pending; the next one collects the result.
    if (!m_writerStarted) {
        m_writerStarted = true;
        if (!StartThread("userdata write", &WriterThread)) return UserDataResult::IoError;
        return UserDataResult::Pending;
    }
    // Update polls the writer before this step runs again: it has ended.
    JoinThread();
    const bool failed = m_errorWriting.IsSignalled();
    m_writeBuffer.clear();
    RefreshQuota();
    if (failed) QEL_DPRINTF(g_dcPCSave, "user data: could not store %s\n", m_remoteName.c_str());
    return failed ? UserDataResult::IoError : UserDataResult::Ok;
}

void SteamUserDataManager::ReaderThread(void* param) {
    auto* self = static_cast<SteamUserDataManager*>(param);
    const char* name = self->m_remoteName.c_str();
    const int32_t size = self->m_storage.GetFileSize(name);
    std::vector<uint8_t> stored;
    // The size is checked before the resize, so a negative or oversized answer allocates nothing.
    // A read that returns fewer bytes than asked counts as a failure too.
    bool good = size > 1 && static_cast<size_t>(size) <= UserData_MaxStoredSize();
    if (good) {
        stored.resize(static_cast<size_t>(size));
        good = self->m_storage.FileRead(name, stored.data(), size) == size;
    }
    if (!good || !UserData_DecodeStoredFile(stored.data(), stored.size(), &self->m_loaded)) self->m_errorReading.Set();
    self->m_threadDone.store(true, std::memory_order_release);
}

SteamUserDataManager::ReadOutcome SteamUserDataManager::Read(void* destination, size_t size, uint64_t offset) {
    if (!m_open) return ReadOutcome::kFailed;
    if (!m_fileLoaded) {
        if (!m_readerStarted) {
            m_readerStarted = true;
            if (!StartThread("userdata read", &ReaderThread)) return ReadOutcome::kFailed;
            return ReadOutcome::kPending;
        }
        // Update polls the reader before the read is asked again: it has ended.
        JoinThread();
        m_fileLoaded = true;
    }
    if (m_errorReading.IsSignalled()) return ReadOutcome::kFailed;
    // Written as a subtraction so that offset plus size cannot overflow. With 100 bytes loaded, 20
    // bytes at offset 90 are short, since only 10 remain, and nothing is copied.
    if (offset > m_loaded.size() || size > m_loaded.size() - offset) return ReadOutcome::kShort;
    if (size > 0) std::memcpy(destination, m_loaded.data() + offset, size);
    return ReadOutcome::kDone;
}

void SteamUserDataManager::Close() {
    // A thread still running is waited for: its buffers go with the file.
    JoinThread();
    m_open = false;
    m_writerStarted = false;
    m_readerStarted = false;
    m_fileLoaded = false;
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity of
    // a possibly large file.
    std::vector<uint8_t>().swap(m_writeBuffer);
    std::vector<uint8_t>().swap(m_loaded);
    PCUserDataManager::Close();
}

UserDataResult SteamUserDataManager::Enumerate(const std::string&, const char*, EnumerateCallback callback,
                                               void* data) {
    Reset();
    stm::ISteamRemoteStorage* storage = stm::SteamRemoteStorage();
    if (storage == nullptr) return UserDataResult::IoError;
    storage->GetQuota(&m_quotaTotal, &m_quotaAvailable);
    m_listing = *storage;
    const int32_t count = m_listing.GetFileCount();
    // A negative count becomes zero; cast directly it would turn into a huge number of files.
    StartEnumeration(count > 0 ? static_cast<size_t>(count) : 0, callback, data);
    return UserDataResult::Ok;
}

bool SteamUserDataManager::EnumeratedFile(size_t index, std::string* recordName, uint64_t* size) {
    int32_t bytes = 0;
    const std::string name = m_listing.GetFileNameAndSize(static_cast<int32_t>(index), &bytes);
    // The listing is outside data: only plain names inside the user's
    // storage are taken.
    if (!IsPlainFileName(name)) return false;
    *recordName = UserData_Windows1252ToUtf8(name);
    *size = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
    return true;
}

PCUserDataManager& GetUserDataManager() {
    // Destroyed at exit, which waits for a store still running.
    static SteamUserDataManager s_manager;
    return s_manager;
}
