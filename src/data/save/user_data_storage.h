// The user-data storage state and the remote player's progress table. The
// state is reset while the game initialises its global data, before the file
// kinds (save games, screenshots, the profile) are registered again. Main
// thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "data/save/progress_table.h"

struct UserDataStorageState {
    int32_t state = 1;          // 1 idle, 2 ready, 7 while a request is pending
    int32_t requestType = 0;
    int32_t requestStatus = 1;  // 1 nothing pending, 2 posted
    void* requestData = nullptr;
    int32_t block[4] = {};
    uint64_t startTimeMs = 0;
    uint8_t byteFlag = 0;
    int32_t word = 0;
    int32_t registeredKinds = 0;
};
UserDataStorageState& USERDATA_GetStorageState();

// State 1 while it runs: the request fields cleared, the start time taken,
// every file kind removed, the remote progress table made when there is none
// (zeroed, flag bits 0 and 1 set, the word after them, the kind acquired
// last, 4 for none; an existing table keeps what it holds), the UI reader
// back at its start; then state 2.
void ResetUserDataStorage();

// The remote player's progress table, a view into a profile-sized copy of
// the partner's record kept apart from the save buffer; a null view until the
// first reset made it.
PlayerProgressTable SAVE_GetRemoteProgressTable();
// The whole remote record (kProfileRecordSize bytes); null likewise.
uint8_t* SAVE_GetRemoteProgressRecord();
// Frees the remote table (shutdown).
void SAVE_FreeRemoteProgressTable();
