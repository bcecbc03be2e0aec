// The profile-ready flag: set once the players' profiles are in place (the
// main menu's entry, the profile login's sign-in step) and read by the save
// code: while it is clear saving is off, so a level-progress commit marks no
// save as due. One global byte for the menus and the save code. Main thread
// only.
#pragma once
#include <cstdint>

uint8_t SAVE_GetProfileReady();
void SAVE_SetProfileReady(uint8_t value);

// The save a level-progress commit that stores marks as due while saving is
// on (SAVE_CommitLevelProgress); cleared by whoever writes it.
bool SAVE_IsSavePending();
void SAVE_ClearSavePending();
