/*
 * Wraps pthreads in a joinable object and lets another thread park the main thread by signal.
 * Start hands a heap record to ThreadEntry, which names the thread and brackets the caller's
 * function with the crash handler's per-thread setup and release. The main thread's identity and
 * parked state live in process-wide atomics, because they are read from other threads and from a
 * signal handler.
 */
#include "platform/os/thread.h"

#include "platform/os/crash_handler.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace qel {
namespace {

// Holds its own copy of the name, so the caller's string may go away once Start returns. What
// param points to is not copied and must outlive its use by the thread.
struct StartRecord {
    ThreadFunction fn;
    void* param;
    char name[16];
};

// Copies at most 15 characters: the system's limit for thread names.
void CopyThreadName(char (&out)[16], const char* name) {
    size_t i = 0;
    for (; name && name[i] != '\0' && i < sizeof out - 1; ++i) out[i] = name[i];
    out[i] = '\0';
}

void* ThreadEntry(void* raw) {
    StartRecord record = *static_cast<StartRecord*>(raw);
    // The new thread owns the record and frees it before running fn, so a function that never
    // returns does not leak it.
    delete static_cast<StartRecord*>(raw);
    SetCurrentThreadName(record.name);
    PrepareThreadForCrashHandler();
    record.fn(record.param);
    ReleaseThreadCrashHandlerStack();
    return nullptr;
}

std::atomic<int32_t> s_mainThreadId{0};
std::atomic<bool> s_mainThreadRecorded{false};
std::atomic<bool> s_mainThreadParked{false};

void ParkHandler(int) { ParkCurrentThreadForever(); }

}  // namespace

Thread::~Thread() { Join(); }

bool Thread::Start(const char* name, ThreadFunction fn, void* param, size_t stackSize) {
    if (m_started || fn == nullptr) return false;
    auto* record = new StartRecord{fn, param, {}};
    CopyThreadName(record->name, name);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize != 0) {
        if (stackSize < static_cast<size_t>(PTHREAD_STACK_MIN)) stackSize = PTHREAD_STACK_MIN;
        pthread_attr_setstacksize(&attr, stackSize);
    }
    const int rc = pthread_create(&m_thread, &attr, &ThreadEntry, record);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread came into being to free the record, so ownership stays here.
        delete record;
        return false;
    }
    m_started = true;
    return true;
}

void Thread::Join() {
    if (!m_started) return;
    pthread_join(m_thread, nullptr);
    // Makes a second Join or the destructor do nothing, and allows Start to be used again.
    m_started = false;
}

void SetCurrentThreadName(const char* name) {
    char shortName[16];
    CopyThreadName(shortName, name);
    pthread_setname_np(pthread_self(), shortName);
}

int32_t CurrentThreadId() { return static_cast<int32_t>(syscall(SYS_gettid)); }

void SetMainThread() {
    s_mainThreadId.store(CurrentThreadId(), std::memory_order_release);
    // Stored after the id with release order: a reader that sees the flag also sees the id.
    s_mainThreadRecorded.store(true, std::memory_order_release);
}

bool IsMainThread() {
    if (!s_mainThreadRecorded.load(std::memory_order_acquire)) return CurrentThreadId() == getpid();
    return CurrentThreadId() == s_mainThreadId.load(std::memory_order_acquire);
}

void SuspendMainThread() {
    if (IsMainThread() || s_mainThreadParked.load(std::memory_order_acquire)) return;
    struct sigaction action {};
    action.sa_handler = &ParkHandler;
    sigfillset(&action.sa_mask);
    // The handler must be in place before the signal is sent, as the default action of a real-time
    // signal ends the process.
    sigaction(SIGRTMIN + 1, &action, nullptr);
    // Without a record the main thread is the initial thread, whose id is the pid.
    const int32_t mainId =
        s_mainThreadRecorded.load(std::memory_order_acquire) ? s_mainThreadId.load(std::memory_order_acquire) : getpid();
    syscall(SYS_tgkill, getpid(), mainId, SIGRTMIN + 1);
    // The main thread may have every signal blocked; do not wait for it forever.
    for (int i = 0; i < 200 && !s_mainThreadParked.load(std::memory_order_acquire); ++i) {
        // One millisecond a round, so 200 rounds wait about 0.2 seconds at most.
        timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
}

void ParkCurrentThreadForever() {
    if (IsMainThread()) s_mainThreadParked.store(true, std::memory_order_release);
    sigset_t all;
    sigfillset(&all);
    // sigsuspend can return after a signal that cannot be blocked, such as a stop and continue,
    // hence the loop.
    for (;;) sigsuspend(&all);
}

}  // namespace qel
