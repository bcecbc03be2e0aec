/*
 * Gives the option screens' scripts direct access to volumes, display values, inversion flags and
 * the subtitle language. The sound volumes, flags and language are stored first and then announced
 * to the top-level widgets through BroadcastOptionChanged, so a widget that reads back sees the
 * new value. Brightness, contrast and voice chat volume are stored without a broadcast. The
 * natives are listed in one table, which is registered under a class name.
 */
#include "ui/game_values_natives.h"

#include <algorithm>
#include <vector>

#include "core/options/game_options.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "net/voice_chat.h"
#include "render/backend/pc_device_manager.h"
#include "sound/sound_system.h"
#include "ui/game_settings_hooks.h"
#include "ui/ui_native_types.h"
#include "ui/widgets/widget_tree.h"

namespace {

// Looked up again for each access, so no pointer is held while the live profile changes.
uint8_t* Profile() { return SAVE_GetFirstLiveProfile(); }

float UnitClamp(float value) {
    // NaN fails both tests and would stay NaN: it reads as 0.
    if (!(value > 0.0f)) return 0.0f;
    // For example 1.7 gives 1, and -0.2 has already returned 0 above.
    return std::min(value, 1.0f);
}

using VolumeSetter = void (*)(int);

// One whole number goes to all three places: 64.9 becomes 64 for the sound group, the profile word
// and the setting. The broadcast must stay last, or widgets would read the old volume.
void SetVolume(float value, VolumeSetter sound, ProfileField field, uint32_t* setting, int32_t code) {
    const int32_t n = GameOptionToInt(value);
    sound(n);
    ProfileStoreU16(Profile(), field, static_cast<uint16_t>(n));
    *setting = static_cast<uint32_t>(n);
    BroadcastOptionChanged(code);
}

void SetFlagByte(bool on, ProfileField field, int32_t code) {
    ProfileStoreU8(Profile(), field, on ? 1 : 0);
    BroadcastOptionChanged(code);
}
// Any nonzero byte counts as on, though SetFlagByte writes only 1 or 0.
bool FlagByte(ProfileField field) { return ProfileLoadU8(Profile(), field) != 0; }

}  // namespace

void BroadcastOptionChanged(int32_t code) {
    // A widget that hears the code may open or close screens: the list is
    // taken first so that changes to it do not disturb the walk.
    std::vector<qel::UISuperWidget*> roots;
    for (qel::UISuperWidget* root : GetWidgetTree().roots) roots.push_back(root);
    for (qel::UISuperWidget* root : roots) root->OnOptionChanged(code);
}

void GameValues_SetBrightness(float value) {
    const float v = UnitClamp(value);
    // The device manager may not exist yet. The kept copy is written either way, so the value is
    // not lost and the getter can fall back on it.
    if (qel::PCDeviceManager* dm = qel::GetDeviceManager()) dm->SetBrightness(v);
    UI_GetGameSettings().keptDevice->brightness = v;
}
void GameValues_SetContrast(float value) {
    const float v = UnitClamp(value);
    if (qel::PCDeviceManager* dm = qel::GetDeviceManager()) dm->SetContrast(v);
    UI_GetGameSettings().keptDevice->contrast = v;
}
float GameValues_GetBrightness() {
    const qel::PCDeviceManager* dm = qel::GetDeviceManager();
    // The device's own settings win while there is a device manager; the kept copy answers only
    // without one.
    return dm != nullptr ? dm->CurrentSettings().brightness : UI_GetGameSettings().keptDevice->brightness;
}
float GameValues_GetContrast() {
    const qel::PCDeviceManager* dm = qel::GetDeviceManager();
    return dm != nullptr ? dm->CurrentSettings().contrast : UI_GetGameSettings().keptDevice->contrast;
}

