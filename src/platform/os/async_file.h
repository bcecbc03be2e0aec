// Files read in the background: positional reads (pread) run on one shared I/O
// thread while the caller keeps working and polls for the result.
#pragma once
#include <atomic>
#include <cstdint>

namespace qel {

// An open file for reading. Not copyable.
class AsyncFile {
public:
    // Opens an existing regular file read-only; null when it cannot be opened. The
    // path is used as given (map game names with MapPath first).
    static AsyncFile* Open(const char* path);
    // Closes the file. No read may be outstanding on it (Wait or Cancel first).
    ~AsyncFile();
    AsyncFile(const AsyncFile&) = delete;
    AsyncFile& operator=(const AsyncFile&) = delete;

    // False when the size cannot be had.
    bool GetSize(uint64_t* size) const;
    int GetDescriptor() const { return m_fd; }

private:
    explicit AsyncFile(int fd) : m_fd(fd) {}
    int m_fd;
};

enum class AsyncReadStatus {
    kIdle,     // nothing started, or the result was already taken
    kPending,  // still running
    kDone,     // finished; the byte count is valid
    kFailed,   // the read failed; the error (errno) is valid
};

// One read in flight at a time, like a single overlapped record. The file and the
// buffer must stay valid until the read has finished (Poll says so, or Wait or
// Cancel returned). Destroying the record cancels its read.
class AsyncRead {
public:
    AsyncRead() = default;
    ~AsyncRead();
    AsyncRead(const AsyncRead&) = delete;
    AsyncRead& operator=(const AsyncRead&) = delete;

    // Starts reading `size` bytes at `offset` into `buffer`. False when a read is
    // already in flight on this record.
    bool Start(AsyncFile* file, uint64_t offset, void* buffer, uint32_t size);
    // Never blocks. kDone gives the bytes read: fewer than asked only at the end
    // of the file, 0 at or past it. kDone and kFailed hand the result over once:
    // the record is then idle again.
    AsyncReadStatus Poll(uint32_t* bytes, int* error = nullptr);
    // Blocks until the read in flight (if any) has finished; the result stays for
    // Poll.
    void Wait();
    // Drops a read that has not begun, waits for one that has; the record is idle
    // afterwards and the result is lost.
    void Cancel();

private:
    friend class AsyncIoThread;
    enum : int { kStateIdle, kStateQueued, kStateRunning, kStateDone, kStateFailed };

    std::atomic<int> m_state{kStateIdle};
    int m_fd = -1;
    uint64_t m_offset = 0;
    void* m_buffer = nullptr;
    uint32_t m_size = 0;
    uint32_t m_bytes = 0;
    int m_error = 0;
    AsyncRead* m_next = nullptr;  // I/O thread queue link
};

// On by default: Start copies what the page cache already holds at once and only
// hands the rest to the I/O thread. Tests switch it off to drive the thread path.
void SetAsyncReadCacheShortcut(bool enabled);

}  // namespace qel
