/*
 * Writes a settings byte straight into the first live profile record or, for a guest in an online
 * session, parks it in one shared slot.
 */
#include "data/save/profile_byte_setting.h"

#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "net/network_manager.h"

namespace {
PendingProfileByte s_pending;
}  // namespace

bool SAVE_SetProfileByteSetting(int32_t offset, uint8_t value) {
    // Offsets 0 to 26063 pass; a rejected one leaves any pending byte as it was.
    if (offset < 0 || static_cast<uint32_t>(offset) >= kProfileRecordSize) return false;
    const NetworkManagerPC* net = GetNetworkManager();
    if (net != nullptr && net->IsInOnlineSession() && !net->IsHost()) {
        // A later refused write replaces this one, even at another offset.
        s_pending = PendingProfileByte{true, offset, value};
        return false;
    }
    SAVE_GetFirstLiveProfile()[offset] = value;
    return true;
}

const PendingProfileByte& SAVE_GetPendingProfileByte() { return s_pending; }
void SAVE_ClearPendingProfileByte() { s_pending = PendingProfileByte{}; }
