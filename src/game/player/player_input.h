// Whether the player code reads input: the cameras switch it off when they
// take over, and flushing the input controllers switches it on again.
#pragma once

// True at start.
extern bool gPlayerInputAllowed;

// Lets InputFlushControllers switch the player's input on (installed once at
// game initialisation).
void PLAYER_InstallInputHooks();
