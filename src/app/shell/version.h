// The version texts shown by the settings dialog's caption and the crash log.
#pragma once
#include <cstdint>

// Fills the short text "v%d.%02d", the build text "Build %d.%d.%d.%d" and the
// build number from the build's version numbers.
void InitVersionStrings();
const char* GetShortVersionText();
const char* GetBuildText();
int32_t GetBuildNumber();
