// The physics world's warnings: every one (full pools, overfull queries, bodies
// out of control) is formatted into one shared last-warning line and written to
// stderr. Reporting sets the display countdown to 1; the world's step advances it.
// Warnings naming object data are cut to the line's length, never overrun it.
// Reports may come from any thread; the line is read on the game thread.
#pragma once
#include <cstdint>

// The line holds at most kPhysicsWarningLength - 1 characters; longer text is cut.
inline constexpr int32_t kPhysicsWarningLength = 512;

void ReportPhysicsWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The last warning reported ("" when none since the last clear).
const char* GetLastPhysicsWarning();
int32_t GetPhysicsWarningCountdown();
// The step's advance of the warning display: while the countdown is above 0
// it becomes (countdown + 1) modulo 300, so a warning shows for 300 steps.
void AdvanceWarningDisplay();
// Empties the line and the countdown (world reset, tests).
void ClearPhysicsWarning();
