// Camera-control blocks: one per player and one global block the debug camera
// uses. A block is active while its flag is 1. Main thread only.
#pragma once
#include <cstdint>

class Player;

struct CameraControlBlock {
    uint8_t active = 1;
    int32_t request = 0;
    float blend = 0.0f;
};

// Player i's block (0 or 1), null otherwise; the debug camera's global block.
CameraControlBlock* CAMERA_GetPlayerControlBlock(int32_t index);
CameraControlBlock& CAMERA_GetDebugControlBlock();

// While set (it is at start), operations given a player act on player 0's block.
void CAMERA_SetPlayer0Flag(bool on);
bool CAMERA_GetPlayer0Flag();

// Activates the chosen block and clears its other values: the global block
// while the debug camera runs (game-state flag 0x100000), else the player's
// own, or player 0's when no player is given or the player-0 flag is set.
// Without such a player nothing happens.
void ResetPlayerCameraControl(Player* player);
// The same choice of block; its active flag becomes 0.
void DeactivatePlayerCameraControl(Player* player);

// A camera takes the controls from the players: the player code stops reading
// input and both input controllers are cleared.
void CameraTakeControl();

// Every block back to its start state and the player-0 flag set (tests).
void CAMERA_ResetControlBlocks();
