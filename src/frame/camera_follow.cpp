/*
 * Moves one instance's root bone to the camera by overwriting only the translation in its first
 * bone matrix.
 */
#include "frame/camera_follow.h"

#include "camera/camera_view.h"

namespace {
// Constant-initialised, so the handle is usable before any dynamic initialiser runs.
constinit qel::InstanceHandle s_cameraFollow;
}  // namespace

qel::InstanceHandle& CameraFollowInstance() { return s_cameraFollow; }

void CameraFollowInstance_Update() {
    Instance* instance = s_cameraFollow.Get();
    if (instance == nullptr || instance->boneMatrices == nullptr) return;
    const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(nullptr);
    float* row = instance->boneMatrices[0].m[3];
    row[0] = camera.m[3][0];
    row[1] = camera.m[3][1];
    row[2] = camera.m[3][2];
}
