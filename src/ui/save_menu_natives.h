// The native types of the save, load, profile and experience-adjustment
// menus, and the two bound with fixed answers only. Each works on the one
// global screen handle of its menu (the value it is called on is ignored):
// the menus open and close their screens, commit and restore progress
// through the save system, list the saved games and test the players' level
// progress. Main thread only.
#pragma once
#include <cstdint>
#include <string>

// The level progress test (LevelProgressRecord::HasFlag: flags 0-2 of the
// entry's flag word, or -1 for none set) of a level below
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
// The has-continue-point test for `players` (0 or less: the session count):
// the first profile's reached marker and last level for that count stand
// for the progression record's (ProgressionRecord) continue flags and index.
bool LoadMenu_CanContinue(int32_t players);
// The level of the continue point for the session count, from the current
// level set (CurrentLevelSet); -1 none.
int32_t LoadMenu_ContinueLevel();
// The load menu's restore request, RequestRestore (value, mode, player):
// nothing before the save system (SaveSystem) has its buffers or for a
// player of 2 or more; the player's save-state record (SaveStateRecord) is
// not kept in this game, so mode 2 clears nothing first.
void LoadMenu_RequestRestore(int32_t value, int32_t mode, int32_t player);

// The global handles of the profile, save, load and experience menus, made
// and loaded from the general bank's classes (a menu the bank names no class
// for keeps an empty handle); run by the global-data set-up.
void UI_LoadMenuHandles();

void UI_RegisterSaveMenuClasses();
