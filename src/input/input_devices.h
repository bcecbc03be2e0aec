// The input layer's entry points used by the shell. Main thread only.
#pragma once
#include <cstdint>
#include <string>

struct InputDevice {
    std::string name;
    uint8_t vibration = 1;       // force feedback on
    uint8_t relativeMouse = 0;   // the combined keyboard-and-mouse device steers by relative motion
};

// Starts the input devices: player 1 gets the keyboard and mouse. False when
// input cannot start.
bool InitInput();
// Player 1's device (player2 false) or player 2's; null when none.
InputDevice* InputGetPlayerDevice(bool player2);
// Updates both players' controllers while input runs; returns 0.
int INPUT_UpdateAllControllers();
// Saves both devices' remapping under "Input" and "SecondaryInput".
void InputSaveRemapSettings();
// Releases the devices (normal shutdown).
void InputRelease();
// Releases everything on the fatal path.
void ShutdownInputDevices();

// Game pads: whether a pad library is present, and a pad's connected state.
bool XInputAvailable();
bool XInputGetState(int pad);
