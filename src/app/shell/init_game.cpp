#include "app/shell/init_game.h"

#include "app/remap/remap_settings.h"
#include "app/settings/registry_settings.h"
#include "app/shell/game_options_setup.h"
#include "app/shell/main_loop.h"
#include "app/shell/main_window.h"
#include "app/text/local_str.h"
#include "core/options/game_options.h"
#include "input/input_devices.h"
#include "instance/game_clock.h"
#include "script/script_manager.h"
#include "sound/sound_system.h"
#include "ui/game_flow.h"

namespace {

float AsOption(uint32_t value) { return static_cast<float>(value); }

bool SubtitleLanguageValid(int32_t language) {
    return language >= -1 && language <= 12 && language != 6 && language != 8;
}

float AxisInvertedOption(const InputDevice* device, uint32_t axis) {
    return device && IsAxisInverted(*device, axis) ? 1.0f : 0.0f;
}

}  // namespace

void ApplyUserSettings() {
    RegistrySettings& r = GetRegistrySettings();
    SOUND_SetVoiceVolume(static_cast<int>(r.VoVolume));
    SOUND_SetMusicVolume(static_cast<int>(r.MusicVolume));
    SOUND_SetSfxVolume(static_cast<int>(r.SfxVolume));
    GetMouseState().sensitivity = MouseScaleForSensitivity(static_cast<int32_t>(r.MouseSensitivity));
    if (!SubtitleLanguageValid(r.SubtitleLanguage)) r.SubtitleLanguage = -1;
    InputDevice* player1 = InputGetPlayerDevice(false);
    InputDevice* player2 = InputGetPlayerDevice(true);
    if (player1) player1->vibration = r.Vibration_0 != 0 ? 1 : 0;
    if (player2) player2->vibration = r.Vibration_1 != 0 ? 1 : 0;

    const float vibration = (r.Vibration_0 != 0 || r.Vibration_1 != 0) ? 1.0f : 0.0f;
    SetGameOption(16, vibration, false);
    SetGameOption(16, vibration, true);
    SetGameOption(1, AsOption(r.SfxVolume), true);
    SetGameOption(2, AsOption(r.MusicVolume), true);
    SetGameOption(3, AsOption(r.VoVolume), true);
    SetGameOption(11, r.SubtitleLanguage >= 0 ? static_cast<float>(GetLanguage()) : -1.0f, true);
    SetGameOption(150, AsOption(r.MouseSensitivity), true);
    SetGameOption(17, AsOption(r.CombatMode), true);
    SetGameOption(12, AsOption(r.CameraXInverted), true);
    SetGameOption(13, AsOption(r.CameraYInverted), true);
    SetGameOption(14, AsOption(r.AimXInverted), true);
    SetGameOption(15, AsOption(r.AimYInverted), true);
    SetGameOption(151, AxisInvertedOption(player1, 2), false);
    SetGameOption(152, AxisInvertedOption(player1, 3), false);
    SetGameOption(153, AxisInvertedOption(player2, 2), false);
    SetGameOption(154, AxisInvertedOption(player2, 3), false);
}

bool InitGame() {
    GameFlow::CreateStates();
    InitGameClock();
    CreateScriptManager();
    SOUND_Init();
    if (!InitInput()) return false;
    InputLoadRemapSettings();
    if (InputGetPlayerDevice(false)) {
        ReadUserSettings();
        ApplyUserSettings();
    }
    CreateUiMenuStateManager();
    FrameUpdate(0.5f);
    return true;
}
