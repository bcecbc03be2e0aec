// The player's camera view block at birth and tear-down, and the camera
// manager a player's queries go to. Main thread only.
#pragma once

class CameraManager;
class Player;

// The manager of CAMERA_ManagerForPlayer (the debug manager in debug mode,
// else the player's own, the first player's for null); null without one.
CameraManager* Player_GetCameraManager(const Player* player);
// The eight effect slots of the view block that applies to the player (the
// debug block in debug mode, the first player's for null or a shared view)
// emptied.
void PlayerCamera_ClearEffectSlots(Player* player);
// That block back at its start: no override (its vectors and words zero),
// valid, its effect slots empty (the debug block keeps its own); then the
// manager's state is reset.
void PlayerCamera_Reset(Player* player);
