// What the online menus keep of the session's player slots. The online menu
// states themselves (and their screen events) are menu states of ui/flow.
// Main thread only.
#pragma once
#include <cstdint>

#include "ui/flow/menu_states.h"

// The pre-game values of a player slot that the online menus show and send
// to the partner: its controller state, ready flag and costume.
struct SessionSlotValues {
    int32_t controllerState = 1;
    uint8_t ready = 0;
    int32_t costumeIndex = 0;
};
SessionSlotValues& UI_GetLocalSlotValues();
SessionSlotValues& UI_GetPartnerSlotValues();
// Each chosen slot starts again: controller state 1, not ready, costume 1
// when this machine does not host, else 0.
void ResetPlayerSlotStates(bool local, bool partner);
// Raised on a client when the partner's controller state changes (the
// set-up screens read and clear it).
bool UI_ControllerStateChanged();
void UI_SetControllerStateChanged(bool on);
// The partner's word on the objective pop-up (state 0 closes it) and on the
// tutorial pop-up (state 0 closes it, state 2 takes it away at once, as a
// popup's removal does). Only a popup of the named-object list whose screen
// is on top of the focus stack is acted on; other states do nothing.
void UI_TakeObjectivePopupState(uint8_t state);
void UI_TakeTutorialPopupState(uint8_t state);
// The controller-state lock: the screen on top of the focus stack has its
// third screen byte set (the screen natives' SetScreenFlag), so the partner's
// controller-state changes are not flagged to it.
bool UI_ActiveScreenHoldsControllerStateLock();
