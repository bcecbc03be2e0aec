#include "app/fatal/crash_filter.h"

#include "app/fatal/build_info.h"

namespace {
char s_buildText[64];
}

int CrashFilter(const qel::CrashReport& report) {
    qel::WriteCrashLog(report, s_buildText);
    return 0;
}

bool InstallCrashFilter() {
    // Formatted here, not in the handler: snprintf is not async-signal-safe.
    FormatBuildText(s_buildText, sizeof s_buildText);
    return qel::InstallCrashHandler(&CrashFilter);
}
