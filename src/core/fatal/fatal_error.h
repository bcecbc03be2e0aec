// The path for conditions the game cannot continue from. Callable from any
// thread; never returns. It allocates nothing, so it also serves running out of
// memory. When two threads fail at once the first one's message is shown and the
// other thread waits for the process to end.
//
// Exit codes: on the main thread the process ends with kFatalExitCodeMainThread
// (3), after the release hooks ran; on any other thread the main thread is
// stopped where it stands and the process ends at once with
// kFatalExitCodeOtherThread (-1, seen as exit status 255).
#pragma once

constexpr int kFatalExitCodeMainThread = 3;
constexpr int kFatalExitCodeOtherThread = -1;
// Longest message shown; longer ones are cut.
constexpr int kFatalErrorMaxLength = 1023;

// Formats (1,023 characters at most), hides the main window, shows the failure
// dialog and ends the process.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for messages of any length: the text is still cut to 1,023 characters.
[[noreturn]] void FatalErrorAnyLength(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The part of FatalError after formatting: the message is shown as it is (cut to
// 1,023 characters; '%' stays '%').
[[noreturn]] void ShowFatalErrorAndExit(const char* message);
// Releases what must be released (main thread only: the release hooks, in order)
// and ends the process with the exit codes above.
[[noreturn]] void TerminateAfterFatalError();

// Hooks of the layers the fatal path must not link against. Each runs guarded: a
// C++ exception, a fault signal or a fatal error raised inside a hook ends that
// hook only, and the path goes on. Install them at start-up, before other threads
// run; null removes one.
using FatalErrorHook = void (*)();
void SetFatalErrorHideWindowHook(FatalErrorHook hook);

// The release steps TerminateAfterFatalError runs on the main thread, in this order.
enum class FatalReleaseStep { DeviceManager, Sound, Input, DestroyWindow, Count };
void SetFatalErrorReleaseHook(FatalReleaseStep step, FatalErrorHook hook);
