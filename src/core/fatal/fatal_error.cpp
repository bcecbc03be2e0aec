#include "core/fatal/fatal_error.h"

#include "core/fatal/failure_dialog.h"
#include "core/fatal/fatal_guard.h"
#include "platform/os/thread.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Defined only by a fuzz target (libFuzzer's entry point); null elsewhere.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) __attribute__((weak));

namespace {

char g_fatalErrorBuffer[kFatalErrorMaxLength + 1];
// Kernel id of the thread that owns the fatal path; 0 while nobody does.
std::atomic<int32_t> g_fatalOwner{0};
std::atomic<FatalErrorHook> g_hideWindowHook{nullptr};
std::atomic<FatalErrorHook> g_releaseHooks[static_cast<int>(FatalReleaseStep::Count)];

// True when the calling thread has just taken the fatal path; false when it held
// it already (a fatal error raised while handling one). A thread that finds
// another thread on the path waits there for that thread to end the process.
bool ClaimFatalPath() {
    const int32_t self = qel::CurrentThreadId();
    int32_t expected = 0;
    if (g_fatalOwner.compare_exchange_strong(expected, self)) return true;
    if (expected == self) return false;
    qel::ParkCurrentThreadForever();
}

// Ends the process with `code`. A fuzz target that reaches the fatal path has
// found an input the parser should have turned away: the process aborts
// instead, after the message was written, so that the fuzzer (which cannot see
// an _exit) keeps the input. A fuzz target is told apart by its entry point,
// so the same library objects serve the test binaries and the fuzz targets of
// one build.
[[noreturn]] void ExitProcess(int code) {
    if (LLVMFuzzerTestOneInput != nullptr) {
        std::fflush(nullptr);
        std::abort();
    }
    _exit(code);
}

[[noreturn]] void EndProcessNow() {
    if (qel::IsMainThread()) ExitProcess(kFatalExitCodeMainThread);
    qel::SuspendMainThread();
    ExitProcess(kFatalExitCodeOtherThread);
}

// A fatal error inside a hook of the fatal path ends that hook; outside any hook
// there is nothing left to run but the exit.
[[noreturn]] void NestedFatalError(const char* message) {
    fatal_detail::WriteStderr("vemra: further fatal error while ending: ", message, "\n");
    fatal_detail::LeaveActiveGuard();
    EndProcessNow();
}

void RunHook(FatalErrorHook hook) {
    if (hook == nullptr) return;
    fatal_detail::RunGuarded([](void* raw) { (*static_cast<FatalErrorHook*>(raw))(); }, &hook);
}

[[noreturn]] void FinishFatalError() {
    RunHook(g_hideWindowHook.load());
    ShowFailureDialog(g_fatalErrorBuffer, nullptr);
    TerminateAfterFatalError();
}

[[noreturn]] void FatalErrorV(const char* format, va_list args) {
    if (format == nullptr) format = "";
    if (!ClaimFatalPath()) {
        char nested[kFatalErrorMaxLength + 1];
        std::vsnprintf(nested, sizeof nested, format, args);
        NestedFatalError(nested);
    }
    std::vsnprintf(g_fatalErrorBuffer, sizeof g_fatalErrorBuffer, format, args);
    FinishFatalError();
}

}  // namespace

void FatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FatalErrorV(format, args);
}

void FatalErrorAnyLength(const char* format, ...) {
    // The text ends cut to the same buffer either way, so it is formatted straight
    // into it: measuring first and formatting into a stack copy of the full length
    // would only risk the stack for long messages.
    va_list args;
    va_start(args, format);
    FatalErrorV(format, args);
}

void ShowFatalErrorAndExit(const char* message) {
    if (message == nullptr) message = "";
    if (!ClaimFatalPath()) NestedFatalError(message);
    if (message != g_fatalErrorBuffer) {
        size_t i = 0;
        for (; message[i] != '\0' && i < sizeof g_fatalErrorBuffer - 1; ++i) g_fatalErrorBuffer[i] = message[i];
        g_fatalErrorBuffer[i] = '\0';
    }
    FinishFatalError();
}

void TerminateAfterFatalError() {
    ClaimFatalPath();  // whoever gets here holds the path from now on
    if (!qel::IsMainThread()) {
        // No teardown from here: it would race with the main thread, which is
        // stopped first so it runs nothing further.
        qel::SuspendMainThread();
        ExitProcess(kFatalExitCodeOtherThread);
    }
    for (int step = 0; step < static_cast<int>(FatalReleaseStep::Count); ++step) RunHook(g_releaseHooks[step].load());
    std::fflush(nullptr);
    ExitProcess(kFatalExitCodeMainThread);
}

void SetFatalErrorHideWindowHook(FatalErrorHook hook) { g_hideWindowHook.store(hook); }

void SetFatalErrorReleaseHook(FatalReleaseStep step, FatalErrorHook hook) {
    const int index = static_cast<int>(step);
    if (index < 0 || index >= static_cast<int>(FatalReleaseStep::Count)) return;
    g_releaseHooks[index].store(hook);
}
