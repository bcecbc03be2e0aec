// The scope camera: an eye point on the player, turned by the look input
// more slowly as it zooms, zoomed by two held actions or the wheel.
#include <algorithm>
#include <cmath>

#include "camera/camera_orbit.h"
#include "camera/camera_shakes.h"
#include "camera/vehicle_scope_cameras.h"
#include "core/math/euler.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "input/frame_wheel.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;

namespace {

constexpr float kScopeHalfPi = 1.5707964f;
constexpr float kScopeRadians = 0.01745329f;
constexpr float kScopeDegrees = 57.29578f;
constexpr uint32_t kScopeInstanceFollows = 0x8;
constexpr int32_t kScopeOptionInvertHorizontal = 14;
constexpr int32_t kScopeOptionInvertVertical = 15;

// A missing player, controller, map or action table counts as not held, and so does an action
// number outside the table.
bool ActionHeld(const Player* player, int32_t action) {
    const InputController* c = player != nullptr ? player->GetInputController() : nullptr;
    const InputActionMap* map = c != nullptr ? c->actionMap : nullptr;
    if (map == nullptr || map->actions == nullptr || action < 0 || action >= kInputActionRecords) return false;
    return (map->actions[action].state & kActionDown) != 0;
}

}  // namespace

float GetFrameWheelMovement() { return INPUT_GetFrameWheelMovement(); }

Player* ScopeCamera::TargetPlayer() const {
    const Instance* target = m_target.Get();
    if (target == nullptr || (target->flags & kInstanceFlagPlayer) == 0) return nullptr;
    return INSTANCE_GetPlayer(target);
}

// The camera's own settings id wins, with -1 meaning none. If it is unset or its item fails the
// check, the id in the target's player object data is tried. Null means neither worked, and
// callers then leave the camera as it is.
const ScopeCameraSettings* ScopeCamera::Settings() const {
    auto lookup = [](int32_t id) -> const ScopeCameraSettings* {
        const void* data = nullptr;
        uint32_t size = 0;
        return camera_orbit::SettingsItem(id, data, size) ? CAMERA_CheckScopeCameraSettings(data, size) : nullptr;
    };
    const ScopeCameraSettings* found = m_settingsId != -1 ? lookup(m_settingsId) : nullptr;
    if (found == nullptr)
        if (const PlayerObjectData* data = PLAYER_GetObjectData(m_target.Get()))
            found = lookup(data->scopeCameraSettingsId);
    return found;
}

// The curve is read at 0 for the widest view and at 1 for the narrowest. With limits of 60 and 20
// degrees and a view of 30, that is 1 - 10 / 40 = 0.75. The minimum range of 1 prevents a division
// by zero when the limits are equal.
float ScopeCamera::TurnScale(const ScopeCameraSettings* s) const {
    const float range = std::max(s->widestFov - s->narrowestFov, 1.0f);
    return EvaluateByteCurve(s->turnCurve, 1.0f - (m_fov * kScopeDegrees - s->narrowestFov) / range);
}

// Reloads the eye and snaps it into place, and drops look input and wheel velocity so that nothing
// from an earlier use turns or zooms the new view. The caller must pass non-null settings.
void ScopeCamera::EyeReset(const ScopeCameraSettings* settings) {
    Player* player = TargetPlayer();
    m_eye.target = m_target.Get();
    // The check found the eye list inside the item; an index outside it (or
    // no list) gives the cleared definition.
    const PlayerObjectData* data = PLAYER_GetObjectData(m_target.Get());
    const CameraDataSpan span =
        camera_orbit::SettingsSpan(settings, m_settingsId, data != nullptr ? data->scopeCameraSettingsId : 0);
    m_eye.Load(player, CAMERA_ListDefinition(settings->eyeList, settings->eyeIndex), span);
    m_eye.Snap(player, true);
    m_lookInput.Clear();
    m_zoomVelocity = 0.0f;
}

void ScopeCamera::Finish() {
    SetCameraMatrix(m_cameraMatrix);
    m_eyePoint = camera_orbit::Row(m_cameraMatrix, 3);
    UpdateRotationFromMatrix();
    // Copying the current pair into the second pair, which Update uses for the previous pose,
    // leaves no movement between them after a reset.
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;
}

void ScopeCamera::Reset() {
    const ScopeCameraSettings* settings = Settings();
    const Instance* target = m_target.Get();
    if (settings == nullptr || target == nullptr) return;
    EyeReset(settings);
    m_position = m_eye.RawOutput();
    const Matrix4 m = camera_orbit::YawFrame(target->rotation.z, Vector4());
    // The target faces along the negated second row of its yaw frame. Only its yaw is used, so the
    // view starts out level with any tilt of the target ignored.
    const Vector4 forward = camera_orbit::Scale(camera_orbit::Row(m, 1), -1.0f);
    LookAlong(camera_orbit::V3(m_position), camera_orbit::V3(forward));
    // Update rebuilds the matrix from m_viewAngles, so the angles must be read back here or the
    // first update would turn the view away.
    Vector3 angles;
    qel::EulerFromMatrix4XYZ(angles, m_cameraMatrix);
    m_viewAngles = Vector4(angles.x, angles.y, angles.z, 0.0f);
    Finish();
    m_fov = settings->widestFov * kScopeRadians;
}

