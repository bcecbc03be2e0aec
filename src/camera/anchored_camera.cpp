/*
 * Runs a camera that stands at an anchor record of a stream unit and looks along a direction that
 * can follow a focus instance and the player's stick. SetAnchorId only marks a reset, which the
 * next Update carries out. Update then lets Track turn the rest and look directions together, lets
 * FreeLook place the look direction around the rest direction, and builds the matrix from the
 * result, so Track has to come before FreeLook. AnchoredCameraShouldLeave measures against the
 * start values that StartClocks records.
 */
#include "camera/anchored_camera.h"

#include <algorithm>
#include <cmath>

#include "camera/camera_look_input.h"
#include "camera/camera_manager.h"
#include "camera/camera_orbit.h"
#include "camera/camera_shakes.h"
#include "camera/camera_view.h"
#include "camera/player_camera.h"
#include "core/debug/debug_channels.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_post_physics.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/packets.h"
#include "objects/family/shared_routines.h"

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;
namespace orb = camera_orbit;

namespace {

constexpr float kAnchorPi = 3.1415927f;
constexpr float kAnchorRadians = 0.01745329f;
constexpr float kAnchorFovMost = 3.041593f;
constexpr float kAnchorFovLeast = 0.1f;
// The focus instance's reference bone: a player's is bone 108.
constexpr int32_t kAnchorPlayerBone = 108;
constexpr uint32_t kAnchorLookAxisX = 2, kAnchorLookAxisY = 3;
constexpr int32_t kAnchorOptionInvertHorizontal = 14;
constexpr int32_t kAnchorOptionInvertVertical = 15;

qel::Vector3 Xyz(const Vector4& v) { return qel::Vector3(v.x, v.y, v.z); }

// Brings an angle into -pi to pi, so that a difference of two angles takes the shorter way round:
// 3.5 becomes about -2.78.
float WrapPi(float a) { return a - 2.0f * kAnchorPi * std::floor((a + kAnchorPi) / (2.0f * kAnchorPi)); }

// A direction's inclination (0 up) and azimuth in a frame's axes.
void DirectionAngles(const Matrix4& inverse, const Vector4& d, float& inclination, float& azimuth) {
    Vector3 v;
    qel::Matrix4TransformVector(v, inverse, Xyz(d));
    // atan2 needs no unit length, and straight up gives inclination 0 and azimuth 0 rather than a
    // division by zero.
    inclination = std::atan2(std::sqrt(v.x * v.x + v.y * v.y), v.z);
    azimuth = std::atan2(v.y, v.x);
}

// The inverse of DirectionAngles: inclination pi/2 with azimuth 0 gives the frame's own x axis in
// world space.
Vector4 DirectionAt(const Matrix4& frame, float inclination, float azimuth) {
    const float s = std::sin(inclination);
    Vector3 out;
    qel::Matrix4TransformVector(out, frame,
                                Vector3(s * std::cos(azimuth), s * std::sin(azimuth), std::cos(inclination)));
    return orb::V4(out);
}

// Moves `offset` toward 0 by `step`, never past it.
float Shrink(float offset, float step) {
    return offset > 0.0f ? std::max(offset - step, 0.0f) : std::min(offset + step, 0.0f);
}

}  // namespace

// The record lies inside the unit's level data, so the pointer must not outlive the unit;
// CurrentAnchor looks it up afresh on each call for that reason.
const CameraAnchorRecord* CAMERA_FindAnchor(int32_t unitId, int32_t index) {
    const StreamUnit* unit = unitId >= 0 ? STREAM_GetStreamUnitWithID(unitId) : nullptr;
    if (unit == nullptr || index < 0) return nullptr;
    const LevelList<CameraAnchorRecord> anchors = LevelRecord_CameraAnchors(unit->level, unit->levelSize);
    if (static_cast<uint32_t>(index) >= anchors.count || anchors.first.IsNull()) return nullptr;
    return &anchors.first.Get()[index];
}

