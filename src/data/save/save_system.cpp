/*
 * Turns menu requests into an operation state for the sequencer. Each start first checks for idle,
 * then sets up the request's data and sets the state last, so a refused start leaves the state as
 * it was.
 */
#include "data/save/save_system.h"

#include "data/save/local_save.h"
#include "data/save/save_game_info.h"
#include "net/userdata/pc_user_data_manager.h"

namespace {

// The sequencer's request states: save with a new listing, load, listing.
constexpr int32_t kRequestSave = 1, kRequestLoad = 8, kRequestListing = 15;

}  // namespace

bool SAVESYS_IsIdle() { return SAVE_GetOperationState() == kUserDataRequestIdle; }

bool SAVESYS_StartEnumeration() {
    if (!SAVESYS_IsIdle()) return false;
    // Emptied first, since the callback set next fills this same table.
    ClearSaveList();
    SAVE_SetEnumerationCallback(&ListSaveFile);
    SAVE_StartEnumeration(UserDataSaveFolder());
    SAVE_SetOperationState(kRequestListing);
    return true;
}

bool SAVESYS_StartSave(const char16_t* name) {
    if (!SAVESYS_IsIdle() || name == nullptr || !SAVE_SetRequestName(name)) return false;
    SAVE_SetCurrentSaveName(name);
    SAVE_SetOperationState(kRequestSave);
    return true;
}

bool SAVESYS_StartLoad(int32_t index) {
    // The count never exceeds 32, so the autosave's index 32 is refused here even though
    // SAVE_GetSaveGameInfo accepts it.
    if (!SAVESYS_IsIdle() || index < 0 || index >= SaveCount()) return false;
    const SaveListEntry* entry = SAVE_GetSaveGameInfo(index);
    if (entry == nullptr || !SAVE_SetRequestName(entry->name.c_str())) return false;
    SAVE_SetSelectedSaveName(entry->name.c_str());
    SAVE_SetOperationState(kRequestLoad);
    return true;
}
