#include "physics/physics_warning.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
// Pools can fill while a job adds to them: reports are kept whole.
std::mutex s_mutex;
char s_lastWarning[kPhysicsWarningLength] = {};
int32_t s_countdown = 0;
}  // namespace

void ReportPhysicsWarning(const char* format, ...) {
    std::lock_guard<std::mutex> lock(s_mutex);
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_lastWarning, sizeof s_lastWarning, format, args);
    va_end(args);
    s_countdown = 1;
    std::fputs(s_lastWarning, stderr);
    // Most warnings carry their own newline; keep the log one line per warning.
    const size_t n = std::strlen(s_lastWarning);
    if (n == 0 || s_lastWarning[n - 1] != '\n') std::fputc('\n', stderr);
}

const char* GetLastPhysicsWarning() { return s_lastWarning; }

int32_t GetPhysicsWarningCountdown() { return s_countdown; }

void AdvanceWarningDisplay() {
    std::lock_guard<std::mutex> lock(s_mutex);
    // The overlay moves its text cursor to (9, 390) and back; it draws nothing.
    if (s_countdown > 0) s_countdown = (s_countdown + 1) % 300;
}

void ClearPhysicsWarning() {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_lastWarning[0] = '\0';
    s_countdown = 0;
}