void CAMERA_SetPlayerAnchorId(Player* player, uint32_t id) {
    if (player == nullptr || player->m_cameraManager == nullptr) return;
    player->m_cameraManager->Anchored().SetAnchorId(id);
}

// Null for a target that is not a player; CAMERA_FreeLookStick then reports a centred stick.
Player* AnchoredCamera::TargetPlayer() const {
    const Instance* target = m_target.Get();
    if (target == nullptr || (target->flags & kInstanceFlagPlayer) == 0) return nullptr;
    return INSTANCE_GetPlayer(target);
}

const AnchoredCameraSettings* AnchoredCamera::Settings() const {
    return orb::FindSettings(m_settingsId, m_target.Get(), &PlayerObjectData::anchoredCameraSettingsId,
                             [](const void* data, uint32_t size) { return CAMERA_CheckAnchoredCameraSettings(data, size); });
}

Vector4 AnchoredCamera::FocusPoint() const {
    const Instance* focus = m_focus.Get();
    if (focus == nullptr) return Vector4();
    const int32_t bone = (focus->flags & kInstanceFlagPlayer) != 0 ? kAnchorPlayerBone : 0;
    // A skeleton without that bone is looked at by its position.
    if (focus->boneMatrices != nullptr && bone < INSTANCE_GetBoneCount(focus))
        return orb::Row(focus->boneMatrices[bone], 3);
    return CAMERA_PositionOf(focus);
}

// The axes in which Track and FreeLook measure their angles. The directions themselves are stored
// in world space, so a focus that turns does not drag them along. Without a focus the rotation is
// zero and FreeLook still has axes to work in.
Matrix4 AnchoredCamera::FocusFrame() const {
    const Instance* focus = m_focus.Get();
    Matrix4 frame;
    const Vector3 r = focus != nullptr ? focus->rotation : Vector3(0.0f, 0.0f, 0.0f);
    qel::Matrix4BuildRotationZYX(frame, Vector3(r.x, r.y, r.z));
    orb::SetTranslation(frame, FocusPoint());
    return frame;
}

void AnchoredCamera::Reset() {
    const CameraAnchorRecord* anchor = CurrentAnchor();
    // Without its anchor the camera keeps its pose and starts its clocks again.
    if (anchor == nullptr) {
        if (m_focus.Get() == nullptr) m_focus = m_target;
        m_lookDirection = orb::Row(m_cameraMatrix, 2);
        StartClocks();
        return;
    }
    // A non-null anchor means CAMERA_FindAnchor has just resolved this unit, so the lookup
    // succeeds here. The unit's offset is added to the record's position to get the world
    // position.
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(m_anchorUnit);
    float offset[3] = {0.0f, 0.0f, 0.0f};
    STREAM_GetUnitOffset(unit, offset);
    const Matrix4 transform = CAMERA_AnchorTransform(*anchor);
    const Vector4 position(transform.m[3][0] + offset[0], transform.m[3][1] + offset[1], transform.m[3][2] + offset[2],
                           0.0f);
    m_position = position;
    if ((anchor->flags & kAnchorLookAtFocus) != 0) {
        m_focus = m_target;
        Vector4 d = orb::Sub(FocusPoint(), position);
        // A focus exactly at the anchor has no direction, so the anchor's own forward row is used
        // instead.
        if (!orb::Normalise(d)) d = orb::Row(transform, 2);
        m_lookDirection = d;
        if (!LookAlong(Xyz(position), Xyz(d))) orb::SetTranslation(m_cameraMatrix, position);
    } else {
        // An anchor that does not look at the focus keeps a focus set earlier and falls back to
        // the target only when there is none.
        if (m_focus.Get() == nullptr) m_focus = m_target;
        m_lookDirection = orb::Row(transform, 2);
        m_cameraMatrix = transform;
        orb::SetTranslation(m_cameraMatrix, position);
    }
    SetCameraMatrix(m_cameraMatrix);
    m_eyePoint = position;
    UpdateRotationFromMatrix();
    if (const AnchoredCameraSettings* settings = Settings()) m_fov = settings->fov * kAnchorRadians;
    // In Update these hold the previous frame's pose. After a jump to an anchor both pairs are
    // made equal, so no difference remains between the old place and the new one.
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;
    StartClocks();
}

