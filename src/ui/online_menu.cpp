#include "ui/online_menu.h"

#include "net/network_manager.h"

namespace {
SessionSlotValues s_localSlot;
SessionSlotValues s_partnerSlot;
}  // namespace

SessionSlotValues& UI_GetLocalSlotValues() { return s_localSlot; }
SessionSlotValues& UI_GetPartnerSlotValues() { return s_partnerSlot; }

void ResetPlayerSlotStates(bool local, bool partner) {
    SessionSlotValues fresh;
    fresh.costumeIndex = IsNetworkHost() ? 0 : 1;
    if (local) s_localSlot = fresh;
    if (partner) s_partnerSlot = fresh;
}
