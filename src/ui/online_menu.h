// The online menu states as the script side sees them: they raise the online
// screen object's events 0-11 (events 0 and 8 with one word, the others with
// none); the in-game online menu raises event 8. Least form: the menu states'
// own work is not built; the script library installs how an event reaches
// the screen object (the UI sits below the script system). Main thread only.
#pragma once
#include <cstdint>

// Raises online screen event `event` on `screen` (a script object) with
// `argc` words.
using OnlineScreenEventHook = void (*)(void* screen, int32_t event, int32_t argc, const uint32_t* args);
void UI_SetOnlineScreenEventHook(OnlineScreenEventHook hook);

class UiMenuStateOnline {
public:
    // The screen object the state drives (null: none).
    void* screen = nullptr;
    // Events outside 0-11 and a state without a screen or hook raise nothing;
    // `word` goes with events 0 and 8 only.
    void RaiseScreenEvent(int32_t event, uint32_t word = 0) const;
};

class UiMenuStateOnlineInGame {
public:
    void* screen = nullptr;
    // Event 8 with its word.
    void RaiseScreenEvent8(uint32_t word) const;
};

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