// Records where the leave limits start from: focus position, time and direction. It copies
// m_lookDirection, so Reset must have set that before calling. It also clears the pending reset,
// which keeps Update from resetting on every frame.
void AnchoredCamera::StartClocks() {
    m_focusStart = CAMERA_PositionOf(m_focus.Get());
    m_elapsed = 0.0f;
    m_smoothX = m_smoothY = 0.0f;
    m_startDirection = m_restDirection = m_lookDirection;
    m_returnRequest = m_scriptFlag = m_resetPending = false;
}

void AnchoredCamera::Track(const AnchoredCameraSettings* settings, float dt) {
    const Matrix4 frame = FocusFrame();
    Matrix4 inverse;
    qel::Matrix4InvertRigid(inverse, frame);
    Vector3 v;
    qel::Matrix4TransformPoint(v, inverse, Xyz(m_position));
    // A focus this close gives no direction to turn to.
    if (!(v.x * v.x + v.y * v.y + v.z * v.z > 0.1f)) return;
    Vector4 toward(-v.x, -v.y, -v.z, 0.0f);
    orb::Normalise(toward);
    const float wantInclination = std::atan2(std::sqrt(toward.x * toward.x + toward.y * toward.y), toward.z);
    const float wantAzimuth = std::atan2(toward.y, toward.x);
    float restInclination, restAzimuth;
    DirectionAngles(inverse, m_restDirection, restInclination, restAzimuth);
    const float dz = WrapPi(wantAzimuth - restAzimuth);
    const float dy = WrapPi(wantInclination - restInclination);
    // The step is the smaller of the remaining angle and this frame's allowance, with the sign of
    // the difference. For an allowance of 0.1, a difference of -0.5 gives -0.1, while -0.05 gives
    // -0.05 and lands exactly on the target.
    const float yawStep = std::copysign(std::min(std::fabs(dz), dt * CAMERA_AnchoredRate(settings->yawRate, dz)), dz);
    const float pitchStep =
        std::copysign(std::min(std::fabs(dy), dt * CAMERA_AnchoredRate(settings->pitchRate, dy)), dy);
    m_restDirection = DirectionAt(frame, restInclination + pitchStep, restAzimuth + yawStep);
    float lookInclination, lookAzimuth;
    DirectionAngles(inverse, m_lookDirection, lookInclination, lookAzimuth);
    // The look direction gets the same steps as the rest direction, so the player's free-look
    // offset between them survives the tracking.
    m_lookDirection = DirectionAt(frame, lookInclination + pitchStep, lookAzimuth + yawStep);
}

// Reads a remotely controlled player's stick from its replicated aim and a local player's from the
// controller. Both then pass through the same shaping, with inversion last so that it only flips
// the sign. Whatever cannot be read leaves x and y at 0.
void CAMERA_FreeLookStick(const Player* player, int32_t curve, float& x, float& y) {
    x = y = 0.0f;
    if (player == nullptr) return;
    if (const PlayerRemoteController* remote =
            PlayerRemoteController::Of(player->m_instance)) {
        // The finite test has to come before the clamp, because std::clamp lets NaN through.
        x = std::isfinite(remote->replicatedAim[0]) ? std::clamp(remote->replicatedAim[0], -1.0f, 1.0f) : 0.0f;
        y = std::isfinite(remote->replicatedAim[1]) ? std::clamp(remote->replicatedAim[1], -1.0f, 1.0f) : 0.0f;
    } else {
        const InputController* controller = player->m_inputSlot >= 0 ? player->GetInputController() : nullptr;
        // Axis 3 is read below, so at least four axes are required.
        if (controller == nullptr || controller->axes == nullptr || controller->axisCount <= kAnchorLookAxisY) return;
        x = controller->GetAxisValue(kAnchorLookAxisX);
        y = controller->GetAxisValue(kAnchorLookAxisY);
        if (!std::isfinite(x)) x = 0.0f;
        if (!std::isfinite(y)) y = 0.0f;
    }
    CameraStickToSquare(x, y);
    x = ApplyStickResponseCurve(curve, x);
    y = ApplyStickResponseCurve(curve, y);
    if (GetGameOption(kAnchorOptionInvertHorizontal) != 0.0f) x = -x;
    if (GetGameOption(kAnchorOptionInvertVertical) != 0.0f) y = -y;
}

