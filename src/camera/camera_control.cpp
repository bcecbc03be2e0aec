/*
 * Puts a player's camera view block into its start state or marks it invalid, and stops player
 * input when a camera takes over.
 */
#include "camera/camera_control.h"

#include "camera/camera_shakes.h"
#include "camera/camera_view.h"
#include "camera/player_camera.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_input.h"
#include "input/input_controller.h"

void ResetPlayerCameraControl(Player* player) {
    PlayerCamera* block = GetPlayerCameraBlock(player);
    // Without a block nothing happens, and the shakes are not set up either.
    if (block == nullptr) return;
    block->valid = 1;
    block->tanHalfFov = 1.0f;
    block->overrideActive = 0;
    for (int32_t i = 0; i < PlayerCamera::kPlaneCount; ++i) {
        block->planeNormals[i] = qel::Vector4();
        block->planeOffsets[i] = 0.0f;
    }
    if (player != nullptr && (gGT.stateFlags & kStateFlagDebugCamera) == 0) CAMERA_InitShakeSystem(player);
}

void DeactivatePlayerCameraControl(Player* player) {
    // Only the valid mark is cleared; FOV, override and planes keep their values.
    if (PlayerCamera* block = GetPlayerCameraBlock(player)) block->valid = 0;
}

void CameraTakeControl() {
    gPlayerInputAllowed = false;
    INPUT_ClearAllControllers();
}
