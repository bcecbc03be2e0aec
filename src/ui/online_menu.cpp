#include "ui/online_menu.h"

#include "net/network_manager.h"

namespace {
OnlineScreenEventHook s_hook = nullptr;
}  // namespace

void UI_SetOnlineScreenEventHook(OnlineScreenEventHook hook) { s_hook = hook; }

void UiMenuStateOnline::RaiseScreenEvent(int32_t event, uint32_t word) const {
    if (screen == nullptr || s_hook == nullptr || event < 0 || event > 11) return;
    const bool withWord = event == 0 || event == 8;
    s_hook(screen, event, withWord ? 1 : 0, withWord ? &word : nullptr);
}

void UiMenuStateOnlineInGame::RaiseScreenEvent8(uint32_t word) const {
    if (screen == nullptr || s_hook == nullptr) return;
    s_hook(screen, 8, 1, &word);
}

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
