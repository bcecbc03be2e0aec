// The camera-shake script type's native 1: starts, on every player's camera,
// the shake described by the data-table item whose id the script object holds.
#pragma once
#include <cstdint>

// Starts the shake of data-table item `shakeItemId` (sub-type 50) for every
// player of the session; nothing when the item is not loaded.
void CameraShake_StartForAllPlayers(uint32_t shakeItemId);

// Starts a shake on one player's camera. Least form until the camera modes
// exist: the request is recorded.
void CAMERA_StartShake(int32_t player, const void* shakeData);
// The shake of data-table item `shakeItemId` on player `player`'s camera;
// nothing when the item is not loaded.
void CAMERA_StartPlayerShake(int32_t player, uint32_t shakeItemId);
struct CameraShakeLog {
    int32_t count = 0;
    int32_t lastPlayer = -1;
    const void* lastData = nullptr;
};
CameraShakeLog& GetCameraShakeLog();
