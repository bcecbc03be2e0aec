// The view block and the once-a-frame camera update that writes it.
#include "camera/player_camera.h"

#include <cmath>
#include <cstdio>

#include "camera/camera_manager.h"
#include "camera/camera_shakes.h"
#include "camera/camera_view.h"
#include "camera/camera_view_planes.h"
#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/render_device.h"
#include "render/scene/render_view_desc.h"

namespace {

PlayerCamera s_debugBlock;
int32_t s_effectsStarted = 0;
qel::Vector4 s_focusPosition;

constexpr float kDefaultNear = 16.0f;
constexpr float kDefaultDisplayAspect = 1.3333f;

// The display's aspect: the device setting's value / 10,000.
float DisplayAspect() {
    // A setting of 17777 gives 1.7777, and a missing device manager gives 1.3333. Zero or a
    // negative setting takes the default, because WriteViewMatrix divides by this result.
    const qel::PCDeviceManager* dm = qel::GetDeviceManager();
    const int32_t setting = dm != nullptr ? dm->CurrentSettings().aspectRatio : 13333;
    return setting > 0 ? static_cast<float>(setting) / 10000.0f : kDefaultDisplayAspect;
}

// The render device's view being set up, else null.
const qel::RenderViewDesc* CurrentView() {
    const qel::RenderDevice* device = qel::GetGlobalRenderDevice();
    return device != nullptr ? device->GetViewParams() : nullptr;
}

// Scales the x and y columns of the three axis rows, then overwrites the translation row with one
// derived from the eye point.
void WriteViewMatrix(PlayerCamera& block, const ICamera& camera) {
    qel::Matrix4 view = camera.GetViewMatrix();
    // The x factor fits a 4:3 picture to the display: about 1 at an aspect of 1.3333, but 0.75 at
    // 1.7777. The y factor is fixed at about 1.1667.
    const float x = 512.0f * (1.0f / 512.0f) * ((4.0f / 3.0f) / DisplayAspect());
    const float y = 448.0f / 384.0f;
    for (int32_t r = 0; r < 3; ++r) {
        view.m[r][0] *= x;
        view.m[r][1] *= y;
    }
    const qel::Vector4 eye = camera.GetEyePoint();
    qel::Vector3 translation;
    // The negated eye goes through the already scaled axes, so the translation carries the same x
    // and y factors as the rows. Computed before the loop, it would not match them.
    qel::Matrix4TransformVector(translation, view, qel::Vector3(-eye.x, -eye.y, -eye.z));
    view.m[3][0] = translation.x;
    view.m[3][1] = translation.y;
    view.m[3][2] = translation.z;
    block.viewMatrix = view;
}

void WritePlanes(PlayerCamera& block) {
    const qel::RenderViewDesc* view = CurrentView();
    // Without a view being set up, the display's aspect and a near distance of 16 stand in. A view
    // whose aspect is not positive also gets the display's.
    const float a = view != nullptr && view->aspect > 0.0f ? view->aspect : DisplayAspect();
    const float n = view != nullptr ? view->nearPlane : kDefaultNear;
    // This reads tanHalfFov from the block, so the caller must store the new value first.
    const CameraCullingPlanes planes = CAMERA_BuildCullingPlanes(block.tanHalfFov, a, n);
    for (int32_t i = 0; i < PlayerCamera::kPlaneCount; ++i) {
        block.planeNormals[i] = planes.normals[i];
        block.planeOffsets[i] = planes.offsets[i];
    }
}

void TraceCamera(const Player* player, CameraManager& manager, float dt) {
    if (!qel::TraceEnabled("camera")) return;
    const qel::Matrix4 m = CAMERA_GetPlayerCameraTransform(player);
    const Instance* target = CAMERA_GetPlayerTargetInstance(player);
    char at[64] = "-";
    if (target != nullptr)
        std::snprintf(at, sizeof at, "%.4f %.4f %.4f", target->position.x, target->position.y, target->position.z);
    // The game camera's look point while it is current.
    char look[64] = "-";
    if (manager.GetCurrentCamera() == &manager.Game()) {
        const qel::Vector4 p = manager.Game().LookTrackedPoint().Output();
        std::snprintf(look, sizeof look, "%.4f %.4f %.4f", p.x, p.y, p.z);
    }
    qel::TracePrint("camera",
                    "frame %d dt %.4f mode %d layer %d pos %.4f %.4f %.4f right %.4f %.4f %.4f down %.4f %.4f %.4f "
                    "fwd %.4f %.4f %.4f fov %.4f target %s look %s",
                    gGT.gameplayFrameCounter, dt, manager.GetCurrentCamera()->GetMode(), manager.Layer(), m.m[3][0],
                    m.m[3][1], m.m[3][2], m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0],
                    m.m[2][1], m.m[2][2], CAMERA_GetPlayerFov(player), at, look);
}

}  // namespace

