// The interface's small states that a level load or a death reset starts
// again: the HUD counters, the message state, the loading state and the
// death-reset byte. Least forms where the screens that show them are not
// built: the resets are counted so the flows that run them can be checked.
// Main thread only.
#pragma once
#include <cstdint>

// The nine animated counters the HUD shows (a value running towards its
// target).
struct UiCounter {
    float current = 0.0f;
    float target = 0.0f;
};
constexpr int32_t kUiCounterCount = 9;
// Counter `index` (0..8); null outside.
UiCounter* UI_GetCounter(int32_t index);
// Every counter's current and target value to 0.
void ResetUiCounters();

// The interface's message state (what the message screens show) starts
// again; counted.
void UI_ResetMessageState();
int32_t UI_MessageStateResets();

// The loading screen's state for a new load; counted.
void UI_ResetLoadingState();
int32_t UI_LoadingStateResets();

// The interface's death-reset byte (shown while a reset runs).
void UI_SetDeathResetByte(uint8_t value);
uint8_t UI_GetDeathResetByte();

// Which players may drive the menus (menu control) and whose buttons reach
// the menus' widgets (menu input, the widget tree's per-pad bytes that
// DispatchButtonsToWidgets reads), one byte per pad. Both take control when
// a level starts. A pad other than 0 and 1 is ignored.
void SetPlayersMenuControl(bool on = true);
void SetPlayerMenuControl(int32_t pad, bool on);
void UI_SetMenuControl(int32_t player, bool on);
// False for a player other than 0 and 1.
bool UI_HasMenuControl(int32_t player);
void SetPlayersMenuInput(bool on);
void SetPlayerMenuInput(int32_t pad, bool on);
bool UI_HasMenuInput(int32_t pad);

// The HUD menu's reset (a level starts or play restarts); nothing without a
// HUD.
void UI_ResetHudMenu();
