// The prompt shown while the camera cannot see the player: two rays from the
// current camera to the player's chest and head; the prompt comes once both
// stay blocked for the object data's delay. Main thread only.
#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "core/fade/fade_channel.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_list.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_script_events.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"
#include "ui/screens/std_screens.h"
#include "ui/ui_managers.h"

namespace {

constexpr uint32_t kBlockedViewRayMask = 0x302c5981;
constexpr uint32_t kFlagsNoPrompt = 0x308;
constexpr float kBlockedViewRate = 0.033f;

bool RayBlocked(const qel::Vector3& from, const qel::Vector3& to, Instance* player) {
    CollisionRayRecord ray;
    ray.start = from;
    ray.end = to;
    return CollisionRayQuery(kBlockedViewRayMask, ray, player);
}

// The HUD screen's events for the marker of a player the camera cannot see
// (the player's index their argument): the first two the HUD type caches.
constexpr uint32_t kHudEventPlayerHidden = 0;
constexpr uint32_t kHudEventPlayerSeen = 1;

void TellHud(uint32_t event, int32_t player) {
    if (HudMenuScreen* hud = GetHudMenuScreen()) qel::ScriptEvent_HUD1(hud->Object(), event, player);
}

}  // namespace

void Player::UpdateBlockedViewPrompt() {
    Instance* instance = m_instance;
    if (instance == nullptr) return;
    const int32_t index = PlayerManager::IndexOf(this);
    const bool suppressed = (m_flags & kFlagsNoPrompt) != 0 || Screen_IsFadedOrFading();
    if (!suppressed) {
        CameraManager* manager = m_cameraManager;
        if (manager != nullptr && manager->IsFreeCameraActive()) return;
        const ICamera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        const PlayerObjectData* data = PLAYER_GetObjectData(instance);
        bool blocked = false;
        if (camera != nullptr && data != nullptr) {
            const qel::Matrix4& eye = camera->GetCameraTransform();
            const qel::Vector3 from(eye.m[3][0], eye.m[3][1], eye.m[3][2], 0.0f);
            qel::Vector3 to = instance->position;
            to.z += data->blockedViewHeights[0];
            blocked = RayBlocked(from, to, instance);
            to.z += data->blockedViewHeights[1];
            blocked = blocked && RayBlocked(from, to, instance);
        }
        if (blocked) {
            if (blockedViewPromptShown == 0) {
                blockedViewTimer += gGT.frameTime * kBlockedViewRate;
                if (blockedViewTimer >= data->blockedViewDelay) {
                    HUD_ShowPlayerPrompt(index);
                    TellHud(kHudEventPlayerHidden, index);
                    blockedViewPromptShown = 1;
                }
            }
            return;
        }
        blockedViewTimer = 0.0f;
    }
    if (blockedViewPromptShown != 0) {
        HUD_HidePlayerPrompt(index);
        TellHud(kHudEventPlayerSeen, index);
        blockedViewPromptShown = 0;
    }
}
