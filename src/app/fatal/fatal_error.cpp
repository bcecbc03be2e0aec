/*
 * Formats a message, prints it to stderr and ends the process with code 3, running no destructors
 * or atexit handlers.
 */
#include "app/fatal/fatal_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
char g_fatalErrorBuffer[1024];
}

void ShowFatalErrorAndExit(const char* message) {
    std::fprintf(stderr, "Fatal error\n%s\n", message);
    std::fflush(stderr);
    std::_Exit(3);
}

void FatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_fatalErrorBuffer, sizeof g_fatalErrorBuffer, format, args);
    va_end(args);
    ShowFatalErrorAndExit(g_fatalErrorBuffer);
}

void FatalErrorAnyLength(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measuring uses up a va_list, so it takes the copy and leaves args for the formatting.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // Passed through "%s", a percent sign in the text is not parsed twice.
    FatalError("%s", text.data());
}
