#include "platform/os/async_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/os/clock.h"

namespace qel {

// The one thread that performs every read. It is created on first use and never
// torn down, so reads may still be cancelled from static destructors; a process
// forked from one that used it (a death test) gets a thread of its own.
class AsyncIoThread {
public:
    static AsyncIoThread& Get();

    void Push(AsyncRead* read);
    // Removes a read that has not begun; false when it is running or finished.
    bool Remove(AsyncRead* read);
    // Blocks while the read is queued or running.
    void WaitFor(AsyncRead* read);
    // Reads what Start left on the calling thread and records the result.
    static void Perform(AsyncRead* read);

private:
    AsyncIoThread();
    void Run();
    void Finished();

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    AsyncRead* m_head = nullptr;
    AsyncRead* m_tail = nullptr;
    std::atomic<bool> m_hasWork{false};
    bool m_sleeping = false;
    std::atomic<int> m_waiters{0};
};

namespace {

std::atomic<bool> s_cacheShortcut{true};
std::mutex s_instanceMutex;
AsyncIoThread* s_instance = nullptr;
pid_t s_instancePid = 0;

bool IsBusy(int state) { return state == 1 || state == 2; }

}  // namespace

AsyncIoThread& AsyncIoThread::Get() {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    const pid_t pid = getpid();
    if (!s_instance || s_instancePid != pid) {
        // After a fork the old instance's thread does not exist here and its mutex
        // may be held by nobody who will release it: start afresh (the old one is
        // left as it is).
        s_instance = new AsyncIoThread();
        s_instancePid = pid;
    }
    return *s_instance;
}

AsyncIoThread::AsyncIoThread() {
    std::thread([this] { Run(); }).detach();
}

void AsyncIoThread::Push(AsyncRead* read) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        read->m_next = nullptr;
        if (m_tail)
            m_tail->m_next = read;
        else
            m_head = read;
        m_tail = read;
        m_hasWork.store(true, std::memory_order_release);
        wake = m_sleeping;
    }
    if (wake) m_work.notify_one();
}

bool AsyncIoThread::Remove(AsyncRead* read) {
    std::lock_guard<std::mutex> lock(m_mutex);
    AsyncRead* prev = nullptr;
    for (AsyncRead* r = m_head; r; prev = r, r = r->m_next) {
        if (r != read) continue;
        if (prev)
            prev->m_next = r->m_next;
        else
            m_head = r->m_next;
        if (m_tail == r) m_tail = prev;
        if (!m_head) m_hasWork.store(false, std::memory_order_relaxed);
        r->m_next = nullptr;
        return true;
    }
    return false;
}

void AsyncIoThread::WaitFor(AsyncRead* read) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waiters.fetch_add(1);
    m_done.wait(lock, [read] { return !IsBusy(read->m_state.load()); });
    m_waiters.fetch_sub(1);
}

void AsyncIoThread::Finished() {
    // Pairs with the increment in WaitFor: either the waiter sees the new state or
    // this sees the waiter.
    if (m_waiters.load() == 0) return;
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_done.notify_all();
}

void AsyncIoThread::Run() {
    for (;;) {
        // A caller streaming a file starts the next read right after taking the
        // last one: spin a little before sleeping so that hand-over stays cheap.
        for (int spin = 0; spin < 2000 && !m_hasWork.load(std::memory_order_acquire); ++spin) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        AsyncRead* read = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_head) {
                m_sleeping = true;
                m_work.wait(lock);
                m_sleeping = false;
            }
            read = m_head;
            m_head = read->m_next;
            if (!m_head) {
                m_tail = nullptr;
                m_hasWork.store(false, std::memory_order_relaxed);
            }
            read->m_next = nullptr;
            // Running from here on: Remove no longer finds it.
            read->m_state.store(AsyncRead::kStateRunning);
        }
        Perform(read);
        Finished();
    }
}

void AsyncIoThread::Perform(AsyncRead* read) {
    auto* out = static_cast<uint8_t*>(read->m_buffer);
    uint32_t done = read->m_bytes;  // Start may have copied a cached part already
    int error = 0;
    while (done < read->m_size) {
        const ssize_t n = pread(read->m_fd, out + done, read->m_size - done,
                                static_cast<off_t>(read->m_offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;  // end of file
        done += static_cast<uint32_t>(n);
    }
    read->m_bytes = done;
    read->m_error = error;
    read->m_state.store(error ? AsyncRead::kStateFailed : AsyncRead::kStateDone);
}

void SetAsyncReadCacheShortcut(bool enabled) { s_cacheShortcut.store(enabled); }

AsyncFile* AsyncFile::Open(const char* path) {
    if (!path || !*path) return nullptr;
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return new AsyncFile(fd);
}

AsyncFile::~AsyncFile() { ::close(m_fd); }

bool AsyncFile::GetSize(uint64_t* size) const {
    struct stat st;
    if (fstat(m_fd, &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

AsyncRead::~AsyncRead() { Cancel(); }

bool AsyncRead::Start(AsyncFile* file, uint64_t offset, void* buffer, uint32_t size) {
    if (!file || IsBusy(m_state.load())) return false;
    m_fd = file->GetDescriptor();
    m_offset = offset;
    m_buffer = buffer;
    m_size = size;
    m_bytes = 0;
    m_error = 0;
    // Whatever the page cache already holds is copied here and now: that never
    // waits for the disk, and saves the hand-over to the I/O thread and the trip
    // of the data between cores. Only the rest goes to the thread.
    bool endOfFile = false;
#ifdef RWF_NOWAIT
    auto* out = static_cast<uint8_t*>(buffer);
    while (m_bytes < size && s_cacheShortcut.load(std::memory_order_relaxed)) {
        iovec piece{out + m_bytes, size - m_bytes};
        const ssize_t n = preadv2(m_fd, &piece, 1, static_cast<off_t>(offset + m_bytes), RWF_NOWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;  // not cached, not supported, or an error the thread will report
        if (n == 0) {
            endOfFile = true;
            break;
        }
        m_bytes += static_cast<uint32_t>(n);
    }
#endif
    if (m_bytes == size || endOfFile) {
        m_state.store(kStateDone);
        return true;
    }
    // Under a driven clock how many polls a read takes must not depend on how
    // fast the I/O thread runs: the read finishes here.
    if (IsClockDriven()) {
        AsyncIoThread::Perform(this);
        return true;
    }
    m_state.store(kStateQueued);
    AsyncIoThread::Get().Push(this);
    return true;
}

AsyncReadStatus AsyncRead::Poll(uint32_t* bytes, int* error) {
    const int state = m_state.load(std::memory_order_acquire);
    if (IsBusy(state)) return AsyncReadStatus::kPending;
    if (state == kStateIdle) return AsyncReadStatus::kIdle;
    if (bytes) *bytes = m_bytes;
    if (error) *error = m_error;
    m_state.store(kStateIdle);
    return state == kStateDone ? AsyncReadStatus::kDone : AsyncReadStatus::kFailed;
}

void AsyncRead::Wait() {
    if (!IsBusy(m_state.load())) return;
    AsyncIoThread::Get().WaitFor(this);
}

void AsyncRead::Cancel() {
    if (IsBusy(m_state.load())) {
        AsyncIoThread& io = AsyncIoThread::Get();
        if (!io.Remove(this)) io.WaitFor(this);
    }
    m_state.store(kStateIdle);
}

}  // namespace qel
