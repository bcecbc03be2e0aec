// What the game-data and game-value natives reach of the shell's one
// configuration record: the registry settings they write (saved at exit by
// the shell) and the kept copy of the device settings. The shell installs
// pointers into its record at start-up; until then (and in tests that install
// nothing) the natives write into a record of their own, so no value is lost
// and nothing is read through null. Main thread only.
#pragma once
#include <cstdint>

#include "render/backend/pc_device_manager.h"

struct UiGameSettings {
    uint32_t* sfxVolume = nullptr;
    uint32_t* musicVolume = nullptr;
    uint32_t* voVolume = nullptr;
    uint32_t* voiceChatVolume = nullptr;
    qel::PCDeviceManager::Settings* keptDevice = nullptr;
    // The program's version text (GameVersionText, built at start-up);
    // null: "".
    const char* (*versionText)() = nullptr;
};
void UI_SetGameSettings(const UiGameSettings& settings);
// Never null fields: the installed ones, else the module's own.
const UiGameSettings& UI_GetGameSettings();
