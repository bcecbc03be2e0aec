// Game initialisation, run once at the start of the main loop.
#pragma once

// Makes the game ready; false when it cannot start (the main loop then runs
// its short clean-up). This form sets up what the loop needs: the game-flow
// states (which clears the quit request), the script manager, input, sound and
// one frame update.
bool InitGame();

// Hands the per-user settings to the sound layer, the mouse, the input devices
// and the game options table (whose routines must be in place). A subtitle
// language outside -1..12, or 6 or 8, becomes -1.
void ApplyUserSettings();
