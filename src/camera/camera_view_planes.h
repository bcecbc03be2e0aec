// The culling planes of a player's view and the sphere test against them:
// the near plane and four side planes through the eye, in the view space of
// the player's current camera (x right, y down, z forward), normals outward.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Player;

struct CameraCullingPlanes {
    static constexpr int32_t kPlanes = 5;   // near, two side, two vertical
    qel::Vector4 normals[kPlanes];
    float offsets[kPlanes] = {};
};

// The view's planes from tan(half the field of view) t, the view's aspect a
// and the near distance: the near plane, then the side planes with f = t / a
// and the vertical ones with t, each through the eye. The view block's
// planes are built by this one rule.
CameraCullingPlanes CAMERA_BuildCullingPlanes(float tanHalfFov, float aspect, float nearDistance);
// The sphere (view space) lies inside every plane.
bool CAMERA_SphereInsidePlanes(const CameraCullingPlanes& planes, const qel::Vector4& centre, float radius);

// The view's default aspect and near distance when a view gives none.
inline constexpr float kCameraDefaultAspect = 4.0f / 3.0f;
inline constexpr float kCameraDefaultNear = 16.0f;

// A sphere (world space) lies in the view of the player's current camera;
// with no player, the first player's view.
bool IsSphereInPlayerView(const qel::Vector4& centre, float radius, const Player* player);
