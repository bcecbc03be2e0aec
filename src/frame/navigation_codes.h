// The menu navigation codes rebuilt every frame from player 0's actions:
// at most four, in a fixed order of precedence. Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t kMaxNavigationCodes = 4;

// What the codes are read from: the pressed state of actions 0-31 and axes 0
// and 1.
struct NavigationInput {
    bool pressed[32] = {};
    float axis[2] = {};
};

// Adds a code unless four are listed already.
void MENU_PushNavigationCode(int32_t code);
// Clears the list and reads the codes from `input`.
void MENU_ReadNavigationCodesFrom(const NavigationInput& input);
// Clears the list and reads player 0's actions (players carry no action
// records yet: the list stays empty).
void MENU_ReadNavigationCodes();
// The codes, then the default menu manager's tick.
void MENU_UpdateNavigationInput();
// Empties the list (leaving play: no code outlives its frame).
void MENU_ClearNavigationCodes();
int32_t MENU_GetNavigationCodeCount();
const int32_t* MENU_GetNavigationCodes();
