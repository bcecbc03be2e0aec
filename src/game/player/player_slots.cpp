/*
 * Translates between pads, users and player slots, using the user manager, the network session and
 * one process-wide slot table. The user manager is asked first about a pad; the table serves local
 * play, while online results come from the players or from the host swap.
 */
#include "game/player/player_slots.h"

#include "game/player/player_manager.h"
#include "net/network_manager.h"

namespace {

// Constructed through Reset, so slot i starts on pad i with no character.
PlayerSlotTable s_slots;

// Online, the partner's machine hosts when it reports so: this machine's
// slot 0 is then the host's slot 1.
int32_t HostSwap(int32_t slot) {
    const UserManagerPC* users = GetUserManager();
    if (users != nullptr && users->FirstRemotePlayerIsHost()) return slot == 0 ? 1 : 0;
    return slot;
}

bool UserOfPad(int32_t pad, int32_t* user) {
    const UserManagerPC* users = GetUserManager();
    return users != nullptr && users->HasLocalPlayer(user, pad);
}

}  // namespace

PlayerSlotTable& PLAYER_GetSlotTable() { return s_slots; }

int32_t PLAYER_GetSlotForPad(int32_t pad) {
    int32_t user = -1;
    if (UserOfPad(pad, &user)) return PLAYER_GetLocalSlotForUser(user);
    if (NetworkManagerPC* net = GetNetworkManager(); net != nullptr && net->IsInOnlineSession()) {
        int32_t found = -1;
        // The loop does not stop at a match: with players 1 and 3 both on the pad, the result is
        // 3.
        for (int32_t i = 0; i < PlayerSlotTable::kSlots; ++i)
            if (const Player* player = PlayerManager::GetPlayer(i); player != nullptr && player->m_inputSlot == pad) found = i;
        return found;
    }
    // Counting down makes the highest slot win when several share a pad.
    for (int32_t slot = PlayerSlotTable::kSlots - 1; slot >= 0; --slot)
        if (s_slots.slots[slot].pad == pad) return slot;
    return -1;
}

int32_t PLAYER_GetUserSlotForPad(int32_t pad) {
    int32_t user = -1;
    if (UserOfPad(pad, &user)) return user;
    if (!IsOnlineGameActive()) return PLAYER_GetSlotForPad(pad);
    return -1;
}

int32_t PLAYER_GetLocalSlot(int32_t slot) {
    if (IsOnlineGameActive()) return HostSwap(slot);
    const PlayerSlot* entry = s_slots.Get(slot);
    if (entry == nullptr) return slot;   // no pad value outside the table
    // -1 means that no user or slot was found for the pad, and the slot then stands for itself.
    const int32_t local = PLAYER_GetUserSlotForPad(entry->pad);
    return local == -1 ? slot : local;
}

int32_t PLAYER_GetLocalSlotForUser(int32_t user) {
    if (NetworkManagerPC* net = GetNetworkManager(); net != nullptr && net->IsInOnlineSession()) return HostSwap(user);
    int32_t pad = -1;
    if (UserOfPad(user, &pad)) {
        for (int32_t slot = 0; slot < PlayerSlotTable::kSlots; ++slot)
            if (s_slots.slots[slot].pad == pad) return slot;
    }
    return user;
}
