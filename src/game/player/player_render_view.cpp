/*
 * Fills a table of callbacks through which the render layer asks about players, cameras, water and
 * health, and hands it over in one call. The entries are plain functions or lambdas that look
 * their answers up when called, so they keep no state of their own. Several answer a default when
 * the player lacks the part in question.
 */
#include "game/player/player_render_view.h"

#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_setup.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "objects/family/frame_guards.h"
#include "objects/water/water_volume.h"
#include "render/layer/render_view.h"
#include "render/layer/rope_ribbon.h"
#include "sound/cinematic_handler.h"

void PLAYER_InstallRenderViewHooks() {
    RenderViewHooks hooks;
    // Captures nothing and asks PlayerManager at each call, so no player need exist when the hooks
    // are installed.
    hooks.playerCount = [] { return PlayerManager::GetPlayerCount(); };
    hooks.singleCamera = [] { return PLAYER_IsSharedView(); };
    hooks.player = [](int32_t index) { return PlayerManager::GetPlayer(index); };
    hooks.viewOf = [](Player* player) { return &player->view; };
    hooks.instanceOf = [](const Player* player) { return player->m_instance; };
    hooks.cameraManagerOf = [](const Player* player) { return player->view.cameraManager; };
    // A view without a camera to look through still needs a field of view.
    hooks.playerFov = [](const Player* player, float aspect) {
        const float fov = CAMERA_GetPlayerFov(player, aspect);
        // Zero, a negative value and NaN all fail the comparison and give 1.0471976, which is 60
        // degrees in radians.
        return fov > 0.0f ? fov : 1.0471976f;
    };
    hooks.cameraTransform = &CAMERA_GetPlayerCameraTransform;
    hooks.instanceCameraTransform = &CAMERA_GetInstanceCameraTransform;
    hooks.playerViewMatrix = [](const Player* player) { return &player->camera.viewMatrix; };
    hooks.ratio192 = &PlayerCamera::GetRatio192;
    hooks.cameraUnderWater = [](CameraManager* manager) { return manager->IsCameraUnderWater(); };
    // Only the two listed modes are passed on; any other becomes -1. The manager must have a
    // current camera, as it is used without a test.
    hooks.cameraKind = [](CameraManager* manager) {
        const int32_t mode = manager->GetCurrentCamera()->GetMode();
        return mode == kCameraModeModelView || mode == kCameraModeGame ? mode : -1;
    };
    hooks.currentCameraTransform = [](CameraManager* manager) {
        return manager->GetCurrentCamera()->GetCameraTransform();
    };
    hooks.debugCameraManager = [] { return GetCameraManager(); };
    hooks.waterSurface = [](const Player* player) { return player->waterSurface; };
    hooks.waterVolume = [](const Player* player) { return player->waterVolume; };
    hooks.waveHeight = [](Instance* volume, const qel::Vector3& point) { return WaterVolumeGetWaveHeight(volume, point); };
    hooks.resetFrameGuards = &OBJECT_ResetFrameGuards;
    hooks.cinematicActive = nullptr;
    hooks.endOfFrame = [] {
        WaterDisturbanceList_Clear();
        WaterReflection_EndFrame();
    };
    hooks.clearDrawnThisView = [] {
        // Walks the active instances only, and the mask clears this one bit while keeping the
        // others in flags3.
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i))
            i->flags3 &= ~kInstanceFlag3DrawnThisView;
    };
    // On false the four floats are left unwritten, so the caller must test the result before
    // reading them.
    hooks.biasedViewDirection = [](const Player* player, float out[4]) {
        if (player->view.cameraManager == nullptr) return false;
        const qel::Vector4 d = CameraManager::GetBiasedViewDirection(player->view.cameraManager);
        out[0] = d.x;
        out[1] = d.y;
        out[2] = d.z;
        out[3] = d.w;
        return true;
    };
    hooks.healthFraction = [](const Instance* instance) {
        return instance->health != nullptr ? instance->health->GetHealthFraction() : 0.0f;
    };
    // The same fraction that native 27 gives to scripts, with the same 0 when there is no
    // inventory.
    hooks.counterFraction = [](const Player* player) {
        return player->m_inventory != nullptr ? player->m_inventory->PoolFraction() : 0.0f;
    };
    hooks.cinematicUnitId = [] {
        const qel::CinematicHandlerImpl* handler = qel::CINE_GetCurrentHandler();
        // -1 stands for no cinematic handler.
        return handler != nullptr ? handler->streamUnitID : -1;
    };
    hooks.unitTowardsInstance = &CAMERA_GetUnitBetweenCameraAndTarget;
    // Comes last, when the table has been filled in.
    RENDER_SetViewHooks(hooks);
}
