// The camera view block of a player (and one global block for debug mode):
// the view the camera update publishes once a frame and that rendering, the
// player, the enemies and the effects read through the camera queries. Nothing
// writes it but the camera update, the view-block reset and the cinematic
// playback's override. Main thread only.
#pragma once
#include <cstdint>

#include "camera/camera_effect.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"

class CameraShakeResourceTypeHandler;
class Player;
struct Instance;

struct PlayerCamera {
    // Culling planes: near first, then the two side planes and the two
    // vertical ones; camera space, outward normals.
    static constexpr int32_t kPlaneCount = 5;
    static constexpr int32_t kNearPlane = 0;
    static constexpr int32_t kFirstEdgePlane = 1;

    // World to the virtual screen's view space: the current camera's view
    // matrix with its x and y columns scaled for the display and its
    // translation at the camera's eye point.
    qel::Matrix4 viewMatrix;
    // The instance the model-view camera is handed by SetPlayerViewMode.
    Instance* modelViewTarget = nullptr;
    float tanHalfFov = 1.0f;
    uint8_t valid = 1;
    qel::Vector4 planeNormals[kPlaneCount];
    float planeOffsets[kPlaneCount] = {};
    // While overrideActive is set every query answers from these and the
    // frame's update leaves the block alone; the cinematic playback fills them.
    qel::Matrix4 overrideCameraMatrix;
    qel::Matrix4 overrideViewMatrix;
    qel::Vector4 overrideRotation;
    float overrideFov = 0.0f;
    uint8_t overrideActive = 0;
    CameraShakeResourceTypeHandler* shakeHandler = nullptr;
    CameraEffectSlot effects[kCameraEffectSlots];

    // 192 / the block's tan half FOV (the debug block's in debug mode, the
    // first player's for null); 0 without a block or with a tangent of 0.
    static float GetRatio192(const Player* player);
    // Starts `definition` for `duration` seconds in the first free slot of
    // the block that applies to the player; null when all are in use or
    // without a block or definition.
    static CameraEffectSlot* StartEffect(Player* player, const void* definition, float duration);
};


// The global block of debug mode (game tracker flag 0x100000).
PlayerCamera& CAMERA_GetDebugBlock();
// Camera effects started in any block since start (the exit line's count).
int32_t CAMERA_ShakesStarted();
// What the current camera was about at the last camera update.
const qel::Vector4& CAMERA_GetFocusPosition();
