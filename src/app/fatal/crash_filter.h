// The crash filter: for a fault or an abort it writes a crash log tagged with the
// build text (see platform/os/crash_handler.h for where and how), then lets the
// signal end the process.
#pragma once
#include "platform/os/crash_handler.h"

// Installs the crash filter; called by start-up on the main thread.
bool InstallCrashFilter();
// The filter itself: writes the log and returns 0 (go on to the default handling).
int CrashFilter(const qel::CrashReport& report);
