#include "camera/anchored_camera.h"

#include <cmath>

#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"

namespace {

qel::Vector3 Xyz(const qel::Vector4& v) { return qel::Vector3(v.x, v.y, v.z); }

}  // namespace

const CameraAnchorRecord* CAMERA_FindAnchor(int32_t, int32_t) { return nullptr; }

void AnchoredCamera::Update() {
    if (m_resetPending) Reset();
    m_elapsed += gGT.frameTime / 30.0f;
}

void AnchoredCamera::Reset() {
    if (m_focus.Get() == nullptr) m_focus = m_target;
    if (m_focus.Get() != nullptr) m_focusStart = CAMERA_PositionOf(m_focus.Get());
    m_lookDirection = qel::Vector4(m_cameraMatrix.m[2][0], m_cameraMatrix.m[2][1], m_cameraMatrix.m[2][2], 0.0f);
    m_startDirection = m_lookDirection;
    m_elapsed = 0.0f;
    m_resetPending = false;
}

void AnchoredCamera::Activate(ICamera* previous) {
    if (m_settingsId == -1) {
        const Player* first = PlayerManager::GetPlayer(0);
        const PlayerObjectData* data = first != nullptr ? PLAYER_GetObjectData(first->m_instance) : nullptr;
        if (data != nullptr && data->anchoredCameraSettingsId > 0) m_settingsId = data->anchoredCameraSettingsId;
    }
    if (previous == nullptr || previous->GetMode() != kCameraModeTransition) Reset();
}

bool AnchoredCamera::ShiftWithInstance(Instance* instance, const qel::Vector3& delta) {
    if (instance == nullptr || instance != m_focus.Get()) return false;
    m_focusStart.x += delta.x;
    m_focusStart.y += delta.y;
    m_focusStart.z += delta.z;
    return true;
}

void AnchoredCamera::GetFocusPosition(qel::Vector4& out) const {
    out = CAMERA_PositionOf(m_focus.Get());
}

void AnchoredCamera::SetAnchorId(uint32_t id) {
    const auto unit = static_cast<int16_t>(id & 0xFFFFu);
    const auto index = static_cast<int16_t>(id >> 16);
    if (unit == m_anchorUnit && index == m_anchorIndex) return;
    m_anchorUnit = unit;
    m_anchorIndex = index;
    m_resetPending = true;
}

uint32_t AnchoredCamera::AnchorId() const {
    return static_cast<uint16_t>(m_anchorUnit) | static_cast<uint32_t>(static_cast<uint16_t>(m_anchorIndex)) << 16;
}

const CameraAnchorRecord* AnchoredCamera::CurrentAnchor() const {
    if (m_anchorUnit < 0 || m_anchorIndex < 0) return nullptr;
    return CAMERA_FindAnchor(m_anchorUnit, m_anchorIndex);
}

bool AnchoredCameraShouldLeave(const AnchoredCamera& camera, const CameraAnchorRecord* anchor) {
    if (anchor == nullptr) return false;
    const Instance* focus = camera.Focus();
    const qel::Vector4& eye = camera.Position();
    if (focus != nullptr) {
        const qel::Vector3 at = focus->position;
        if ((anchor->flags & kAnchorMovementLimit) != 0) {
            const float moved = qel::Vector3LengthSquared(at - Xyz(camera.FocusStartPosition()));
            if (anchor->movementLimit * anchor->movementLimit < moved) return true;
        }
        if ((anchor->flags & kAnchorDistanceLimit) != 0) {
            const float apart = qel::Vector3LengthSquared(at - Xyz(eye));
            if (anchor->distanceLimit * anchor->distanceLimit < apart) return true;
        }
    }
    if ((anchor->flags & kAnchorAngleLimit) != 0) {
        const float dot = qel::Vector3Dot(Xyz(camera.StartDirection()), Xyz(camera.LookDirection()));
        if (std::cos(anchor->angleLimit * 3.14159265f / 180.0f) > dot) return true;
    }
    if ((anchor->flags2 & kAnchorTimeLimit) != 0 && anchor->timeLimit < camera.Elapsed()) return true;
    return false;
}
