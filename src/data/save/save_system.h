// The save system's operations as the menus start them: listing the save
// folder, saving under a name and loading a listed save. Each only marks the
// request for the user-data sequencer that the main loop steps, and each is
// refused (false) while another operation runs, so one never overwrites the
// request of another. Main thread only.
#pragma once
#include <cstdint>

// No operation is running.
bool SAVESYS_IsIdle();
// Lists the save folder's saves into the save list again.
bool SAVESYS_StartEnumeration();
// Writes the committed game to "<save folder><name>.vemrasave"; false (no
// save) for a name that is not a plain file name.
bool SAVESYS_StartSave(const char16_t* name);
// Reads listed save `index` (0 to SaveCount() - 1); false outside.
bool SAVESYS_StartLoad(int32_t index);