PlayerCamera& CAMERA_GetDebugBlock() { return s_debugBlock; }

int32_t CAMERA_ShakesStarted() { return s_effectsStarted; }

const qel::Vector4& CAMERA_GetFocusPosition() { return s_focusPosition; }

// A tangent of 1 gives 192 and 0.5 gives 384: the narrower the view, the larger the result.
float PlayerCamera::GetRatio192(const Player* player) {
    const PlayerCamera* block = GetPlayerCameraBlock(player);
    if (block == nullptr || block->tanHalfFov == 0.0f) return 0.0f;
    return 192.0f / block->tanHalfFov;
}

// A running effect is never displaced to make room, and only a start that found a slot is counted.
CameraEffectSlot* PlayerCamera::StartEffect(Player* player, const void* definition, float duration) {
    PlayerCamera* block = definition != nullptr ? GetPlayerCameraBlock(player) : nullptr;
    if (block == nullptr) return nullptr;
    for (CameraEffectSlot& slot : block->effects) {
        if (slot.InUse()) continue;
        slot.Start(definition, duration);
        ++s_effectsStarted;
        return &slot;
    }
    return nullptr;
}

void CAMERA_UpdatePlayerCamera(Player* player) {
    const CameraViewRef view = CAMERA_ResolveView(player);
    PlayerCamera* block = view.block;
    CameraManager* manager = view.manager;
    if (block == nullptr || manager == nullptr) return;
    // A second call in the same frame does nothing. The override exit leaves the stamp unset, so a
    // later call in that frame can still update the block once the override is off.
    if (manager->FrameStamp() == gGT.gameplayFrameCounter || block->overrideActive != 0) return;
    // Shakes stand still in debug mode and get a step of zero in the paused menu. They are stepped
    // ahead of the manager's update because cameras apply them to their matrices in their own
    // updates.
    if ((gGT.stateFlags & kStateFlagDebugCamera) == 0)
        CAMERA_AdvanceShakes(block->effects, gGT.gameMode == kGameModePausedMenu ? 0.0f : CameraManager::FrameStep());
    manager->Update();
    // Fetched after Update, since an update can switch cameras: a spline event may activate the
    // game camera.
    const ICamera& camera = *manager->GetCurrentCamera();
    camera.GetFocusPosition(s_focusPosition);
    WriteViewMatrix(*block, camera);
    // A field of view of 1.5708 radians (90 degrees) gives 1. It must be stored before the planes
    // and the projection scale, which both read it back from the block.
    block->tanHalfFov = std::tan(camera.GetFov() * 0.5f);
    WritePlanes(*block);
    SetProjectionScale(PlayerCamera::GetRatio192(player));
    manager->SetFrameStamp(gGT.gameplayFrameCounter);
    // Only the manager that a null player resolves to is traced, so other managers add no lines.
    if (manager == CAMERA_ManagerForPlayer(nullptr)) TraceCamera(player, *manager, CameraManager::FrameStep());
}
