/*
 * Tests spheres against five outward-facing planes in view space. The world-space query carries
 * the centre into the camera's space, then uses the planes stored in the player's block or a set
 * built for the default field of view. A point is on the inner side of a plane when its dot
 * product with the normal is at most the plane's offset.
 */
#include "camera/camera_view_planes.h"

#include <cmath>

#include "camera/camera_view.h"
#include "camera/player_camera.h"
#include "core/math/matrix.h"
#include "game/player/player_manager.h"

namespace {
// The default camera's field of view (60 degrees), the viewer without a player.
constexpr float kDefaultViewerFov = 1.0471976f;
}  // namespace

CameraCullingPlanes CAMERA_BuildCullingPlanes(float tanHalfFov, float aspect, float nearDistance) {
    CameraCullingPlanes planes;
    const float t = tanHalfFov;
    // A zero, negative or NaN aspect fails the comparison and takes the default, so the division
    // is by a positive number.
    const float f = t / (aspect > 0.0f ? aspect : kCameraDefaultAspect);
    // Scales the normals to unit length, so the test yields distances comparable with a radius.
    // With f = 0.75, b is 0.8 and the first side normal is (0.8, 0, -0.6): the point (75, 0, 100)
    // gives 60 - 60 = 0, exactly on the plane.
    const float b = 1.0f / std::sqrt(f * f + 1.0f);
    const float a = 1.0f / std::sqrt(t * t + 1.0f);
    planes.normals[0] = qel::Vector4(0.0f, 0.0f, -1.0f, 0.0f);
    // Offsets 1 to 4 keep their initial 0, as those planes pass through the eye. With a near
    // distance of 16, a centre at z 10 gives -10 + 16 = 6, so a sphere of radius 8 still passes.
    planes.offsets[0] = -nearDistance;
    planes.normals[1] = qel::Vector4(b, 0.0f, -f * b, 0.0f);
    planes.normals[2] = qel::Vector4(-b, 0.0f, -f * b, 0.0f);
    planes.normals[3] = qel::Vector4(0.0f, a, -t * a, 0.0f);
    planes.normals[4] = qel::Vector4(0.0f, -a, -t * a, 0.0f);
    return planes;
}

// Rejects a sphere only when it is wholly beyond one plane; touching or straddling counts as in
// view. Near a corner, a sphere outside the view can pass, since the planes are tested one at a
// time.
bool CAMERA_SphereInsidePlanes(const CameraCullingPlanes& planes, const qel::Vector4& c, float radius) {
    for (int32_t i = 0; i < CameraCullingPlanes::kPlanes; ++i) {
        const qel::Vector4& n = planes.normals[i];
        if (n.x * c.x + n.y * c.y + n.z * c.z - planes.offsets[i] > radius) return false;
    }
    return true;
}

bool IsSphereInPlayerView(const qel::Vector4& centre, float radius, const Player* player) {
    if (player == nullptr) player = PlayerManager::GetPlayer(0);
    const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
    qel::Matrix4 view;
    // The rigid inverse holds only for a transform of rotation and translation, without scale.
    qel::Matrix4InvertRigid(view, camera);
    qel::Vector3 local;
    qel::Matrix4TransformPoint(local, view, qel::Vector3(centre.x, centre.y, centre.z));
    const qel::Vector4 at(local.x, local.y, local.z, 0.0f);
    // A player's view block holds the planes its camera update wrote this frame
    // (the near plane faces the eye once written); without one the viewer is
    // the default camera and its 60 degrees.
    if (const PlayerCamera* block = GetPlayerCameraBlock(player); block != nullptr && block->planeNormals[0].z != 0.0f) {
        CameraCullingPlanes planes;
        for (int32_t i = 0; i < CameraCullingPlanes::kPlanes; ++i) {
            planes.normals[i] = block->planeNormals[i];
            planes.offsets[i] = block->planeOffsets[i];
        }
        return CAMERA_SphereInsidePlanes(planes, at, radius);
    }
    // Only the shape of the view is the default; the sphere was already moved by the resolved
    // camera's transform, or by the identity if there is no manager or override.
    const CameraCullingPlanes planes =
        CAMERA_BuildCullingPlanes(std::tan(kDefaultViewerFov * 0.5f), kCameraDefaultAspect, kCameraDefaultNear);
    return CAMERA_SphereInsidePlanes(planes, at, radius);
}
