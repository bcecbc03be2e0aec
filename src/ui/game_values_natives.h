// NtUIGameValues: the option screens' direct reads and writes of the audio
// and display values (brightness, contrast, the volumes, the inversion flags,
// the subtitle language). Each setter writes the value where the game keeps
// it (device settings and their kept copy, the sound groups, the first
// profile, the registry settings) and tells every top-level widget what
// changed. Main thread only.
#pragma once
#include <cstdint>

// The broadcast codes of the values.
constexpr int32_t kOptionChangedSfxVolume = 1;
constexpr int32_t kOptionChangedMusicVolume = 2;
constexpr int32_t kOptionChangedVoiceVolume = 3;
constexpr int32_t kOptionChangedSubtitleLanguage = 6;
constexpr int32_t kOptionChangedCameraX = 7;
constexpr int32_t kOptionChangedCameraY = 8;
constexpr int32_t kOptionChangedAimX = 9;
constexpr int32_t kOptionChangedAimY = 10;

// Each top-level widget, in list order, hears the code (nothing without one).
void BroadcastOptionChanged(int32_t code);

void GameValues_SetBrightness(float value);
void GameValues_SetContrast(float value);
float GameValues_GetBrightness();
float GameValues_GetContrast();
// Truncated toward zero (NaN as 0): the sound group, the profile word and
// the registry setting take it, then the broadcast.
void GameValues_SetSfxVolume(float value);
void GameValues_SetMusicVolume(float value);
void GameValues_SetVoiceVolume(float value);
void GameValues_SetVoiceChatVolume(float value);
float GameValues_GetVoiceChatVolume();
void GameValues_SetSubtitleLanguage(int32_t value);
int32_t GameValues_GetSubtitleLanguage();

void UI_RegisterGameValuesClass();
