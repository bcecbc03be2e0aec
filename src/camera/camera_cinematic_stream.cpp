/*
 * Turns the cinematic camera of a player's manager on for one request type and off again if it is
 * active, doing nothing when no manager is found.
 */
#include "camera/camera_cinematic_stream.h"

#include "camera/camera_manager.h"

int32_t CAMERA_Request(int32_t type, const Player* player) {
    CameraManager* cameras = CAMERA_ManagerForPlayer(player);
    if (cameras == nullptr || type != kCameraRequestCinematicStream) return 0;
    cameras->ActivateCinematicCamera(0);
    return 1;
}

void CAMERA_EndCinematicStream(const Player* player) {
    CameraManager* cameras = CAMERA_ManagerForPlayer(player);
    if (cameras != nullptr && cameras->IsCinematicActive()) cameras->DeactivateCinematicCamera();
}
