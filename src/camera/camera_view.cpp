#include "camera/camera_view.h"

namespace {
qel::Matrix4 s_cameraToWorld = qel::kMatrix4Identity;
bool s_hasOverride = false;
qel::Vector3 s_override;
}  // namespace

qel::Matrix4 CAMERA_GetInstanceCurrentViewMatrix(const Instance*) {
    qel::Matrix4 view;
    qel::Matrix4InvertRigid(view, s_cameraToWorld);
    return view;
}

qel::Matrix4 CAMERA_GetInstanceCameraTransform(const Instance*) { return s_cameraToWorld; }
qel::Matrix4 CAMERA_GetPlayerCameraTransform(const Player*) { return s_cameraToWorld; }

float CAMERA_GetPlayerFov(const Player*, float) { return 1.0471976f; }

void SetDefaultCameraTransform(const qel::Matrix4& cameraToWorld) { s_cameraToWorld = cameraToWorld; }

ViewerData GetViewerPosition(const Instance*) {
    ViewerData data;
    if (s_hasOverride) {
        data.position = s_override;
    } else {
        data.position = qel::Vector3(s_cameraToWorld.m[3][0], s_cameraToWorld.m[3][1], s_cameraToWorld.m[3][2], 0.0f);
    }
    return data;
}

void SetViewerOverride(const qel::Vector3* position) {
    s_hasOverride = position != nullptr;
    if (position) s_override = *position;
}
