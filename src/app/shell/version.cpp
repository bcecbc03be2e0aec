/*
 * Formats the build's version numbers into static buffers that the getters hand out; until
 * InitVersionStrings has run, both texts are empty and the number is 0.
 */
#include "app/shell/version.h"

#include <cstdio>

#include "app/fatal/build_info.h"

namespace {
char g_shortVersion[256];
char g_buildText[256];
int32_t g_buildNumber = 0;
}  // namespace

void InitVersionStrings() {
    std::snprintf(g_shortVersion, sizeof g_shortVersion, "v%d.%02d", kBuildVersionMajor, kBuildVersionMinor);
    FormatBuildText(g_buildText, sizeof g_buildText);
    g_buildNumber = kBuildVersionRevision;
}

const char* GetShortVersionText() { return g_shortVersion; }
const char* GetBuildText() { return g_buildText; }
int32_t GetBuildNumber() { return g_buildNumber; }
