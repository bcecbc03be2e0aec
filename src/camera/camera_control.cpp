#include "camera/camera_control.h"

#include "core/tracker/game_tracker.h"
#include "game/player/player_input.h"
#include "game/player/player_manager.h"
#include "input/input_controller.h"

namespace {

CameraControlBlock s_playerBlocks[PlayerManager::kMaxPlayers];
CameraControlBlock s_debugBlock;
bool s_player0Flag = true;

CameraControlBlock* ChooseBlock(Player* player) {
    if (gGT.stateFlags & kStateFlagDebugCamera) return &s_debugBlock;
    if (!player || s_player0Flag) player = PlayerManager::GetPlayer(0);
    if (!player) return nullptr;
    return CAMERA_GetPlayerControlBlock(PLAYER_GetResolvedIndex(player));
}

}  // namespace

CameraControlBlock* CAMERA_GetPlayerControlBlock(int32_t index) {
    return index >= 0 && index < PlayerManager::kMaxPlayers ? &s_playerBlocks[index] : nullptr;
}

CameraControlBlock& CAMERA_GetDebugControlBlock() { return s_debugBlock; }

void CAMERA_SetPlayer0Flag(bool on) { s_player0Flag = on; }
bool CAMERA_GetPlayer0Flag() { return s_player0Flag; }

void ResetPlayerCameraControl(Player* player) {
    if (CameraControlBlock* block = ChooseBlock(player)) *block = CameraControlBlock{};
}

void DeactivatePlayerCameraControl(Player* player) {
    if (CameraControlBlock* block = ChooseBlock(player)) block->active = 0;
}

void CAMERA_ResetControlBlocks() {
    for (CameraControlBlock& block : s_playerBlocks) block = CameraControlBlock{};
    s_debugBlock = CameraControlBlock{};
    s_player0Flag = true;
}

void CameraTakeControl() {
    gPlayerInputAllowed = false;
    INPUT_ClearAllControllers();
}
