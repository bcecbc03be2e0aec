#include "ui/online_menu.h"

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
