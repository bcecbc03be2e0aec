// The camera queries: how the rest of the game reads a player's view. Each
// resolves whose view applies (the debug block and manager in debug mode;
// else the player's block, the first player's when none is given or the
// players share one view; the player's manager, else the first player's),
// then answers from the block's override while it holds one, else from the
// manager's current camera. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class CameraManager;
class Player;
struct Instance;
struct PlayerCamera;
struct StreamUnit;

// The view that applies to a player (null: the first player's).
struct CameraViewRef {
    PlayerCamera* block = nullptr;
    CameraManager* manager = nullptr;
};
CameraViewRef CAMERA_ResolveView(const Player* player);
// The player an instance's view belongs to: its own for a player instance
// (instance flag 0x8), else none (the first player's view applies).
const Player* CAMERA_PlayerOfInstance(const Instance* instance);

// Camera to world: the override while the block holds one, else the current
// camera's; the identity without a manager.
qel::Matrix4 CAMERA_GetPlayerCameraTransform(const Player* player);
qel::Matrix4 CAMERA_GetInstanceCameraTransform(const Instance* instance);
// World to camera, by the same rule.
qel::Matrix4 CAMERA_GetPlayerCurrentViewMatrix(const Player* player);
qel::Matrix4 CAMERA_GetInstanceCurrentViewMatrix(const Instance* instance);
// Field of view (radians) by the same rule; 0 without a manager. The aspect
// the render layer passes is not read.
float CAMERA_GetPlayerFov(const Player* player, float aspect = 1.0f);
// The camera's Euler angles by the same rule; a zero vector without a manager.
qel::Vector4 GetViewerRotation(const Instance* instance);
// What the current camera follows, else the player's own instance (null when
// no player was given); null without a manager.
Instance* CAMERA_GetPlayerTargetInstance(const Player* player);
// The block by the resolution rule.
PlayerCamera* GetPlayerCameraBlock(const Player* player);

// Leaves the cinematic camera when it is current on the player's manager.
void EndCinematicCamera(Player* player);
// The cinematics' and tools' switch: kind 6 the model-view camera (with the
// block's model-view target); any other kind first leaves the model-view
// camera; kinds 11 and 12 activate the cinematic camera in cinematic mode 0
// and 1.
void SetPlayerViewMode(Player* player, int32_t kind);
// The projection scale, kept at 192 / tan half FOV by each camera update.
void SetProjectionScale(float value);
float GetProjectionScale();

// The stream unit the view of the instance's player looks into across a
// unit boundary between the camera and its target, or null.
StreamUnit* CAMERA_GetUnitBetweenCameraAndTarget(const Instance* instance);

// Stands every game camera at `cameraToWorld` (and the ones made after; the
// identity until set). A game camera that follows a player's character moves
// away from it at its next update: tests and tools place the camera with it.
void SetDefaultCameraTransform(const qel::Matrix4& cameraToWorld);

// The viewer data that matters for an instance: the override when one is set,
// else the viewing camera's position.
struct ViewerData {
    qel::Vector3 position;
};
ViewerData GetViewerPosition(const Instance* instance);
// Sets (or with null clears) the viewer override.
void SetViewerOverride(const qel::Vector3* position);
