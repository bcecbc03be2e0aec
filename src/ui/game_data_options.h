// The game-data natives of options, display settings, controllers and the
// region (rows of NtUIGameData). Main thread only.
#pragma once
#include <cstdint>

// The region tests by nation id (GetUserGeoID's).
bool GameData_IsNationInRatingList(int32_t nation);
int32_t GameData_NationRatingGroup(int32_t nation);
// The language folder equals `folder`, case ignored.
bool GameData_IsLanguageFolder(const char* folder);
// Option 18's choice as the ratio x 10,000; another value keeps `current`.
int32_t GameData_AspectRatioFor(float option, int32_t current);
// Rebuilds the device settings from the options over the kept copy and
// applies them; the copy takes them only when the device did. False
// (nothing changed) without a device manager or when the device refused.
bool GameData_ApplyDisplaySettings();
// The pad's vibration byte (pad 0 the first player's device, any other the
// second's), then option 16 from either device's byte.
void GameData_SetPadVibration(bool on, int32_t pad);
float GameData_GetPadVibration(int32_t pad);
// The player's controller builds its action map from the preset, then every
// controller is reset; false (nothing done) for a player other than 0 or 1,
// a preset outside the list or a missing controller.
bool GameData_SetActionMapPreset(int32_t preset, int32_t player);

// Adds the rows to NtUIGameData's (after the type's own).
void UI_AddGameDataOptionRows();