// Stick deflection sets an angle away from the rest direction, not a turning speed: holding the
// stick still holds the view. When the smoothed stick is near the centre, or a return is
// requested, the offset shrinks back at the return rates instead.
void AnchoredCamera::FreeLook(const AnchoredCameraSettings* settings, const CameraAnchorRecord& anchor, float dt) {
    float x, y;
    CAMERA_FreeLookStick(TargetPlayer(), settings->lookCurve, x, y);
    // The share of the remaining difference covered this frame: a dt of 1/30 gives about 0.083.
    // The cap at 1 keeps frames longer than 0.4 from overshooting the stick.
    const float k = std::min(dt * 2.5f, 1.0f);
    m_smoothX += (x - m_smoothX) * k;
    m_smoothY += (y - m_smoothY) * k;
    const Matrix4 frame = FocusFrame();
    Matrix4 inverse;
    qel::Matrix4InvertRigid(inverse, frame);
    float baseInclination, baseAzimuth;
    DirectionAngles(inverse, m_restDirection, baseInclination, baseAzimuth);
    float yaw, pitch;
    if ((std::fabs(m_smoothX) <= 0.01f && std::fabs(m_smoothY) <= 0.01f) || m_returnRequest) {
        float lookInclination, lookAzimuth;
        DirectionAngles(inverse, m_lookDirection, lookInclination, lookAzimuth);
        // The offset still left is recovered from the look direction itself, so the return starts
        // from wherever the view is now.
        yaw = Shrink(WrapPi(lookAzimuth - baseAzimuth), settings->yawReturnRate * kAnchorRadians * dt);
        pitch = Shrink(WrapPi(lookInclination - baseInclination), settings->pitchReturnRate * kAnchorRadians * dt);
    } else {
        // With a yawRange of 40, a full deflection of 1 gives -40 degrees, about -0.70 radians.
        yaw = -m_smoothX * settings->yawRange * kAnchorRadians;
        pitch = m_smoothY * settings->pitchRange * kAnchorRadians;
    }
    auto clamp = [](float v, float limitDegrees) {
        // std::clamp needs its low bound at or below the high one; the absolute value ensures that
        // for a negative limit.
        const float l = std::fabs(limitDegrees) * kAnchorRadians;
        return std::clamp(v, -l, l);
    };
    yaw = clamp(yaw, settings->yawRange);
    pitch = clamp(pitch, settings->pitchRange);
    // The anchor can only narrow the range: a settings range of 40 and an anchor limit of 25 leave
    // 25.
    if ((anchor.flags & kAnchorFreeLookLimits) != 0) {
        yaw = clamp(yaw, anchor.freeLookYawLimit);
        pitch = clamp(pitch, anchor.freeLookPitchLimit);
    }
    m_lookDirection = DirectionAt(frame, baseInclination + pitch, baseAzimuth + yaw);
}

