// Threads, thread names and the main-thread record.
#pragma once
#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace qel {

using ThreadFunction = void (*)(void* param);

// One joinable thread. Destroying a started thread that was not joined joins it.
class Thread {
public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts fn(param) on a new thread named `name` (cut to 15 characters, the
    // system's limit). A stack size of 0 takes the system default; sizes below the
    // system minimum are raised to it. Returns false when the thread could not be
    // created or this object already holds a thread.
    bool Start(const char* name, ThreadFunction fn, void* param, size_t stackSize = 0);
    // Waits for the thread to finish. Does nothing when no thread was started.
    void Join();
    bool IsStarted() const { return m_started; }

private:
    pthread_t m_thread{};
    bool m_started = false;
};

// Names the calling thread (cut to 15 characters) for debuggers and crash logs.
void SetCurrentThreadName(const char* name);
// Kernel thread id of the calling thread; unique among live threads.
int32_t CurrentThreadId();

// Records the calling thread as the main thread. Call once, early in start-up, on
// the thread that runs the main loop.
void SetMainThread();
// True on the recorded main thread; before SetMainThread, true on the process's
// initial thread.
bool IsMainThread();

// Stops the main thread where it stands so it runs no further code (used by the
// fatal path of other threads before they end the process). Returns once the main
// thread is parked, or after a short bounded wait if it cannot be reached. Does
// nothing on the main thread itself. Uses the real-time signal SIGRTMIN + 1.
void SuspendMainThread();

// Parks the calling thread for good: it runs no further code and handles no
// signals. Only for a thread that waits for another to end the process.
[[noreturn]] void ParkCurrentThreadForever();

}  // namespace qel
