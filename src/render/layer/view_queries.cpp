/*
 * Answers what a view's camera sees by asking the view hooks, testing each for null before the
 * call and falling back to a fixed value, so these queries still return something before the game
 * installs them. Instance queries first reduce the instance to its player, and a null player then
 * usually means the first one. The projection functions move a world point into view space and
 * then divide by depth. The instance-based pair shares ProjectViewPointToScreen and measures from
 * the screen centre, while the matrix-based pair measures from the corner. Nothing is stored here,
 * so results follow the current hooks, device settings and view state.
 */
#include "render/layer/view_queries.h"

#include <cmath>
#include <limits>

#include "core/math/projection.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/render_device.h"
#include "render/scene/render_view_desc.h"
#include "render/layer/render_view.h"

namespace {
constexpr uint32_t kWaterVolumeIgnoredByGameplayCamera = 0x200000;

const RenderViewHooks& Hooks() { return RENDER_GetViewHooks(); }

// The player a player instance belongs to (instance flag bit 3 and a player
// attached), else null.
const Player* PlayerOfInstance(const Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagPlayer) == 0) return nullptr;
    return INSTANCE_GetPlayer(instance);
}

// The view's camera manager: the debug camera's, else the player's, else
// the first player's.
CameraManager* ViewCameraManager(const Player* player) {
    // Debug mode ends the search here: without its hook the result is null, not the player's
    // manager, so callers must test for null even while players exist.
    if (RENDER_IsDebugCamera()) return Hooks().debugCameraManager != nullptr ? Hooks().debugCameraManager() : nullptr;
    if (CameraManager* own = RENDER_CameraManagerOf(player)) return own;
    return RENDER_CameraManagerOf(RENDER_GetPlayer(0));
}
}  // namespace

const qel::Matrix4* GetPlayerViewMatrix(const Player* player) {
    if (RENDER_IsDebugCamera() && Hooks().debugViewMatrix != nullptr) {
        // A null debug matrix isn't final: the search goes on with the player's matrix and ends at
        // the identity.
        if (const qel::Matrix4* m = Hooks().debugViewMatrix()) return m;
    }
    const bool single = Hooks().singleCamera != nullptr && Hooks().singleCamera();
    if (player == nullptr || single) player = RENDER_GetPlayer(0);
    if (player != nullptr && Hooks().playerViewMatrix != nullptr) {
        if (const qel::Matrix4* m = Hooks().playerViewMatrix(player)) return m;
    }
    // The shared identity keeps the result non-null, which GetInstanceViewMatrix relies on when it
    // dereferences the pointer untested.
    return &qel::kMatrix4Identity;
}

qel::Matrix4 GetInstanceViewMatrix(const Instance* instance) { return *GetPlayerViewMatrix(PlayerOfInstance(instance)); }

float GetInstanceViewProjectionScale(const Instance* instance) {
    // A scale of 0 puts each point in front of the view at the screen centre, since x and y are
    // multiplied by it before the division.
    return Hooks().ratio192 != nullptr ? Hooks().ratio192(PlayerOfInstance(instance)) : 0.0f;
}

float PLAYER_GetInverseFrameTime() { return GetInverseAspectRatio(); }

float GetAspectCorrection() {
    const qel::PCDeviceManager* dm = qel::GetDeviceManager();
    const int32_t setting = dm != nullptr ? dm->CurrentSettings().aspectRatio : 13333;
    // A ratio of 0 or less is no display: no correction.
    if (setting <= 0) return 1.0f;
    // The division is done in double and rounded to float once, then inverted in float, so
    // reordering these steps can change the last bits. A setting of 17777 gives r = 1.7777 and a
    // result of about 0.75; 13333 gives about 1.
    const float r = static_cast<float>(static_cast<double>(setting) / 10000.0);
    const float inverse = 1.0f / r;
    return inverse * 1.3333334f;
}

