// Game initialisation, run once at the start of the main loop.
#pragma once

// Makes the game ready; false when it cannot start (the main loop then runs
// its short clean-up). This form sets up what the loop needs: the game-flow
// states (which clears the quit request), the script manager, input, sound and
// one frame update.
bool InitGame();
