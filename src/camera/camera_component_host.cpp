#include "camera/camera_component_host.h"

#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"

namespace {

CameraComponentHost s_builtIn;
CameraComponentHost* s_host = nullptr;

const ICamera* CurrentCamera(const Player* player) {
    CameraManager* manager = CAMERA_ManagerForPlayer(player);
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

qel::Vector4 Difference(const qel::Vector3& a, const qel::Vector3& b) {
    return qel::Vector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

}  // namespace

bool CameraComponentHost::IsTransitionActive(const Player* player) const {
    const ICamera* current = CurrentCamera(player);
    return current != nullptr && current->GetMode() == kCameraModeTransition;
}

bool CameraComponentHost::GetCurrentCamera(const Player* player, CameraComponentView& out) const {
    if (CAMERA_ManagerForPlayer(player) == nullptr) return false;
    const ICamera* current = CurrentCamera(player);
    out.mode = current != nullptr ? current->GetMode() : 0;
    out.camera = CAMERA_GetPlayerCameraTransform(player);
    qel::Matrix4InvertRigid(out.view, out.camera);
    return true;
}

bool CameraComponentHost::GetGameCameraFraming(const Player*, GameCameraFraming&) const { return false; }

bool CameraComponentHost::IsCameraHeld(const Player*) const { return false; }

qel::Vector4 CameraComponentHost::GetMovementVector(const Player* player) const {
    if (player == nullptr || player->m_instance == nullptr || IsCameraHeld(player)) return qel::Vector4();
    return Difference(player->m_instance->position, player->m_instance->prevPosition);
}

MarkupItem* CameraComponentHost::GetCameraMarkup(const Player*) const { return nullptr; }

StreamUnit* CameraComponentHost::GetUnitBetweenCameraAndTarget(const Instance*) const { return nullptr; }

CameraComponentHost& CAMERA_GetComponentHost() { return s_host != nullptr ? *s_host : s_builtIn; }

void CAMERA_SetComponentHost(CameraComponentHost* host) { s_host = host; }

qel::Vector4 CAMERA_TargetVelocity(const Player* player, const Instance* target) {
    if (target == nullptr) return qel::Vector4();
    if ((target->flags & kInstanceFlagPlayer) != 0) {
        const Player* own = INSTANCE_GetPlayer(target);
        return CAMERA_GetComponentHost().GetMovementVector(own != nullptr ? own : player);
    }
    return Difference(target->position, target->prevPosition);
}
