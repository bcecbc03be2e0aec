/*
 * Runs a callback so that an exception, a fault signal or an explicit leave ends that callback
 * alone, and writes messages straight to stderr. RunGuarded sets a jump point, publishes it
 * through a thread-local pointer and makes the call; FaultHandler and LeaveActiveGuard both come
 * back through that pointer. The outermost guarded call installs the signal handlers and puts the
 * earlier ones back, so nested calls share one installation.
 */
#include "core/fatal/fatal_guard.h"

#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace fatal_detail {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kFaultSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];

thread_local sigjmp_buf* t_guard = nullptr;
// Only the thread that owns the fatal path runs guarded calls, so these need no lock.
bool s_faultHandlersInstalled = false;
struct sigaction s_previous[kFaultSignalCount];

void FaultHandler(int signal, siginfo_t* info, void* context) {
    if (t_guard != nullptr) siglongjmp(*t_guard, 1);
    // A fault on a thread outside any guard: hand it to whoever handled it before.
    for (int i = 0; i < kFaultSignalCount; ++i) {
        if (kFaultSignals[i] != signal) continue;
        const struct sigaction& previous = s_previous[i];
        if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
            previous.sa_handler(signal);
            return;
        }
    }
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigaction(signal, &defaults, nullptr);
    // The signal is still blocked while its handler runs, so this raise takes effect with the
    // default action once the handler returns.
    raise(signal);
}

void InstallFaultHandlers() {
    struct sigaction action {};
    action.sa_sigaction = &FaultHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kFaultSignalCount; ++i) sigaction(kFaultSignals[i], &action, &s_previous[i]);
}

void RestoreFaultHandlers() {
    for (int i = 0; i < kFaultSignalCount; ++i) sigaction(kFaultSignals[i], &s_previous[i], nullptr);
}

}  // namespace

bool RunGuarded(void (*fn)(void* context), void* context) {
    if (fn == nullptr) return true;
    sigjmp_buf guard;
    sigjmp_buf* const outer = t_guard;
    const bool installedHere = !s_faultHandlersInstalled;
    if (installedHere) {
        InstallFaultHandlers();
        s_faultHandlersInstalled = true;
    }
    // Written after sigsetjmp and read after a possible jump back; without volatile its value
    // would then be indeterminate.
    volatile bool ok = false;
    // The 1 saves the signal mask. A jump out of FaultHandler would otherwise leave that signal
    // blocked, and a later hook raising the same fault could not be caught.
    if (sigsetjmp(guard, 1) == 0) {
        t_guard = &guard;
        try {
            fn(context);
            ok = true;
        } catch (...) {
            ok = false;
        }
    }
    t_guard = outer;
    if (installedHere) {
        RestoreFaultHandlers();
        s_faultHandlersInstalled = false;
    }
    return ok;
}

void LeaveActiveGuard() {
    if (t_guard != nullptr) siglongjmp(*t_guard, 1);
}

void WriteStderr(const char* a, const char* b, const char* c) {
    for (const char* piece : {a, b, c}) {
        if (piece == nullptr) continue;
        size_t left = std::strlen(piece);
        while (left > 0) {
            const ssize_t n = write(STDERR_FILENO, piece, left);
            // An interrupted write is retried; a partial one goes on from where it stopped.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            piece += n;
            left -= static_cast<size_t>(n);
        }
    }
}

}  // namespace fatal_detail
