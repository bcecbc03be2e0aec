#include "ui/ui_level_resets.h"

#include "ui/ui_managers.h"

namespace {
UiCounter s_counters[kUiCounterCount];
int32_t s_messageStateResets = 0;
int32_t s_loadingStateResets = 0;
uint8_t s_deathResetByte = 0;
bool s_menuControl[2] = {false, false};
}  // namespace

void SetPlayersMenuControl() { s_menuControl[0] = s_menuControl[1] = true; }
void UI_SetMenuControl(int32_t player, bool on) {
    if (player == 0 || player == 1) s_menuControl[player] = on;
}
bool UI_HasMenuControl(int32_t player) { return (player == 0 || player == 1) && s_menuControl[player]; }

UiCounter* UI_GetCounter(int32_t index) {
    return index >= 0 && index < kUiCounterCount ? &s_counters[index] : nullptr;
}

void ResetUiCounters() {
    for (UiCounter& counter : s_counters) counter = UiCounter{};
}

void UI_ResetMessageState() { ++s_messageStateResets; }
int32_t UI_MessageStateResets() { return s_messageStateResets; }

void UI_ResetLoadingState() { ++s_loadingStateResets; }
int32_t UI_LoadingStateResets() { return s_loadingStateResets; }

void UI_SetDeathResetByte(uint8_t value) { s_deathResetByte = value; }
uint8_t UI_GetDeathResetByte() { return s_deathResetByte; }

void UI_ResetHudMenu() {
    if (HudMenuScreen* hud = GetHudMenuScreen()) hud->Reset();
}
