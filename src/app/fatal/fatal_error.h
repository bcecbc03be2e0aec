// The path for conditions the game cannot continue from. Callable from any
// thread; never returns.
#pragma once

// Formats (1,024 characters at most), hides the main window, shows the failure
// dialog and ends the process with a non-zero code.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void FatalErrorAnyLength(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The part of FatalError after formatting: the message is shown as it is.
[[noreturn]] void ShowFatalErrorAndExit(const char* message);
