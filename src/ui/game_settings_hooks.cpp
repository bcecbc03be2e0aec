/*
 * Keeps one set of pointers through which the natives reach the settings, starting with storage
 * owned here and replaced field by field when the shell installs its own.
 */
#include "ui/game_settings_hooks.h"

namespace {

struct OwnRecord {
    uint32_t sfx = 128, music = 128, vo = 128, voiceChat = 128;
    qel::PCDeviceManager::Settings device;
};
OwnRecord s_own;

UiGameSettings Own() {
    UiGameSettings s;
    s.sfxVolume = &s_own.sfx;
    s.musicVolume = &s_own.music;
    s.voVolume = &s_own.vo;
    s.voiceChatVolume = &s_own.voiceChat;
    s.keptDevice = &s_own.device;
    return s;
}

UiGameSettings s_settings = Own();

template <class T>
T* Either(T* installed, T* own) {
    return installed != nullptr ? installed : own;
}

}  // namespace

void UI_SetGameSettings(const UiGameSettings& settings) {
    const UiGameSettings own = Own();
    // Each call decides every field anew: a null pointer goes back to the own record, not to the
    // one installed before. Values already written are not copied across.
    s_settings.sfxVolume = Either(settings.sfxVolume, own.sfxVolume);
    s_settings.musicVolume = Either(settings.musicVolume, own.musicVolume);
    s_settings.voVolume = Either(settings.voVolume, own.voVolume);
    s_settings.voiceChatVolume = Either(settings.voiceChatVolume, own.voiceChatVolume);
    s_settings.keptDevice = Either(settings.keptDevice, own.keptDevice);
    s_settings.versionText = settings.versionText;
}

const UiGameSettings& UI_GetGameSettings() { return s_settings; }
