// The players' action states as scripts see them (146 actions each, bit 0x10
// set on the frame an action is newly pressed) and the registry of script
// input values: the values listening for new presses and, per player 0 and 1,
// whether that player's presses are passed on. Least form: the action mapping
// that fills the states is not built yet; the states are set by whoever owns
// them (tests, later the action map). Main thread only.
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t kInputActionCount = 146;
constexpr uint8_t kInputActionNewPress = 0x10;

// Action 1..146 of player 0 or 1; 0 outside.
uint8_t INPUT_GetActionState(int32_t player, int32_t action);
void INPUT_SetActionState(int32_t player, int32_t action, uint8_t state);
void INPUT_ClearActionStates();

struct InputValueRegistry {
    std::vector<void*> values;   // the registered values, in registration order
    bool playerFlag[2] = {false, false};
};
InputValueRegistry& INPUT_GetValueRegistry();
