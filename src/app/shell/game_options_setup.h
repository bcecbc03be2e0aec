// Puts the game options table in place at start: every owner's apply routines,
// the settings code's access to the table and the input remapping store. Run
// once, before the settings are first read.
#pragma once
#include <cstdint>

void InstallGameOptions();

// The mouse sensitivity option (150): the setting kept as an integer and the
// mouse scale it gives (setting / 20 x 1.6 + 0.4).
int32_t GetMouseSensitivitySetting();
float MouseScaleForSensitivity(int32_t setting);
