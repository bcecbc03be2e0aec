// NtUIGameData: the native type through which the compiled menu and HUD
// scripts read and change the game's state. Its 192 natives act on game-wide
// singletons; the flow, menu, pause and movie natives and the script-held
// flags are bound here, the natives of levels, options and save slots join
// from their own files (game_data_levels, game_data_options,
// game_data_save_texts), and the game flow adds the ones that drive it
// (starting and leaving levels, pausing). Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t kGameDataNativeCount = 192;

// The script value word (start -1).
int32_t& GameData_ScriptValue();
// The movie request with the game mode's suffix ("_vx" in mode 4, "_zq" in
// mode 5): the name is cut so that it and the suffix hold at most 255
// characters. Sets the pause-after-movie byte when the request contains
// "scene3". A null name does nothing.
void GameData_RequestMovie(const char* name, bool flag);
// Natives 24 and 180: false without a manager or for an id outside 0-53.
bool GameData_RequestMenuState(int32_t id, bool record);
// Native 31 (direction 0, below or above 0).
void GameData_RequestCoopMenuState(int32_t direction);
// The level menu state with fallback: the current level's own menu (by its
// key word, below); without one 54 (none) for 0, the co-op lobby state above
// 0, the player-count state below.
int32_t GameData_LevelMenuState(int32_t fallback);
// The level's own menu by its key word: of the menu ids 0-53 on the online
// side or not (as `online`), the last whose screen class name (from
// `screenClassName`, null: none) holds the key, letter case aside; -1 when
// none does or without a key.
int32_t GameData_FindLevelMenu(const char* key, bool online, const char* (*screenClassName)(int32_t menuId));
// The online menu states (native 11) and the online in-game ones (12).
bool GameData_IsOnlineMenuState(int32_t id);
bool GameData_IsOnlineGameMenuState(int32_t id);
// Native 44: the pause's way back to the front end for flow codes 2 and 3.
int32_t GameData_RequestFrontEndFromPause();
// Native 77.
void GameData_RequestQuit();
// The partner changed its level or character: the current online menu state
// hears it (nothing while a co-op session flag is set).
void NotifyPartnerLevelChanged();
void NotifyPartnerCharacterChanged();
// The game mode the movie suffix follows (the selected content pack).
int32_t GameData_GameMode();

// Registers the type's table (the rows the game flow adds join it).
void UI_RegisterGameDataClass();
