// View matrices of the cameras that show instances.
#pragma once

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct Instance;

// World-to-camera matrix of the camera that views the instance (its player's
// camera, else player 1's); the inverse of the camera transform below.
qel::Matrix4 CAMERA_GetInstanceCurrentViewMatrix(const Instance* instance);
// Camera-to-world matrix of the camera that views the instance (or null: the
// main camera). No camera modes exist yet: every instance is viewed by the one
// default camera, the identity until SetDefaultCameraTransform moves it.
qel::Matrix4 CAMERA_GetInstanceCameraTransform(const Instance* instance);
// Camera-to-world matrix of the player's current camera: the one camera for
// every player until camera modes exist.
class Player;
qel::Matrix4 CAMERA_GetPlayerCameraTransform(const Player* player);
// Vertical field of view (radians) of the player's camera for a view of
// `aspect`: 60 degrees until camera modes set their own.
float CAMERA_GetPlayerFov(const Player* player, float aspect);
// Places the default camera (start-up, cinematics stand-ins and tests).
void SetDefaultCameraTransform(const qel::Matrix4& cameraToWorld);

// The viewer data that matters for an instance: the override when one is set,
// else the viewing camera's position.
struct ViewerData {
    qel::Vector3 position;
};
ViewerData GetViewerPosition(const Instance* instance);
// Sets (or with null clears) the viewer override.
void SetViewerOverride(const qel::Vector3* position);