// Unlike Reset, this keeps the direction the previous camera was looking in and moves only the
// position to the eye. The zoom still starts at the widest view.
void ScopeCamera::Restart(ICamera* previous) {
    const ScopeCameraSettings* settings = Settings();
    if (settings == nullptr || m_target.Get() == nullptr) return;
    if (previous == nullptr) {
        Reset();
        return;
    }
    EyeReset(settings);
    m_position = m_eye.RawOutput();
    m_cameraMatrix = previous->GetCameraTransform();
    camera_orbit::SetTranslation(m_cameraMatrix, m_position);
    Vector3 angles;
    qel::EulerFromMatrix4XYZ(angles, m_cameraMatrix);
    m_viewAngles = Vector4(angles.x, angles.y, angles.z, 0.0f);
    Finish();
    m_fov = settings->widestFov * kScopeRadians;
}

void ScopeCamera::Activate(ICamera* previous) {
    // Coming from a transition camera, the pose already held is kept.
    if (previous != nullptr && previous->GetMode() == kCameraModeTransition) return;
    Reset();
}

bool ScopeCamera::ShiftWithInstance(Instance* instance, const Vector3& delta) {
    if (instance == nullptr || (instance->flags & kScopeInstanceFollows) == 0) return false;
    Translate(delta);
    return true;
}

void ScopeCamera::Update() {
    const ScopeCameraSettings* s = Settings();
    Player* player = TargetPlayer();
    if (s == nullptr || player == nullptr) return;
    // frameTime counts thirtieths of a second, so 1.0 becomes 0.0333 seconds. A value that is not
    // finite becomes 0, which stops it from spreading into the angles.
    const float dt = std::isfinite(gGT.frameTime) ? gGT.frameTime / 30.0f : 0.0f;
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;

    m_eye.Update(player, dt, Vector4(), 0, false);
    m_lookInput.Update(player, s->lookTuning, dt);

    // Turning, slower as the view narrows.
    const float sx = GetGameOption(kScopeOptionInvertHorizontal) != 0.0f ? -1.0f : 1.0f;
    const float sy = GetGameOption(kScopeOptionInvertVertical) != 0.0f ? -1.0f : 1.0f;
    // The speeds are per second and need dt. The pointer deltas are amounts for this frame and are
    // added as they are, so they do not depend on the frame time.
    const float yawInput = sx * (m_lookInput.horizontalSpeed * dt + m_lookInput.pointerDeltaX);
    const float pitchInput = sy * (m_lookInput.verticalSpeed * dt + m_lookInput.pointerDeltaY);
    // The zoom is changed further down, so the turn uses the field of view left by the previous
    // update.
    const float k = TurnScale(s);
    // Pitch limits are measured from -90 degrees: with maxBelow 60 and maxAbove 45, the angle
    // stays between -150 and -45 degrees.
    m_viewAngles.x = std::max(-kScopeHalfPi - s->lookTuning.maxBelow * kScopeRadians,
                              std::min(s->lookTuning.maxAbove * kScopeRadians - kScopeHalfPi,
                                       m_viewAngles.x - k * pitchInput));
    m_viewAngles.z = camera_orbit::Wrap2Pi(m_viewAngles.z - k * yawInput);

    // Zooming: the held actions (both: out), else the wheel.
    if (player->m_inputSlot >= 0) {
        const float rate = s->zoomRate * kScopeRadians;
        const float narrowest = s->narrowestFov * kScopeRadians;
        const float widest = s->widestFov * kScopeRadians;
        float step = 0.0f;
        if (ActionHeld(player, kActionScopeZoomOut))
            step = dt * rate;
        else if (ActionHeld(player, kActionScopeZoomIn))
            step = -dt * rate;
        // A held action discards leftover wheel velocity, so the wheel's zoom does not resume on
        // release.
        if (step != 0.0f) {
            m_zoomVelocity = 0.0f;
        } else {
            // Positive wheel movement narrows the view, by 0.05 radians per unit.
            const float w = -GetFrameWheelMovement() * 0.05f;
            // Movement in the same direction accumulates. A reversal drops the old velocity and
            // keeps only what exceeds 1.0: with -0.3 stored, a w of 0.05 just stops the zoom,
            // while 1.2 leaves 0.2.
            if (m_zoomVelocity * w >= 0.0f)
                m_zoomVelocity += w;
            else
                m_zoomVelocity = w >= 0.0f ? std::max(w - 1.0f, 0.0f) : std::min(w + 1.0f, 0.0f);
            // At most dt * rate is spent per update and the rest is carried over. At 60 degrees a
            // second and 1/30 second the cap is 0.0349, so a velocity of 0.05 leaves 0.0151 for
            // the next update.
            const float e = std::min(dt * rate, std::fabs(m_zoomVelocity));
            if (m_zoomVelocity < 0.0f) {
                m_zoomVelocity += e;
                step = -e;
                // Velocity left over at a limit is dropped, otherwise it would have to be used up
                // or cancelled before the view could move back.
                if (narrowest >= m_fov - e) m_zoomVelocity = 0.0f;
            } else {
                m_zoomVelocity -= e;
                step = e;
                if (widest <= m_fov + e) m_zoomVelocity = 0.0f;
            }
        }
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        m_fov = std::clamp(m_fov + step, narrowest, std::max(narrowest, widest));
    }

    m_position = m_eye.RawOutput();
    qel::Matrix4BuildRotationXYZ(m_cameraMatrix, Vector3(m_viewAngles.x, m_viewAngles.y, m_viewAngles.z));
    camera_orbit::SetTranslation(m_cameraMatrix, m_position);
    // The matrix was just rebuilt from the angles and the eye, so a shake lasts for this update
    // only and does not build up. It must be applied before SetCameraMatrix to reach the published
    // view.
    if (AnyPlayerShakeActive()) ApplyPlayerShakes(player, m_cameraMatrix);
    SetCameraMatrix(m_cameraMatrix);
    m_eyePoint = camera_orbit::Row(m_cameraMatrix, 3);
    UpdateRotationFromMatrix();
}
