/*
 * Answers the camera components' questions by looking up the player's camera manager and reading
 * its state at that moment; nothing is cached here. A missing manager yields false, null or, for
 * movement, the displacement of the player's instance. CAMERA_TargetVelocity asks through
 * CAMERA_GetComponentHost as well, so an installed host also decides the velocity of player
 * targets.
 */
#include "camera/camera_component_host.h"

#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"

namespace {

CameraComponentHost s_builtIn;
CameraComponentHost* s_host = nullptr;

qel::Vector4 Difference(const qel::Vector3& a, const qel::Vector3& b) {
    return qel::Vector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

}  // namespace

bool CameraComponentHost::IsTransitionActive(const Player* player) const {
    const CameraManager* manager = CAMERA_ManagerForPlayer(player);
    return manager != nullptr && manager->IsTransitionActive();
}

bool CameraComponentHost::GetCurrentCamera(const Player* player, CameraComponentView& out) const {
    const CameraManager* manager = CAMERA_ManagerForPlayer(player);
    const ICamera* current = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // The output is written only past this point, so on false the caller's view keeps whatever it
    // held.
    if (current == nullptr) return false;
    out.mode = current->GetMode();
    out.view = current->GetViewMatrix();
    out.camera = current->GetCameraTransform();
    return true;
}

bool CameraComponentHost::GetGameCameraFraming(const Player* player, GameCameraFraming& out) const {
    CameraManager* manager = CAMERA_ManagerForPlayer(player);
    // Compares addresses: the manager's own game camera must be the current one, whatever mode
    // another camera reports.
    if (manager == nullptr || manager->GetCurrentCamera() != &manager->Game()) return false;
    GameCamera& game = manager->Game();
    out.sideOffset = game.SideOffset();
    out.lookAhead = game.LookAheadMean();
    out.lookPath = game.LookPath();
    return true;
}

bool CameraComponentHost::IsCameraHeld(const Player* player) const {
    const CameraManager* manager = CAMERA_ManagerForPlayer(player);
    return manager != nullptr && manager->IsCameraHeld();
}

qel::Vector4 CameraComponentHost::GetMovementVector(const Player* player) const {
    // The manager's vector of its last update; without a manager what the
    // player's instance moved this frame.
    if (CAMERA_ManagerForPlayer(player) != nullptr) return CameraManager::MovementVector();
    if (player == nullptr || player->m_instance == nullptr) return qel::Vector4();
    return Difference(player->m_instance->position, player->m_instance->prevPosition);
}

MarkupItem* CameraComponentHost::GetCameraMarkup(const Player* player) const {
    const CameraManager* manager = CAMERA_ManagerForPlayer(player);
    return manager != nullptr ? manager->GetCameraMarkup() : nullptr;
}

StreamUnit* CameraComponentHost::GetUnitBetweenCameraAndTarget(const Instance* target) const {
    return CAMERA_GetUnitBetweenCameraAndTarget(target);
}

// A null s_host stands for the built-in host, so callers get a host even before one is installed.
CameraComponentHost& CAMERA_GetComponentHost() { return s_host != nullptr ? *s_host : s_builtIn; }

// Keeps the bare pointer: the host must outlive its installation, and a replaced one is not
// deleted.
void CAMERA_SetComponentHost(CameraComponentHost* host) { s_host = host; }

qel::Vector4 CAMERA_TargetVelocity(const Player* player, const Instance* target) {
    if (target == nullptr) return qel::Vector4();
    if ((target->flags & kInstanceFlagPlayer) != 0) {
        const Player* own = INSTANCE_GetPlayer(target);
        // The target's own player comes first; the caller's player serves only when the instance
        // resolves to none.
        return CAMERA_GetComponentHost().GetMovementVector(own != nullptr ? own : player);
    }
    // A displacement per frame, not divided by time: x going from 2.0 to 2.5 gives 0.5.
    return Difference(target->position, target->prevPosition);
}
