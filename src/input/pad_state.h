// What each game pad reports to the game between controller updates: whether
// it is active (attached and readable), and its flag bytes. The window
// system's pad arrivals and removals set the activity; the controller update
// writes the flags. Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t kInputPadCount = 4;
// The pad's start button asks for the pause.
constexpr uint8_t kPadInputFlagStart = 0x10;
// The pad asks for the objective screen.
constexpr uint8_t kPadSecondFlagObjectives = 0x10;

struct PadState {
    bool active = false;
    uint8_t inputFlags = 0;
    uint8_t secondFlags = 0;
};

// Pad `pad` (0..3); null outside.
PadState* INPUT_GetPadState(int32_t pad);
// Sets the pad's activity; a pad that goes inactive loses its flags. Outside
// 0..3 nothing happens.
void INPUT_SetPadActive(int32_t pad, bool active);
// False outside 0..3.
bool INPUT_IsPadActive(int32_t pad);
// Every pad inactive with no flags (start-up, tests).
void INPUT_ResetPadStates();
