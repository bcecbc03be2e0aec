/*
 * Blends the view from a captured pose into a target camera. Begin stores the target and the
 * followed instance, and Activate needs both: it captures the previous camera's matrix, field of
 * view and mode, restarts the target and picks the duration. Each Update runs the target first,
 * then moves the eye along a straight line and turns by quaternion slerp towards the target's
 * present pose. Retarget takes the blend's own current pose as a new start. Nothing here ends the
 * blend; once the duration has passed, Update simply reproduces the target's view.
 */
#include "camera/transition_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/anchored_camera.h"
#include "camera/camera_settings.h"
#include "camera/spline_cameras.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"

namespace {

// In a camera matrix rows 0, 1 and 2 are the right, down and forward axes, and row 3 is the
// position.
qel::Vector3 Row(const qel::Matrix4& m, int32_t r) { return qel::Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }

float FloatAt(const uint8_t* record, uint32_t offset) {
    float f;
    std::memcpy(&f, record + offset, sizeof f);
    return f;
}

}  // namespace

const CameraTransitionSettings* TransitionCamera::Settings() const {
    // An own id that finds no record does not end the search: the followed player's default is
    // tried next.
    if (m_settingsId != -1)
        if (const CameraTransitionSettings* own = CAMERA_GetTransitionSettings(m_settingsId)) return own;
    const PlayerObjectData* data = PLAYER_GetObjectData(m_followed.Get());
    return data != nullptr ? CAMERA_GetTransitionSettings(data->transitionCameraSettingsId) : nullptr;
}

float TransitionCamera::PairDuration(int32_t from, int32_t to) const {
    const CameraTransitionSettings* settings = Settings();
    if (settings != nullptr) {
        const CameraTransitionPair* pairs = settings->pairs.Get();
        for (uint32_t i = 0; i < settings->pairCount; ++i)
            if (pairs[i].fromMode == from && pairs[i].toMode == to) return pairs[i].duration;
    }
    const float fallback = settings != nullptr ? settings->defaultDuration : 0.0f;
    // The anchored test comes before the auto-spline one, so a blend between modes 4 and 8 takes
    // the anchor's time and not the spline's.
    if (from == kCameraModeAnchored || to == kCameraModeAnchored) {
        const CameraAnchorRecord* anchor = m_anchored != nullptr ? m_anchored->CurrentAnchor() : nullptr;
        return anchor != nullptr ? anchor->transitionTime : fallback;
    }
    if (to == kCameraModeAutoSpline || from == kCameraModeAutoSpline) {
        const uint8_t* record = m_autoSpline != nullptr ? m_autoSpline->CurrentSplineRecord() : nullptr;
        if (record == nullptr) return fallback;
        return FloatAt(record, to == kCameraModeAutoSpline ? kCameraSplineBlendInOffset : kCameraSplineBlendOutOffset);
    }
    return fallback;
}

float TransitionCamera::TransitionDuration(int32_t from, int32_t to) const {
    const float duration = PairDuration(from, to);
    return std::isfinite(duration) ? duration : 0.0f;
}

void TransitionCamera::Begin(ICamera*, ICamera* to) {
    m_target = to;
    const Player* first = PlayerManager::GetPlayer(0);
    m_followed.Set(first != nullptr ? first->m_instance : nullptr);
}

void TransitionCamera::Activate(ICamera* previous) {
    if (previous != nullptr) {
        m_startMatrix = previous->GetCameraTransform();
        m_startFov = previous->GetFov();
        m_previousMode = previous->GetMode();
    }
    // The start pose is captured before the target restarts, so nothing Restart does can alter
    // where the blend begins.
    if (m_target != nullptr) m_target->Restart(previous);
    const qel::Vector3 start = Row(m_startMatrix, 3);
    m_position = qel::Vector4(start.x, start.y, start.z, 0.0f);
    m_eyePoint = m_position;
    const qel::Vector3 forward = Row(m_startMatrix, 2);
    m_forward = qel::Vector4(forward.x, forward.y, forward.z, 0.0f);
    SetCameraMatrix(m_startMatrix);
    UpdateRotationFromMatrix();
    m_fov = m_startFov;
    m_elapsed = 0.0f;
    m_duration = TransitionDuration(m_previousMode, m_target != nullptr ? m_target->GetMode() : 0);
}

void TransitionCamera::Retarget(ICamera* target) {
    // The matrix and field of view are those of the last Update, so a blend broken off halfway
    // continues from the view on screen without a jump.
    m_startMatrix = m_cameraMatrix;
    m_startFov = m_fov;
    if (target != nullptr) target->Restart(this);
    m_target = target;
    m_duration = TransitionDuration(m_previousMode, target != nullptr ? target->GetMode() : 0);
    m_elapsed = 0.0f;
}

void TransitionCamera::Update() {
    if (m_target == nullptr) return;
    m_target->Update();
    // A zero or negative duration gives 1 at once, which also avoids the division. With a duration
    // of 0.5 and 0.1 elapsed, t is 0.2.
    const float t = m_duration > 0.0f ? std::min(m_elapsed / m_duration, 1.0f) : 1.0f;
    const qel::Vector3 start = Row(m_startMatrix, 3);
    const qel::Vector4 eye = m_target->GetEyePoint();
    const qel::Vector3 position(start.x + (eye.x - start.x) * t, start.y + (eye.y - start.y) * t,
                                start.z + (eye.z - start.z) * t);
    qel::Quat from, to, blended;
    qel::QuatFromMatrix4(from, m_startMatrix);
    qel::QuatFromMatrix4(to, m_target->GetCameraTransform());
    qel::QuatSlerp(blended, from, to, t);
    qel::Matrix4 rotation;
    qel::Matrix4FromQuat(rotation, blended);
    const qel::Vector3 forward = Row(rotation, 2);
    const qel::Vector3 down = Row(rotation, 1);
    m_forward = qel::Vector4(forward.x, forward.y, forward.z, 0.0f);
    m_invertedUp = qel::Vector4(-down.x, -down.y, -down.z, 0.0f);
    qel::Vector3 right;
    // The right axis is rebuilt from the blended down and forward, in that order; swapping the
    // operands would mirror the view.
    qel::Vector3Cross(right, down, forward);
    qel::Matrix4 m;
    qel::Matrix4FromAxesAndPosition(m, right, down, forward, position);
    SetCameraMatrix(m);
    m_position = qel::Vector4(position.x, position.y, position.z, 0.0f);
    m_eyePoint = m_position;
    UpdateRotationFromMatrix();
    m_fov = m_startFov + (m_target->GetFov() - m_startFov) * t;
    // Time advances after the pose is built, so the first update after Activate shows the start
    // pose exactly. With a duration of 0.5 the first three values of t are 0, about 0.067 and
    // about 0.133.
    m_elapsed += kStep;
}

bool TransitionCamera::ShiftWithUnit(StreamUnit* unit, const qel::Vector3& delta) {
    // The target decides whether the moved unit concerns it, and the blended pose moves only if
    // the target's did.
    if (m_target == nullptr || !m_target->ShiftWithUnit(unit, delta)) return false;
    Translate(delta);
    return true;
}

bool TransitionCamera::ShiftWithInstance(Instance* instance, const qel::Vector3& delta) {
    if (m_target == nullptr || !m_target->ShiftWithInstance(instance, delta)) return false;
    Translate(delta);
    return true;
}

void TransitionCamera::GetFocusPosition(qel::Vector4& out) const { out = CAMERA_PositionOf(m_followed.Get()); }
