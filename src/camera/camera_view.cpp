/*
 * Answers camera queries in two steps: settle which view block and which manager apply, then
 * prefer the block's override values to the manager's current camera. The instance forms first
 * turn the instance into a player, and a null player falls through to the first player's view. The
 * mode switches go through the same resolution, so a switch and a query for one player reach the
 * same manager. The projection scale and the viewer position override are file-wide values, not
 * kept per player.
 */
#include "camera/camera_view.h"

#include "camera/camera_manager.h"
#include "camera/player_camera.h"
#include "camera/unit_signal_query.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "game/player/player_setup.h"
#include "instance/record/instance.h"

namespace {

// Until the first SetProjectionScale this is 192 over a half-FOV tangent of 1, which is a 90
// degree view.
float s_projectionScale = 192.0f;
// A separate flag, so that any position, the origin included, can serve as the override.
bool s_hasViewerOverride = false;
qel::Vector3 s_viewerOverride;

// How far above a player's position its view aims (its eyes, roughly).
constexpr float kTargetRaise = 200.0f;

// Folds "no block" and "override not active" into one null, so callers need a single test. As it
// is asked before the manager, an active override answers even where no manager exists.
const PlayerCamera* OverrideBlock(const CameraViewRef& view) {
    return view.block != nullptr && view.block->overrideActive != 0 ? view.block : nullptr;
}

}  // namespace

// Block and manager are chosen independently and either may come back null. With a shared view, a
// second player that has its own manager gets the first player's block together with its own
// manager.
CameraViewRef CAMERA_ResolveView(const Player* player) {
    CameraViewRef view;
    if ((gGT.stateFlags & kStateFlagDebugCamera) != 0) {
        view.block = &CAMERA_GetDebugBlock();
        view.manager = GetCameraManager();
        return view;
    }
    Player* first = PlayerManager::GetPlayer(0);
    // The const is dropped because the result hands out a writable block; nothing here writes to
    // the player.
    Player* own = const_cast<Player*>(player);
    Player* blockOwner = own == nullptr || PLAYER_IsSharedView() ? first : own;
    // The block is a member of the player, so the pointer is good only as long as that player
    // exists.
    view.block = blockOwner != nullptr ? &blockOwner->camera : nullptr;
    if (own != nullptr && own->m_cameraManager != nullptr)
        view.manager = own->m_cameraManager;
    else
        view.manager = first != nullptr ? first->m_cameraManager : nullptr;
    return view;
}

const Player* CAMERA_PlayerOfInstance(const Instance* instance) {
    // The flag is tested before the player is looked up, so other instances yield null, which the
    // queries read as the first player's view.
    if (instance == nullptr || (instance->flags & kInstanceFlagPlayer) == 0) return nullptr;
    return INSTANCE_GetPlayer(instance);
}

PlayerCamera* GetPlayerCameraBlock(const Player* player) { return CAMERA_ResolveView(player).block; }

qel::Matrix4 CAMERA_GetPlayerCameraTransform(const Player* player) {
    const CameraViewRef view = CAMERA_ResolveView(player);
    if (const PlayerCamera* block = OverrideBlock(view)) return block->overrideCameraMatrix;
    // The current camera is used without a null test here and in the queries below: a manager must
    // have one whenever they run.
    return view.manager != nullptr ? view.manager->GetCurrentCamera()->GetCameraTransform() : qel::kMatrix4Identity;
}

qel::Matrix4 CAMERA_GetInstanceCameraTransform(const Instance* instance) {
    return CAMERA_GetPlayerCameraTransform(CAMERA_PlayerOfInstance(instance));
}

qel::Matrix4 CAMERA_GetPlayerCurrentViewMatrix(const Player* player) {
    const CameraViewRef view = CAMERA_ResolveView(player);
    if (const PlayerCamera* block = OverrideBlock(view)) return block->overrideViewMatrix;
    return view.manager != nullptr ? view.manager->GetCurrentCamera()->GetViewMatrix() : qel::kMatrix4Identity;
}

qel::Matrix4 CAMERA_GetInstanceCurrentViewMatrix(const Instance* instance) {
    return CAMERA_GetPlayerCurrentViewMatrix(CAMERA_PlayerOfInstance(instance));
}

float CAMERA_GetPlayerFov(const Player* player, float) {
    const CameraViewRef view = CAMERA_ResolveView(player);
    if (const PlayerCamera* block = OverrideBlock(view)) return block->overrideFov;
    return view.manager != nullptr ? view.manager->GetCurrentCamera()->GetFov() : 0.0f;
}

qel::Vector4 GetViewerRotation(const Instance* instance) {
    const CameraViewRef view = CAMERA_ResolveView(CAMERA_PlayerOfInstance(instance));
    if (const PlayerCamera* block = OverrideBlock(view)) return block->overrideRotation;
    return view.manager != nullptr ? view.manager->GetCurrentCamera()->GetRotation() : qel::Vector4();
}