// The height and volume outputs are written before any early return, so they are valid even when
// the result is false. The tilt is written only when there is a manager and a hook to read it
// from; otherwise the caller's value stays, so set it beforehand. Without a player the level is 0
// and the height is simply the camera's z.
bool ViewWaterState(float* heightAboveWater, float* tilt, bool* hasWaterVolume, const Player* player) {
    CameraManager* manager = ViewCameraManager(player);
    float level = 0.0f;
    bool hasWater = false;
    Instance* volume = nullptr;
    qel::Matrix4 camera = Hooks().cameraTransform != nullptr ? Hooks().cameraTransform(player) : qel::kMatrix4Identity;
    const qel::Vector3 position(camera.m[3][0], camera.m[3][1], camera.m[3][2], 0.0f);
    if (player != nullptr) {
        if (Hooks().waterSurface != nullptr) level = Hooks().waterSurface(player);
        volume = Hooks().waterVolume != nullptr ? Hooks().waterVolume(player) : nullptr;
        if (volume != nullptr) {
            // Waves are added to the flat level at the camera's own position. With a level of 100,
            // a wave of 5 and the camera at z 104, the height is -1 and the view counts as under
            // water.
            if (Hooks().waveHeight != nullptr) level += Hooks().waveHeight(volume, position);
            hasWater = true;
        }
    }
    if (heightAboveWater != nullptr) *heightAboveWater = position.z - level;
    if (hasWaterVolume != nullptr) *hasWaterVolume = hasWater;
    if (manager != nullptr && tilt != nullptr && Hooks().currentCameraTransform != nullptr) {
        // m[2][2] is the world z part of the camera's third axis, so the angle is 0 when that axis
        // points straight up, about 1.57 when level and about 3.14 when straight down.
        const qel::Matrix4 current = Hooks().currentCameraTransform(manager);
        *tilt = qel::SafeAcos(current.m[2][2]);
    }
    // Out of the water there is nothing to be under; a gameplay camera
    // ignores volumes that ask it to (flag 0x200000).
    if (player == nullptr || volume == nullptr) return false;
    if (GetViewCameraKind(player) == 11 && (volume->flags & kWaterVolumeIgnoredByGameplayCamera) != 0) return false;
    // The surface itself counts as under water. WATER_NearSurface wants a height above 0, so the
    // two cases don't overlap.
    return position.z <= level;
}

// Asks only the manager found for this player, without the debug camera or the first-player
// fallback of ViewCameraManager, so the answer can differ from that of ViewWaterState.
bool IsPlayerViewUnderWater(const Player* player) {
    CameraManager* manager = RENDER_CameraManagerOf(player);
    return manager != nullptr && Hooks().cameraUnderWater != nullptr && Hooks().cameraUnderWater(manager);
}

bool IsViewUnderWater(const Instance* instance) { return IsPlayerViewUnderWater(PlayerOfInstance(instance)); }

int32_t GetViewCameraKind(const Player* player) {
    CameraManager* manager = ViewCameraManager(player);
    if (manager == nullptr || Hooks().cameraKind == nullptr) return -1;
    return Hooks().cameraKind(manager);
}

ViewScreenPoint ProjectViewPointToScreen(const qel::Vector3& local, float xScale, float yScale, float nearDepth) {
    ViewScreenPoint point;
    point.depth = local.z;
    // With both scales 192, the point (2, 1, 4) lands at x = 96 and y = 48. A NaN depth fails this
    // test and takes the undivided branch.
    if (local.z >= nearDepth) {
        point.x = local.x * xScale / local.z;
        point.y = local.y * yScale / local.z;
    } else {
        point.x = local.x;
        point.y = local.y;
    }
    return point;
}

ViewScreenPoint ProjectWorldPointToScreen(const Instance* viewer, const qel::Vector3& world) {
    qel::Vector3 local;
    qel::Matrix4TransformPoint(local, GetInstanceViewMatrix(viewer), world);
    // The player's view already carries the virtual screen's aspect: its x
    // and y columns are scaled for it. The focal scale over depth; every
    // point in front of the view is divided.
    const float k = GetInstanceViewProjectionScale(viewer);
    // The smallest positive float as near depth turns "not below" into "greater than 0", so a
    // depth of 0 or less keeps its view-space x and y.
    return ProjectViewPointToScreen(local, k, k, std::numeric_limits<float>::denorm_min());
}

