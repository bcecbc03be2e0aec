/*
 * Keeps small pieces of UI state in file-level variables: menu control for two players, a counter
 * array, two reset tallies and one byte. Menu input lives in the widget tree's uiInput array
 * instead, so control and input change independently. Functions taking an index check it first:
 * setters ignore a bad one, while getters answer false or null.
 */
#include "ui/ui_level_resets.h"

#include "ui/ui_managers.h"
#include "ui/widgets/widget_tree.h"

namespace {
UiCounter s_counters[kUiCounterCount];
int32_t s_messageStateResets = 0;
int32_t s_loadingStateResets = 0;
uint8_t s_deathResetByte = 0;
bool s_menuControl[2] = {false, false};
}  // namespace

void SetPlayersMenuControl(bool on) { s_menuControl[0] = s_menuControl[1] = on; }
void SetPlayerMenuControl(int32_t pad, bool on) {
    if (pad == 0 || pad == 1) s_menuControl[pad] = on;
}
void UI_SetMenuControl(int32_t player, bool on) { SetPlayerMenuControl(player, on); }
bool UI_HasMenuControl(int32_t player) { return (player == 0 || player == 1) && s_menuControl[player]; }
void SetPlayersMenuInput(bool on) {
    WidgetTree& tree = GetWidgetTree();
    tree.uiInput[0] = tree.uiInput[1] = on ? 1 : 0;
}
void SetPlayerMenuInput(int32_t pad, bool on) {
    if (pad == 0 || pad == 1) GetWidgetTree().uiInput[pad] = on ? 1 : 0;
}
bool UI_HasMenuInput(int32_t pad) { return (pad == 0 || pad == 1) && GetWidgetTree().uiInput[pad] != 0; }

// The pointer leads into a static array, so it stays valid after ResetUiCounters, which overwrites
// the values in place.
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
    // Without a HUD menu screen there is nothing to reset.
    if (HudMenuScreen* hud = GetHudMenuScreen()) hud->Reset();
}
