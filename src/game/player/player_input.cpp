/*
 * Starts with player input allowed and registers a hook that allows it again.
 */
#include "game/player/player_input.h"

#include "input/input_controller.h"

bool gPlayerInputAllowed = true;

void PLAYER_InstallInputHooks() {
    INPUT_SetPlayerInputAllowedHook([] { gPlayerInputAllowed = true; });
}
