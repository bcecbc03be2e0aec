/*
 * Connects the options table to the code that owns each option, then gives the settings code, the
 * menus and the input remapping their access. Mouse sensitivity is handled here: its apply routine
 * keeps the integer setting and passes the derived scale on to the input code.
 */
#include "app/shell/game_options_setup.h"

#include "app/profile/profile_options.h"
#include "app/remap/remap_settings.h"
#include "app/settings/registry_settings.h"
#include "app/shell/main_window.h"
#include "app/shell/version.h"
#include "app/text/local_str.h"
#include "core/options/game_options.h"
#include "frame/level_load.h"
#include "input/input_devices.h"
#include "input/sub_input_device.h"
#include "render/backend/pc_device_manager.h"
#include "sound/sound_system.h"
#include "data/save/save_buffer.h"
#include "ui/game_settings_hooks.h"

namespace {

int32_t s_mouseSensitivity = 10;

int32_t ApplyMouseSensitivity(float value) {
    s_mouseSensitivity = GameOptionToInt(value);
    // The scale goes both into the mouse state and to the input code, so the two hold the same
    // value.
    GetMouseState().sensitivity = MouseScaleForSensitivity(s_mouseSensitivity);
    INPUT_SetMouseSensitivity(GetMouseState().sensitivity);
    return 0;
}

void SetOptionFromSettings(int32_t index, float value, bool apply) { SetGameOption(index, value, apply); }

}  // namespace

int32_t GetMouseSensitivitySetting() { return s_mouseSensitivity; }

float MouseScaleForSensitivity(int32_t setting) {
    // Linear: 0 gives 0.4, the initial 10 gives 1.2 and 20 gives 2.0. The setting is not clamped.
    return static_cast<float>(setting) / 20.0f * 1.6f + 0.4f;
}

void InstallGameOptions() {
    SOUND_RegisterGameOptions();
    qel::PCDeviceManager_RegisterGameOptions();
    INPUT_RegisterGameOptions();
    INPUT_SetControlLayoutKeeper(&SAVE_StoreControlLayout);
    TEXT_RegisterGameOptions();
    ProfileOptions_RegisterGameOptions();
    LEVEL_SetProfileOptionsApply(&ApplyProfileOptions);
    static const GameOptionRoutine kShellRoutines[] = {{150, &ApplyMouseSensitivity}};
    RegisterGameOptionRoutines(kShellRoutines);
    SetGameOptionAccess(&SetOptionFromSettings, &GetGameOption);
    // The menus' natives write the volumes and the kept device settings of
    // the one configuration record, which the shell saves at exit.
    RegistrySettings& settings = GetRegistrySettings();
    // These are pointers into the record itself, so a menu's write changes it directly without a
    // copy back.
    UiGameSettings ui;
    ui.sfxVolume = &settings.SfxVolume;
    ui.musicVolume = &settings.MusicVolume;
    ui.voVolume = &settings.VoVolume;
    ui.voiceChatVolume = &settings.VoiceChatVolume;
    ui.keptDevice = &settings.device;
    ui.versionText = &GetShortVersionText;
    UI_SetGameSettings(ui);
    InstallInputRemapStore(GetUserSettingsStore());
}
