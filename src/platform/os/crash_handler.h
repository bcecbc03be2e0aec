// Crash handler: on SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT it runs a callback
// on an alternate signal stack and then lets the signal's default action end the
// process (exit by signal, so the status is non-zero and a core dump may follow).
// Everything reached from the callback must be async-signal-safe.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

struct CrashReport {
    int signal = 0;
    int code = 0;                        // si_code: how the signal was raised
    const void* faultAddress = nullptr;  // si_addr for faults; meaningless for raised signals
    int32_t threadId = 0;
};

// Runs once per process, for the first thread that crashes; a second crashing
// thread waits for the first to end the process. The result is kept for the
// filter's contract (0: go on to the default handling); the process ends either way.
using CrashCallback = int (*)(const CrashReport& report);

// Installs the handlers, resolves the crash-log folder from the environment
// ($XDG_STATE_HOME/vemra, else $HOME/.local/state/vemra) and gives the calling
// thread an alternate signal stack. Call on the main thread at start-up; calling
// again replaces the callback and resolves the folder again. Threads started later
// through qel::Thread get their own alternate stack. In sanitizer builds SIGSEGV,
// SIGBUS and SIGFPE stay with the sanitizer, whose reports say more.
bool InstallCrashHandler(CrashCallback callback);
bool IsCrashSignalHandled(int signal);

// Gives the calling thread an alternate signal stack (so a stack overflow can still
// be reported) when the crash handler is installed and the thread has none.
void PrepareThreadForCrashHandler();
// Frees the stack PrepareThreadForCrashHandler made; call before the thread ends.
void ReleaseThreadCrashHandlerStack();

// Writes a crash log (signal, the comment line, backtrace) to a new file named
// "crash-YYYYMMDD-HHMMSS-<pid>.log" (UTC) in the crash-log folder, creating the
// folder as needed, and says on stderr where it went. Async-signal-safe. Returns
// false when no file could be written (the report still goes to stderr).
bool WriteCrashLog(const CrashReport& report, const char* comment);

// "SIGSEGV" and so on; "signal" for others.
const char* CrashSignalName(int signal);
// The folder resolved by the last InstallCrashHandler; empty when neither variable
// gives an absolute path.
const char* CrashLogFolder();

}  // namespace qel