ViewScreenPoint ProjectWorldPointThroughCamera(const Instance* viewer, const qel::Vector3& world) {
    const qel::Matrix4 camera =
        Hooks().instanceCameraTransform != nullptr ? Hooks().instanceCameraTransform(viewer) : qel::kMatrix4Identity;
    qel::Matrix4 view;
    // The rigid inverse holds only for a rotation plus a translation, so the hook's matrix must
    // carry no scale.
    qel::Matrix4InvertRigid(view, camera);
    qel::Vector3 local;
    qel::Matrix4TransformPoint(local, view, world);
    const float k = GetInstanceViewProjectionScale(viewer);
    // Only x takes the correction, because this camera matrix has no screen aspect in it; in
    // ProjectWorldPointToScreen it would be applied twice.
    return ProjectViewPointToScreen(local, k * GetAspectCorrection(), k, std::numeric_limits<float>::denorm_min());
}

int32_t GetPlayerCameraStateCode(int32_t) { return -1; }

namespace {
// The render device's current view while a scene is open; null between views.
const qel::RenderViewDesc* ActiveRenderView() {
    const qel::RenderDevice* device = qel::GetGlobalRenderDevice();
    return device != nullptr ? device->GetViewParams() : nullptr;
}
}  // namespace

float GetInverseAspectRatio() {
    const qel::PCDeviceManager* dm = qel::GetDeviceManager();
    const int32_t setting = dm != nullptr ? dm->CurrentSettings().aspectRatio : 13333;
    // No display ratio (0 or less) reads as square rather than dividing by it.
    return setting > 0 ? 10000.0f / static_cast<float>(setting) : 1.0f;
}

void GetPlayerProjectionMatrix(qel::Matrix4& out) {
    if (const qel::RenderViewDesc* view = ActiveRenderView()) {
        qel::Matrix4PerspectiveFovLH(out, view->fieldOfView, view->aspect, view->nearPlane, view->farPlane);
        return;
    }
    // The inverse is never 0, so this division is defined: a setting of 17777 gives back about
    // 1.7777, and a setting of 0 gives 1.
    const float aspect = 1.0f / GetInverseAspectRatio();
    const float fov = Hooks().playerFov != nullptr ? Hooks().playerFov(RENDER_GetPlayer(0), aspect) : 1.0471976f;
    qel::Matrix4PerspectiveFovLH(out, fov, aspect, qel::GetCurrentViewNearPlane(), qel::GetCurrentViewFarPlane());
}

qel::Vector3& ProjectWorldPointToScreen(const qel::Matrix4& view, const qel::Vector3& world, qel::Vector3& out) {
    qel::Vector3 local;
    qel::Matrix4TransformPoint(local, view, world);
    if (ActiveRenderView() != nullptr) {
        qel::Matrix4 projection;
        GetPlayerProjectionMatrix(projection);
        qel::Vector4 clip;
        qel::Matrix4TransformVector4(clip, projection, qel::Vector4(local.x, local.y, local.z, 1.0f));
        out.z = clip.z;
        if (clip.w != 0.0f) {
            // Maps -1..1 onto 0..512, so a clip x / w of 0 gives 256 and 1 gives 512.
            out.x = (0.5f + 0.5f * clip.x / clip.w) * 512.0f;
            out.y = (0.5f + 0.5f * clip.y / clip.w) * 448.0f;
        }
        return out;
    }
    out.z = local.z;
    // Only 0 is excluded. A negative depth is still divided and mirrors the point about the
    // centre, so callers must check out.z. In front, x = 1 at depth 2 gives 0.5 * 512 + 256 = 512.
    if (local.z != 0.0f) {
        out.x = local.x / local.z * 512.0f + 256.0f;
        out.y = local.y / local.z * 512.0f + 224.0f;
    }
    return out;
}

qel::Vector3& ProjectWorldPointToScreen(const qel::Vector3& world, qel::Vector3& out) {
    return ProjectWorldPointToScreen(RENDER_GetViewState().currentViewMatrix, world, out);
}
