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
