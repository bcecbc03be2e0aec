// Resetting and switching off a player's camera view block, and a camera
// taking the controls from the players. Main thread only.
#pragma once

class Player;

// A player's camera is initialised (start-up, a joining partner): the block
// that applies to the player (the debug block in debug mode; the first
// player's when none is given or the players share one view) is valid again
// with tan half FOV 1, no override and cleared culling planes; then, for a
// given player outside debug mode, its camera shakes are set up.
void ResetPlayerCameraControl(Player* player);
// The same choice of block; it is no longer valid.
void DeactivatePlayerCameraControl(Player* player);

// A camera takes the controls from the players: the player code stops reading
// input and both input controllers are cleared.
void CameraTakeControl();
