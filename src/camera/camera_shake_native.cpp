/*
 * Records shake requests in one shared log: a start raises the count and overwrites the last
 * player and data pointer, so only the newest request keeps its details.
 */
#include "camera/camera_shake_native.h"

#include "data/res/dtp_data_section.h"
#include "game/player/player_manager.h"

namespace {
CameraShakeLog s_log;
}

CameraShakeLog& GetCameraShakeLog() { return s_log; }

void CAMERA_StartShake(int32_t player, const void* shakeData) {
    ++s_log.count;
    s_log.lastPlayer = player;
    s_log.lastData = shakeData;
}

void CAMERA_StartPlayerShake(int32_t player, uint32_t shakeItemId) {
    if (const void* shake = DTP_GetLoadedData(shakeItemId)) CAMERA_StartShake(player, shake);
}

void CameraShake_StartForAllPlayers(uint32_t shakeItemId) {
    // Looked up once, so all players get the same data pointer.
    const void* shake = DTP_GetLoadedData(shakeItemId);
    if (!shake) return;
    const int32_t players = PlayerManager::GetSessionPlayerCount();
    for (int32_t i = 0; i < players; ++i) CAMERA_StartShake(i, shake);
}
