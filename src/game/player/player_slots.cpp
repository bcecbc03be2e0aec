#include "game/player/player_slots.h"

#include "game/player/player_manager.h"
#include "net/network_manager.h"

namespace {

PlayerSlot s_slots[kPlayerSlotCount] = {{-1, 0}, {-1, 1}, {-1, 2}, {-1, 3}};

}  // namespace

PlayerSlot* PLAYER_GetSlot(int32_t slot) {
    return slot >= 0 && slot < kPlayerSlotCount ? &s_slots[slot] : nullptr;
}

void PLAYER_ResetSlots() {
    for (int32_t i = 0; i < kPlayerSlotCount; ++i) s_slots[i] = PlayerSlot{-1, i};
}

namespace {

bool Online() {
    const NetworkManagerPC* nm = GetNetworkManager();
    return nm != nullptr && nm->IsInOnlineSession();
}

// This machine joined a session whose host is the partner.
bool PartnerIsHost() {
    const NetworkManagerPC* nm = GetNetworkManager();
    return nm != nullptr && nm->HasPartner() && !nm->IsHost();
}

int32_t HostSwap(int32_t slot) {
    if (PartnerIsHost()) return slot == 0 ? 1 : 0;
    return slot;
}

}  // namespace

int32_t PLAYER_GetSlotForPad(int32_t pad) {
    int32_t user = -1;
    if (const UserManagerPC* users = GetUserManager(); users != nullptr && users->HasLocalPlayer(&user, pad))
        return PLAYER_GetLocalSlotForUser(user);
    if (Online()) {
        int32_t found = -1;
        for (int32_t i = 0; i < kPlayerSlotCount; ++i)
            if (const Player* p = PlayerManager::GetPlayer(i); p != nullptr && p->padIndex == pad) found = i;
        return found;
    }
    for (int32_t slot = kPlayerSlotCount - 1; slot >= 0; --slot)
        if (s_slots[slot].pad == pad) return slot;
    return -1;
}

int32_t PLAYER_GetUserSlotForPad(int32_t pad) {
    int32_t user = -1;
    if (const UserManagerPC* users = GetUserManager(); users != nullptr && users->HasLocalPlayer(&user, pad)) return user;
    if (!Online()) return PLAYER_GetSlotForPad(pad);
    return -1;
}

int32_t PLAYER_GetLocalSlot(int32_t slot) {
    if (Online()) return HostSwap(slot);
    const PlayerSlot* s = PLAYER_GetSlot(slot);
    if (s == nullptr) return slot;
    const int32_t mapped = PLAYER_GetUserSlotForPad(s->pad);
    return mapped == -1 ? slot : mapped;
}

int32_t PLAYER_GetLocalSlotForUser(int32_t user) {
    if (Online()) return HostSwap(user);
    if (const UserManagerPC* users = GetUserManager()) {
        for (int32_t pad = 0; pad < UserManagerPC::kMaxPads; ++pad) {
            int32_t mapped = -1;
            if (!users->HasLocalPlayer(&mapped, pad) || mapped != user) continue;
            for (int32_t slot = 0; slot < kPlayerSlotCount; ++slot)
                if (s_slots[slot].pad == pad) return slot;
            break;
        }
    }
    return user;
}