void AnchoredCamera::Update() {
    if (m_resetPending) Reset();
    // A frameTime of 1 gives about 0.033. A non-finite one counts as 0, so neither the clock nor
    // the angles move.
    const float dt = std::isfinite(gGT.frameTime) ? gGT.frameTime / 30.0f : 0.0f;
    const CameraAnchorRecord* anchor = CurrentAnchor();
    const AnchoredCameraSettings* settings = Settings();
    // Without an anchor or settings the pose stays as it is, but the elapsed time below still
    // advances.
    if (anchor != nullptr && settings != nullptr) {
        m_secondCameraMatrix = m_cameraMatrix;
        m_secondViewMatrix = m_viewMatrix;
        if ((anchor->flags & kAnchorTrackFocus) != 0 && m_focus.Get() != nullptr) Track(settings, dt);
        if ((anchor->flags & kAnchorFreeLook) != 0) FreeLook(settings, *anchor, dt);
        if (!LookAlong(Xyz(m_position), Xyz(m_lookDirection))) orb::SetTranslation(m_cameraMatrix, m_position);
        // Shakes go into the finished matrix and not into m_lookDirection, so they do not build up
        // in the direction the next frame starts from. The eye point is taken afterwards and does
        // include them.
        if (AnyPlayerShakeActive()) ApplyPlayerShakes(TargetPlayer(), m_cameraMatrix);
        SetCameraMatrix(m_cameraMatrix);
        m_eyePoint = orb::Row(m_cameraMatrix, 3);
        UpdateRotationFromMatrix();
        m_fov = settings->fov * kAnchorRadians;
    }
    m_elapsed += dt;
    // Drops the pointer once its effect slot is no longer in use.
    if (m_effect != nullptr && !m_effect->InUse()) m_effect = nullptr;
}

// Adds the effects of player 0, whoever the target is. A field of view of 0.9 with one effect of
// weight 0.5 and offset 0.2 gives 1.0. The clamp keeps the sum above zero and below pi; a
// non-finite sum falls back to the plain m_fov.
float AnchoredCamera::GetFov() const {
    float fov = m_fov;
    const Player* first = PlayerManager::GetPlayer(0);
    if (const PlayerCamera* block = first != nullptr ? GetPlayerCameraBlock(first) : nullptr)
        for (const CameraEffectSlot& slot : block->effects)
            if (slot.InUse()) fov += EffectWeight(slot) * slot.fieldOfViewOffset;
    if (!std::isfinite(fov)) return m_fov;
    return std::clamp(fov, kAnchorFovLeast, kAnchorFovMost);
}

void AnchoredCamera::Activate(ICamera* previous) {
    if (m_settingsId == -1) {
        const Player* first = PlayerManager::GetPlayer(0);
        const PlayerObjectData* data = first != nullptr ? PLAYER_GetObjectData(first->m_instance) : nullptr;
        // Only a positive id is adopted; otherwise m_settingsId stays -1 and the next activation
        // tries again.
        if (data != nullptr && data->anchoredCameraSettingsId > 0) m_settingsId = data->anchoredCameraSettingsId;
    }
    // Coming from a transition camera, the pose and clocks are kept as they are; a reset already
    // pending still runs in the next Update.
    if (previous == nullptr || previous->GetMode() != kCameraModeTransition) Reset();
}

// Moves the pose along when the anchor's unit is shifted. Directions need no change under a
// translation, and the focus start position is left to ShiftWithInstance.
bool AnchoredCamera::ShiftWithUnit(StreamUnit* unit, const qel::Vector3& delta) {
    if (unit == nullptr || m_anchorUnit < 0 || unit->unitId != m_anchorUnit) return false;
    Translate(delta);
    m_eyePoint = Vector4(m_eyePoint.x + delta.x, m_eyePoint.y + delta.y, m_eyePoint.z + delta.z, m_eyePoint.w);
    return true;
}

// Moves the recorded start along with the focus; otherwise the shift would count as movement
// against the anchor's movement limit.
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

// The low half of the id is the unit and the high half the index: 0x00030012 means unit 18, index
// 3. A half of 0xFFFF becomes -1, for which CurrentAnchor gives null. Setting the current id again
// changes nothing, so the clocks keep running.
void AnchoredCamera::SetAnchorId(uint32_t id) {
    const auto unit = static_cast<int16_t>(id & 0xFFFFu);
    const auto index = static_cast<int16_t>(id >> 16);
    if (unit == m_anchorUnit && index == m_anchorIndex) return;
    m_anchorUnit = unit;
    m_anchorIndex = index;
    m_resetPending = true;
}

