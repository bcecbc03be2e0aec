// The game-data natives of levels, game modes, difficulty and players (rows
// of NtUIGameData). A level is named by its level-progression index, its
// place in the current game mode's level table (LevelTable: the mode's level
// set); the progression order lists such indices. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The level name of entry `index` of the current mode's table (its object's
// name in the object list); "" outside the table or without a name.
const char* GameData_LevelName(int32_t index);
// The position in the current mode's order of the first entry whose level
// name equals `name` exactly; -1 when none does (or for null).
int32_t GameData_FindProgressionByName(const char* name);
// The position of the first entry equal to `index`; -1 when none is.
int32_t GameData_FindProgressionById(int32_t index);
int32_t GameData_ProgressionCount();
// Entry `position` of the order of `mode` (below 0: the current mode); -1
// for a position outside the order or a mode without a level table.
int32_t GameData_LevelProgression(int32_t mode, int32_t position);
// The level-progression index of the current stream unit's level record; -1
// without one.
int32_t GameData_CurrentLevelProgression();
bool GameData_IsLevelFlagClear();
// The menu key word of the current stream unit's level, when its
// level-progression index lies inside the current mode's level table and the
// entry has one; null otherwise.
const char* GameData_CurrentLevelMenuKey();
// The first player's camera target on the level's map, turned by pi/4
// about z; zero without the target or the level's map block.
qel::Vector4 GameData_PlayerMapPosition();

// Content packs 1-3 on a "combat" level give 2; else a client's override
// when set; else the profile's difficulty.
int32_t GameData_GetDifficulty();
// Nothing where the level fixes it; a client keeps it as its override; the
// host and a lone player store it in the profile (the host tells the
// partner).
void GameData_SetDifficulty(int32_t value);
// Entry n of the difficulty list (the global game data's, GlobalGameData:
// the general bank's mode list); false (nothing) outside it.
bool GameData_SetDifficultyByIndex(int32_t n);
// The entry's name text; "" outside the list.
const char* GameData_DifficultyName(int32_t n);
void GameData_SetTutorial(bool on);
bool GameData_GetTutorial();

// Bits 0-19 of every session player's flag bits; -1 all of them; other bits
// do nothing.
void GameData_SetPlayerFlagBit(int32_t bit, bool on);
bool GameData_IsPlayerFlagBitSet(int32_t bit);

// 3 for mode 0 and a mode whose file-system slot holds a mounted layer, else 0.
int32_t GameData_GameModeAvailability(int32_t mode);
// The mode becomes current when available (returned); else its availability.
int32_t GameData_SetGameMode(int32_t mode);

// The object id the last RequestObjectByName remembered.
int32_t GameData_RequestedObjectId();

// Adds the rows to NtUIGameData's.
void UI_AddGameDataLevelRows();
