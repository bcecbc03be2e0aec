// The build's version numbers, in one place: the crash log and the version texts
// take them from here.
#pragma once
#include <cstddef>
#include <cstdio>

constexpr int kBuildVersionMajor = 1;
constexpr int kBuildVersionMinor = 0;
constexpr int kBuildVersionRevision = 0;
constexpr int kBuildVersionBuild = 0;

// The build text "Build a.b.c.d".
inline void FormatBuildText(char* out, size_t size) {
    std::snprintf(out, size, "Build %d.%d.%d.%d", kBuildVersionMajor, kBuildVersionMinor, kBuildVersionRevision,
                  kBuildVersionBuild);
}