uint32_t AnchoredCamera::AnchorId() const {
    // Going through uint16_t stops a unit of -1 from filling the upper half with ones: unit -1
    // with index 3 gives 0x0003FFFF.
    return static_cast<uint16_t>(m_anchorUnit) | static_cast<uint32_t>(static_cast<uint16_t>(m_anchorIndex)) << 16;
}

const CameraAnchorRecord* AnchoredCamera::CurrentAnchor() const {
    if (m_anchorUnit < 0 || m_anchorIndex < 0) return nullptr;
    return CAMERA_FindAnchor(m_anchorUnit, m_anchorIndex);
}

// True as soon as one enabled limit is exceeded. Without a focus the movement and distance limits
// are skipped, while angle and time still count.
bool AnchoredCameraShouldLeave(const AnchoredCamera& camera, const CameraAnchorRecord* anchor) {
    if (anchor == nullptr) return false;
    const Instance* focus = camera.Focus();
    const qel::Vector4& eye = camera.Position();
    if (focus != nullptr) {
        const qel::Vector3 at = focus->position;
        if ((anchor->flags & kAnchorMovementLimit) != 0) {
            const float moved = qel::Vector3LengthSquared(at - Xyz(camera.FocusStartPosition()));
            // Compares squares to avoid a root: a limit of 5 against 6 units moved is 25 < 36, so
            // the camera leaves.
            if (anchor->movementLimit * anchor->movementLimit < moved) return true;
        }
        if ((anchor->flags & kAnchorDistanceLimit) != 0) {
            const float apart = qel::Vector3LengthSquared(at - Xyz(eye));
            if (anchor->distanceLimit * anchor->distanceLimit < apart) return true;
        }
    }
    if ((anchor->flags & kAnchorAngleLimit) != 0) {
        const float dot = qel::Vector3Dot(Xyz(camera.StartDirection()), Xyz(camera.LookDirection()));
        // The cosine falls as the angle grows, hence the reversed comparison: a limit of 60
        // degrees gives 0.5, and a view turned by 70 gives about 0.34. Turning by Track counts as
        // much as turning by the stick.
        if (std::cos(anchor->angleLimit * 3.14159265f / 180.0f) > dot) return true;
    }
    if ((anchor->flags2 & kAnchorTimeLimit) != 0 && anchor->timeLimit < camera.Elapsed()) return true;
    return false;
}

void AnchoredCamera::DrawDebug() {
    const CameraAnchorRecord* anchor = CurrentAnchor();
    const Instance* focus = m_focus.Get();
    const char* name = focus != nullptr ? PHYSOBJ_ObjectName(focus) : nullptr;
    QEL_DPRINTF(g_dcCamera, "anchored focus %s\n", name != nullptr ? name : "-");
    if (anchor == nullptr) return;
    if (focus != nullptr && (anchor->flags & kAnchorMovementLimit) != 0)
        QEL_DPRINTF(g_dcCamera, "  movement %.1f of %.1f\n",
                    std::sqrt(qel::Vector3LengthSquared(focus->position - Xyz(m_focusStart))), anchor->movementLimit);
    if (focus != nullptr && (anchor->flags & kAnchorDistanceLimit) != 0)
        QEL_DPRINTF(g_dcCamera, "  distance %.1f of %.1f\n",
                    std::sqrt(qel::Vector3LengthSquared(focus->position - Xyz(m_position))), anchor->distanceLimit);
    if ((anchor->flags & kAnchorAngleLimit) != 0) {
        // Rounding can push the dot product slightly past 1, where acos would return NaN.
        const float dot = std::clamp(qel::Vector3Dot(Xyz(m_startDirection), Xyz(m_lookDirection)), -1.0f, 1.0f);
        QEL_DPRINTF(g_dcCamera, "  angle %.1f of %.1f\n", std::acos(dot) / kAnchorRadians, anchor->angleLimit);
    }
    if ((anchor->flags2 & kAnchorTimeLimit) != 0)
        QEL_DPRINTF(g_dcCamera, "  elapsed %.2f of %.2f\n", m_elapsed, anchor->timeLimit);
}
