/*
 * Puts the view block and the camera manager a player resolves to back to their starting state.
 * The two are looked up separately, so the manager is reset even when there is no block.
 */
#include "camera/player_camera_reset.h"

#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "camera/player_camera.h"

CameraManager* Player_GetCameraManager(const Player* player) { return CAMERA_ManagerForPlayer(player); }

void PlayerCamera_ClearEffectSlots(Player* player) {
    PlayerCamera* block = CAMERA_ResolveView(player).block;
    if (block == nullptr) return;
    // A pointer handed out by StartEffect still points at its slot, which is now free for another
    // effect.
    for (CameraEffectSlot& slot : block->effects) slot = CameraEffectSlot{};
}

void PlayerCamera_Reset(Player* player) {
    PlayerCamera* block = CAMERA_ResolveView(player).block;
    if (block != nullptr) {
        // While this stays set, CAMERA_UpdatePlayerCamera leaves the block alone.
        block->overrideActive = 0;
        block->valid = 1;
        for (qel::Matrix4* m : {&block->overrideCameraMatrix, &block->overrideViewMatrix})
            for (auto& row : m->m)
                for (float& v : row) v = 0.0f;
        block->overrideRotation = qel::Vector4();
        block->overrideFov = 0.0f;
        if (block != &CAMERA_GetDebugBlock()) PlayerCamera_ClearEffectSlots(player);
    }
    if (CameraManager* manager = Player_GetCameraManager(player)) manager->ResetState();
}