void GameValues_SetSfxVolume(float value) {
    SetVolume(value, &SOUND_SetSfxVolume, profile::kSfxVolume, UI_GetGameSettings().sfxVolume, kOptionChangedSfxVolume);
}
void GameValues_SetMusicVolume(float value) {
    SetVolume(value, &SOUND_SetMusicVolume, profile::kMusicVolume, UI_GetGameSettings().musicVolume,
              kOptionChangedMusicVolume);
}
void GameValues_SetVoiceVolume(float value) {
    SetVolume(value, &SOUND_SetVoiceVolume, profile::kVoiceVolume, UI_GetGameSettings().voVolume,
              kOptionChangedVoiceVolume);
}
void GameValues_SetVoiceChatVolume(float value) {
    // Unlike the other volumes, this one goes to the setting and the voice chat only: no profile
    // word is written and no widget is told.
    const int32_t n = GameOptionToInt(value);
    *UI_GetGameSettings().voiceChatVolume = static_cast<uint32_t>(n);
    VoiceChat::SetVolumeSetting(n);
}
float GameValues_GetVoiceChatVolume() {
    // The cast back to signed undoes the unsigned storage: -1 is kept as 4294967295 and reads as
    // -1 again, not as about 4.29 billion.
    return static_cast<float>(static_cast<int32_t>(*UI_GetGameSettings().voiceChatVolume));
}
void GameValues_SetSubtitleLanguage(int32_t value) {
    // Only the low 16 bits are kept.
    ProfileStoreU16(Profile(), profile::kSubtitleLanguage, static_cast<uint16_t>(value));
    BroadcastOptionChanged(kOptionChangedSubtitleLanguage);
}
int32_t GameValues_GetSubtitleLanguage() {
    // The word is read as signed, so -1, stored as 65535, comes back as -1. Values from -32768 to
    // 32767 survive the round trip.
    return static_cast<int16_t>(ProfileLoadU16(Profile(), profile::kSubtitleLanguage));
}

namespace ui_game_values_natives {

using namespace qel;

// These three getters ask the sound system, not the profile or the setting, so they report the
// volume in use.
float SfxVolume() { return static_cast<float>(SOUND_GetSfxVolume()); }
float MusicVolume() { return static_cast<float>(SOUND_GetMusicVolume()); }
float VoiceVolume() { return static_cast<float>(SOUND_GetVoiceVolume()); }
void SetCameraX(bool on) { SetFlagByte(on, profile::kCameraXInverted, kOptionChangedCameraX); }
void SetCameraY(bool on) { SetFlagByte(on, profile::kCameraYInverted, kOptionChangedCameraY); }
void SetAimX(bool on) { SetFlagByte(on, profile::kAimXInverted, kOptionChangedAimX); }
void SetAimY(bool on) { SetFlagByte(on, profile::kAimYInverted, kOptionChangedAimY); }
bool CameraX() { return FlagByte(profile::kCameraXInverted); }
bool CameraY() { return FlagByte(profile::kCameraYInverted); }
bool AimX() { return FlagByte(profile::kAimXInverted); }
bool AimY() { return FlagByte(profile::kAimYInverted); }

// The list is built on the first call and kept. The table carries no names, only functions, so
// each entry's position must match the name order given below; moving one would put a function
// under another's name.
const NativeRowList& Rows() {
    static const NativeRowList rows = [] {
        // SetBrightness, SetContrast, GetBrightness, GetContrast,
        // SetSfxVolume, SetMusicVolume, SetVoiceVolume, GetSfxVolume,
        // GetMusicVolume, GetVoiceVolume, SetCameraXInverted,
        // SetCameraYInverted, SetAimXInverted, SetAimYInverted,
        // GetCameraXInverted, GetCameraYInverted, GetAimXInverted,
        // GetAimYInverted, SetSubtitleLanguage, GetSubtitleLanguage,
        // SetVoiceChatVolume, GetVoiceChatVolume.
        ImmediateNative table[22] = {
            UiSetFloat<GameValues_SetBrightness>,  UiSetFloat<GameValues_SetContrast>,
            UiGetFloat<GameValues_GetBrightness>,  UiGetFloat<GameValues_GetContrast>,
            UiSetFloat<GameValues_SetSfxVolume>,   UiSetFloat<GameValues_SetMusicVolume>,
            UiSetFloat<GameValues_SetVoiceVolume>, UiGetFloat<SfxVolume>,
            UiGetFloat<MusicVolume>,               UiGetFloat<VoiceVolume>,
            UiSetBool<SetCameraX>,                 UiSetBool<SetCameraY>,
            UiSetBool<SetAimX>,                    UiSetBool<SetAimY>,
            UiGetBool<CameraX>,                    UiGetBool<CameraY>,
            UiGetBool<AimX>,                       UiGetBool<AimY>,
            UiSetInt<GameValues_SetSubtitleLanguage>, UiGetInt<GameValues_GetSubtitleLanguage>,
            UiSetFloat<GameValues_SetVoiceChatVolume>, UiGetFloat<GameValues_GetVoiceChatVolume>,
        };
        return UiRowsOf(table);
    }();
    return rows;
}

}  // namespace ui_game_values_natives

void UI_RegisterGameValuesClass() {
    // Hands over the function rather than the list, so registering does not itself build the rows.
    qel::UI_RegisterWordValueClass("NtUIGameValues", &ui_game_values_natives::Rows);
}
