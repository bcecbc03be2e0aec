#include "ui/online_menu.h"

#include "net/network_manager.h"

namespace {
SessionSlotValues s_localSlot;
SessionSlotValues s_partnerSlot;
bool s_controllerStateChanged = false;
}  // namespace

SessionSlotValues& UI_GetLocalSlotValues() { return s_localSlot; }
SessionSlotValues& UI_GetPartnerSlotValues() { return s_partnerSlot; }

void ResetPlayerSlotStates(bool local, bool partner) {
    SessionSlotValues fresh;
    fresh.costumeIndex = IsNetworkHost() ? 0 : 1;
    if (local) s_localSlot = fresh;
    if (partner) s_partnerSlot = fresh;
}

bool UI_ControllerStateChanged() { return s_controllerStateChanged; }
void UI_SetControllerStateChanged(bool on) { s_controllerStateChanged = on; }

void UI_TakeObjectivePopupState(uint8_t) {}
void UI_TakeTutorialPopupState(uint8_t) {}
