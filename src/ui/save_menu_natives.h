// The native types of the save, load, profile and experience-adjustment
// menus, and the two bound with fixed answers only. Each works on the one
// global screen handle of its menu (the value it is called on is ignored):
// the menus open and close their screens, commit and restore progress
// through the save system, list the saved games and test the players' level
// progress. Main thread only.
#pragma once
#include <cstdint>
#include <string>

// The level progress test (flags 0-2, or -1 for none set) of a level below
// 40: in an online session or lobby player 0 must pass and, with two
// session players, player 1 too; in local play either passes.
bool SaveMenu_LevelProgressTest(int32_t level, int32_t flag);
// Sets flags 0 to `flag` of the level for every session player (below 40).
void SaveMenu_SetLevelFlag(int32_t level, int32_t flag);
// The position of the last order entry whose level passes the test; -1.
int32_t SaveMenu_FindLastLevelWithFlag(int32_t flag);
// Among the current slot list's entries with that key byte (every entry
// when `all`), the newest; the first on equal times; -1 when none.
int32_t SaveMenu_NewestSlot(int32_t key, bool all);
// The file name of save-game record `index`, cut once its measured width
// passes 180 with "..." after the character that passed it; at most 256
// bytes are copied. "" for an index outside the listed records.
std::string LoadMenu_SaveName(int32_t index);
// The has-continue-point test for `players` (0 or less: the session count).
bool LoadMenu_CanContinue(int32_t players);
// The level of the continue point for the session count; -1 none.
int32_t LoadMenu_ContinueLevel();
// A restore request of the load menu (value, mode, player).
void LoadMenu_RequestRestore(int32_t value, int32_t mode, int32_t player);

// The global handles of the profile, save, load and experience menus, made
// and loaded from the general bank's classes (a menu the bank names no class
// for keeps an empty handle); run by the global-data set-up.
void UI_LoadMenuHandles();

void UI_RegisterSaveMenuClasses();
