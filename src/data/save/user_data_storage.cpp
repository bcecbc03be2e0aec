/*
 * Owns the storage state and the remote progress record. ResetUserDataStorage takes the state
 * through 1 to 2 and allocates the record if there is none. The table view does not own the bytes
 * it points at, so a view must not be used after SAVE_FreeRemoteProgressTable.
 */
#include "data/save/user_data_storage.h"

#include <cstring>

#include "core/util/time_util.h"
#include "net/userdata/user_data_slots.h"
#include "ui/ui_tables.h"

namespace {
UserDataStorageState s_state;
std::unique_ptr<uint8_t[]> s_remoteProgress;
}  // namespace

UserDataStorageState& USERDATA_GetStorageState() { return s_state; }

void ResetUserDataStorage() {
    s_state.state = 1;
    s_state.requestType = 0;
    s_state.requestStatus = 1;
    s_state.requestData = nullptr;
    std::memset(s_state.block, 0, sizeof s_state.block);
    s_state.startTimeMs = qel::GetTimeMilliseconds();
    s_state.byteFlag = 0;
    s_state.word = 0;
    s_state.registeredKinds = 0;
    USERDATA_ClearSlotTypes();
    if (!s_remoteProgress) {
        s_remoteProgress = std::make_unique<uint8_t[]>(kProfileRecordSize);
        std::memset(s_remoteProgress.get(), 0, kProfileRecordSize);
        // Taken only once the record exists and is zeroed, because the flags are set through this
        // view into those bytes.
        PlayerProgressTable table = SAVE_GetRemoteProgressTable();
        table.SetFlag(0);
        table.SetFlag(1);
        ProfileStoreU32(s_remoteProgress.get(), profile::kLastKind, PlayerProgressTable::kKindNone);
    }
    UI_ResetReaderPosition();
    // Set last, so state 2 means the steps above are done.
    s_state.state = 2;
}

PlayerProgressTable SAVE_GetRemoteProgressTable() { return PlayerProgressTable::OfRecord(s_remoteProgress.get()); }
uint8_t* SAVE_GetRemoteProgressRecord() { return s_remoteProgress.get(); }
void SAVE_FreeRemoteProgressTable() { s_remoteProgress.reset(); }