// The block's override is not consulted: even while it replaces the transform, the target still
// comes from the manager's current camera.
Instance* CAMERA_GetPlayerTargetInstance(const Player* player) {
    const CameraViewRef view = CAMERA_ResolveView(player);
    if (view.manager == nullptr) return nullptr;
    if (Instance* target = view.manager->GetCurrentCamera()->GetTargetInstance()) return target;
    return player != nullptr ? player->m_instance : nullptr;
}

// The check makes repeated calls harmless: once the cinematic camera is no longer active, nothing
// is deactivated.
void EndCinematicCamera(Player* player) {
    CameraManager* manager = CAMERA_ResolveView(player).manager;
    if (manager != nullptr && manager->IsCinematicActive()) manager->DeactivateCinematicCamera();
}

void SetPlayerViewMode(Player* player, int32_t kind) {
    const CameraViewRef view = CAMERA_ResolveView(player);
    if (view.block == nullptr || view.manager == nullptr) return;
    CameraManager* manager = view.manager;
    if (kind == kCameraModeModelView) {
        if (!manager->IsModelViewActive()) manager->ActivateModelViewCamera(view.block->modelViewTarget);
        return;
    }
    // Leaving the model-view camera comes first, so kinds 11 and 12 start the cinematic camera
    // from the restored player mode. A cinematic camera already active is not activated again and
    // so gets no new mode from here.
    if (manager->IsModelViewActive()) manager->RestorePlayerMode();
    if ((kind == 11 || kind == 12) && !manager->IsCinematicActive()) manager->ActivateCinematicCamera(kind == 11 ? 0 : 1);
}

void SetProjectionScale(float value) { s_projectionScale = value; }
float GetProjectionScale() { return s_projectionScale; }

// Runs a segment from the camera to the target and gathers the units behind the boundaries it
// crosses. Null when there is no target, its unit or level is not found, or no usable boundary is
// hit.
StreamUnit* CAMERA_GetUnitBetweenCameraAndTarget(const Instance* instance) {
    const Player* player = CAMERA_PlayerOfInstance(instance);
    const Instance* target = CAMERA_GetPlayerTargetInstance(player);
    if (target == nullptr) return nullptr;
    StreamUnit* own = STREAM_GetStreamUnitWithID(target->streamUnitID);
    if (own == nullptr || own->level == nullptr) return nullptr;
    const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(instance);
    const qel::Vector3 from(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
    qel::Vector3 to;
    if ((target->flags & kInstanceFlagPlayer) != 0) {
        // An attached player is aimed at through its parent's position, with the raise added to
        // that.
        const Instance* carrier = target->attachment.parentInstance != nullptr ? target->attachment.parentInstance : target;
        to = qel::Vector3(carrier->position.x, carrier->position.y, carrier->position.z + kTargetRaise);
    } else {
        // Its current model matrix is its first bone's; one without bones stands at its position.
        const qel::Matrix4* model = target->boneMatrices;
        to = model != nullptr ? qel::Vector3(model->m[3][0], model->m[3][1], model->m[3][2])
                              : qel::Vector3(target->position.x, target->position.y, target->position.z);
    }
    UnitSignalHit hits[kMaxUnitSignalHits];
    const int32_t n = SegmentHitsUnitSignals(hits, from, to);
    // A hit adds at most one entry, so the size of the hit array is enough.
    StreamUnit* collected[kMaxUnitSignalHits] = {};
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Only boundaries belonging to the target's own unit count; a signal with id -1 or a
        // destination of 0 or below leads nowhere.
        if (hits[i].unit != own || hits[i].signal == nullptr || hits[i].signal->id == -1) continue;
        const int32_t destination = hits[i].signal->portalUnit;
        if (destination <= 0) continue;
        if (StreamUnit* unit = STREAM_GetStreamUnitWithID(destination)) collected[count++] = unit;
    }
    if (count == 0) return nullptr;
    // A lone destination is returned as it is. Among several, the first that differs from the
    // target's unit wins: own, B, C gives B, and own, own gives null.
    if (count == 1) return collected[0];
    for (int32_t i = 0; i < count; ++i)
        if (collected[i] != own) return collected[i];
    return nullptr;
}

void SetDefaultCameraTransform(const qel::Matrix4& cameraToWorld) { GameCamera_PlaceAll(cameraToWorld); }

ViewerData GetViewerPosition(const Instance* instance) {
    ViewerData data;
    // The override applies whichever instance is asked for, and no camera is read.
    if (s_hasViewerOverride) {
        data.position = s_viewerOverride;
        return data;
    }
    const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(instance);
    data.position = qel::Vector3(camera.m[3][0], camera.m[3][1], camera.m[3][2], 0.0f);
    return data;
}

// The position is copied, so the caller's vector need not outlive the call. Null only drops the
// flag; the old position stays stored but is not read.
void SetViewerOverride(const qel::Vector3* position) {
    s_hasViewerOverride = position != nullptr;
    if (position != nullptr) s_viewerOverride = *position;
}
