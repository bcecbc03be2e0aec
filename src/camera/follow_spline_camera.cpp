// The follow-spline camera: the follow path's point by the player's
// progress, a limited step toward it, rate-limited turning toward the player
// and the player's look bias.
#include <algorithm>
#include <cmath>

#include "camera/anchored_camera.h"
#include "camera/camera_manager.h"
#include "camera/camera_orbit.h"
#include "camera/camera_shakes.h"
#include "camera/camera_spline.h"
#include "camera/spline_cameras.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/markup/markup_item.h"
#include "instance/record/instance.h"

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;
namespace orb = camera_orbit;

namespace {

constexpr float kFollowPi = 3.1415927f;
constexpr float kFollowRadians = 0.01745329f;

// Brings an angle into -pi up to but not including pi, so a difference of two angles becomes the
// short way round. For 3.5 the floor term is floor(6.64 / 6.28) = 1 and the result is -2.78.
float FollowWrapPi(float a) { return a - 2.0f * kFollowPi * std::floor((a + kFollowPi) / (2.0f * kFollowPi)); }

// Borrows the path's points without copying them. A null pointer also forces the count to 0, so
// the key pointer and the count never disagree.
CameraSpline SplineOfPath(const CameraFollowPathRecord& path) {
    CameraSpline spline;
    spline.keys = path.points.IsNull() ? nullptr : path.points.Get();
    spline.count = spline.keys != nullptr ? path.pointCount : 0;
    return spline;
}

// A direction's inclination (0 up) and azimuth in the frame of `inverse`'s inverse.
void FrameAngles(const Matrix4& inverse, const Vector4& d, float& inclination, float& azimuth) {
    Vector3 v;
    qel::Matrix4TransformVector(v, inverse, orb::V3(d));
    // atan2 on the horizontal length keeps the inclination between 0 and pi without the domain
    // errors acos would have, and d need not be unit length.
    inclination = std::atan2(std::sqrt(v.x * v.x + v.y * v.y), v.z);
    azimuth = std::atan2(v.y, v.x);
}

// The way back from FrameAngles: it takes the frame itself where FrameAngles takes the inverse, so
// passing the same matrix to both would turn the result. The local vector has unit length.
Vector4 FrameDirection(const Matrix4& frame, float inclination, float azimuth) {
    const float s = std::sin(inclination);
    Vector3 out;
    qel::Matrix4TransformVector(out, frame, Vector3(s * std::cos(azimuth), s * std::sin(azimuth), std::cos(inclination)));
    return orb::V4(out);
}

// Moves an offset toward zero, not toward a target value, and stops there instead of changing
// sign. With a step of 0.1, 0.3 becomes 0.2 and -0.05 becomes 0.
float Toward(float offset, float step) {
    return offset > 0.0f ? std::max(offset - step, 0.0f) : std::min(offset + step, 0.0f);
}

}  // namespace

const AnchoredCameraSettings* CAMERA_CheckFollowSplineSettings(const void* data, uint32_t size) {
    // The size is tested before the header is read, so a short item is refused without touching
    // its mode.
    if (data == nullptr || size < sizeof(AnchoredCameraSettings)) return nullptr;
    const auto* record = static_cast<const AnchoredCameraSettings*>(data);
    return record->header.mode == kCameraModeFollowSpline ? record : nullptr;
}

Player* FollowSplineCamera::TargetPlayer() const {
    const Instance* target = m_target.Get();
    // INSTANCE_GetPlayer is reached only for instances that carry the player flag. Callers must
    // expect null for other targets.
    if (target == nullptr || (target->flags & kInstanceFlagPlayer) == 0) return nullptr;
    return INSTANCE_GetPlayer(target);
}

const AnchoredCameraSettings* FollowSplineCamera::Settings() const {
    int32_t id = m_settingsId;
    // Only an id of -1 falls back to the player's own settings. An id that was set but does not
    // resolve gives null, and then neither Reset nor Update moves the camera.
    if (id == -1) {
        const Player* player = TargetPlayer();
        const PlayerObjectData* data = player != nullptr ? PLAYER_GetObjectData(player->m_instance) : nullptr;
        if (data != nullptr && data->followSplineCameraSettingsId > 0) id = data->followSplineCameraSettingsId;
    }
    const void* data = nullptr;
    uint32_t size = 0;
    return orb::SettingsItem(id, data, size) ? CAMERA_CheckFollowSplineSettings(data, size) : nullptr;
}

void FollowSplineCamera::DrawDebug() {
    // The whole part of m_parameter is the segment and the rest the place in it, so 2.25 prints as
    // segment 2, fraction 0.250.
    QEL_DPRINTF(g_dcCamera, "follow path unit %d index %d segment %d fraction %.3f\n",
                static_cast<int16_t>(m_spline & 0xFFFFu), static_cast<int16_t>(m_spline >> 16),
                static_cast<int32_t>(m_parameter), m_parameter - std::floor(m_parameter));
}

const CameraFollowPathRecord* FollowSplineCamera::CurrentPath() const {
    // m_spline packs two signed 16-bit numbers, the unit id low and the path index high:
    // 0x00030012 is path 3 of unit 18. With all bits set both read as -1, which resolves to no
    // path.
    const auto unitId = static_cast<int16_t>(m_spline & 0xFFFFu);
    const auto index = static_cast<int16_t>(m_spline >> 16);
    const StreamUnit* unit = unitId >= 0 ? STREAM_GetStreamUnitWithID(unitId) : nullptr;
    if (unit == nullptr || index < 0) return nullptr;
    const LevelList<CameraFollowPathRecord> paths = LevelRecord_CameraFollowPaths(unit->level, unit->levelSize);
    if (static_cast<uint32_t>(index) >= paths.count || paths.first.IsNull()) return nullptr;
    const CameraFollowPathRecord* path = &paths.first.Get()[index];
    // A path without points has nowhere to stand.
    return path->pointCount > 0 && !path->points.IsNull() ? path : nullptr;
}

Vector4 FollowSplineCamera::TargetPoint() const { return CAMERA_PositionOf(m_target.Get()); }

// Turns the player's place on the camera markup into a spline parameter. At 3 of 4 segments f is
// 0.75, which on a path of 5 points gives 3.0; progress mode 2 runs backwards and gives 1.0. On
// failure `out` is left untouched, and Update relies on that to keep its last parameter.
bool FollowSplineCamera::ProgressParameter(const CameraFollowPathRecord& path, float& out) const {
    const Player* player = TargetPlayer();
    const CameraManager* manager = player != nullptr ? player->m_cameraManager : nullptr;
    const MarkupItem* markup = manager != nullptr ? manager->GetCameraMarkup() : nullptr;
    if (markup == nullptr || markup->segmentCount <= 0) return false;
    float f = PLAYER_GetAttachmentParameter(player, markup) / static_cast<float>(markup->segmentCount);
    // Tested before the clamp, because std::clamp lets a NaN through and it would end up in the
    // camera position.
    if (!std::isfinite(f)) return false;
    f = std::clamp(f, 0.0f, 1.0f);
    if (path.progressMode == 2) f = 1.0f - f;
    out = f * static_cast<float>(path.pointCount - 1);
    return true;
}

float FollowSplineCamera::NearestParameter(const CameraFollowPathRecord& path, const Vector4& origin, float from) const {
    const CameraSpline spline = SplineOfPath(path);
    const float last = static_cast<float>(path.pointCount - 1);
    const Vector4 target = TargetPoint();
    auto distance2 = [&](float u) {
        const Vector4 p = orb::Add(orb::V4(CameraSpline_PointAt(spline, std::clamp(u, 0.0f, last))), origin);
        const Vector4 d = orb::Sub(p, target);
        return orb::Dot(d, d);
    };
    float best = std::clamp(from, 0.0f, last);
    float bestDistance = distance2(best);
    for (const float step : {0.1f, 0.01f, 0.001f}) {
        // The samples of a pass are spread around its starting value; using `best` directly would
        // shift the grid whenever a closer point is found.
        const float base = best;
        for (int32_t i = 1; i <= 10; ++i) {
            const float below = std::clamp(base - step * static_cast<float>(i), 0.0f, last);
            const float above = std::clamp(base + step * static_cast<float>(i), 0.0f, last);
            const float db = distance2(below), da = distance2(above);
            // On a one-point path both samples clamp to 0 and are equal, so the parameter stays at
            // 0.
            if (db == da) continue;
            const float u = db < da ? below : above;
            const float d = std::min(db, da);
            if (d < bestDistance) {
                best = u;
                bestDistance = d;
            }
        }
    }
    return best;
}

// Turns m_position and m_viewDirection into the matrices, eye point and field of view; Reset and
// Update both end here. When LookAlong gives no orientation, the last one stays and only the
// position is written.
void FollowSplineCamera::Finish(const AnchoredCameraSettings* settings) {
    if (!LookAlong(orb::V3(m_position), orb::V3(m_viewDirection))) orb::SetTranslation(m_cameraMatrix, m_position);
    // Shakes go into the matrix before the view matrix and eye point are taken from it, so those
    // include the shake. m_position does not, so the next step toward the path starts from the
    // unshaken place.
    if (AnyPlayerShakeActive()) ApplyPlayerShakes(TargetPlayer(), m_cameraMatrix);
    SetCameraMatrix(m_cameraMatrix);
    m_eyePoint = orb::Row(m_cameraMatrix, 3);
    UpdateRotationFromMatrix();
    m_fov = settings->fov * kFollowRadians;
}

void FollowSplineCamera::Reset() {
    const AnchoredCameraSettings* settings = Settings();
    const CameraFollowPathRecord* path = CurrentPath();
    // A path that does not resolve leaves the camera where it is.
    if (settings == nullptr || path == nullptr || m_target.Get() == nullptr) return;
    float origin3[3];
    STREAM_GetUnitOffset(STREAM_GetStreamUnitWithID(static_cast<int16_t>(m_spline & 0xFFFFu)), origin3);
    const Vector4 origin(origin3[0], origin3[1], origin3[2], 0.0f);
    float u = 0.0f;
    // Mode 0 searches the whole path here, as there is no earlier parameter to start from, and so
    // do the other modes when the player's progress is unknown. If the search fails too, u stays
    // 0, the first point.
    if (path->progressMode == 0 || !ProgressParameter(*path, u)) {
        // Path points are stored relative to their stream unit, so the target is taken into unit
        // space for the search and the origin is added back to the point found.
        const Vector4 local = orb::Sub(TargetPoint(), origin);
        CameraSplineNearest nearest;
        if (CameraSpline_Nearest(SplineOfPath(*path), orb::V3(local), CameraSplineSearch::kPositionPath, nearest))
            u = static_cast<float>(nearest.segment) + nearest.t;
    }
    m_parameter = u;
    m_desired = orb::Add(orb::V4(CameraSpline_PointAt(SplineOfPath(*path), u)), origin);
    m_position = m_desired;
    Vector4 d = orb::Sub(TargetPoint(), m_position);
    // With the target exactly at the camera there is no direction to take, and the last one is
    // kept.
    if (orb::Normalise(d)) m_viewDirection = d;
    m_smoothYaw = m_smoothPitch = 0.0f;
    Finish(settings);
    // Update stores the previous frame's matrices in the second pair. After a reset both pairs are
    // equal, so the jump does not read as motion.
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;
}

void FollowSplineCamera::Update() {
    const AnchoredCameraSettings* settings = Settings();
    const CameraFollowPathRecord* path = CurrentPath();
    Instance* target = m_target.Get();
    if (settings == nullptr || path == nullptr || target == nullptr) return;
    // A frame time of 1 gives a dt of 0.033. One that is not finite gives 0, which stops turning
    // and bias smoothing for this update instead of spoiling the stored angles.
    const float dt = std::isfinite(gGT.frameTime) ? gGT.frameTime / 30.0f : 0.0f;
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;
    const Vector4 targetPoint = TargetPoint();
    // The frame takes only the target's yaw, so angles are measured against its heading while up
    // stays up.
    const Matrix4 frame = orb::YawFrame(target->rotation.z, targetPoint);
    Matrix4 inverse;
    qel::Matrix4InvertRigid(inverse, frame);
    float origin3[3];
    STREAM_GetUnitOffset(STREAM_GetStreamUnitWithID(static_cast<int16_t>(m_spline & 0xFFFFu)), origin3);
    const Vector4 origin(origin3[0], origin3[1], origin3[2], 0.0f);

    // The point by the player's progress.
    float u = m_parameter;
    if (path->progressMode == 0)
        u = NearestParameter(*path, origin, m_parameter);
    else
        ProgressParameter(*path, u);
    m_parameter = std::clamp(u, 0.0f, static_cast<float>(path->pointCount - 1));
    m_desired = orb::Add(orb::V4(CameraSpline_PointAt(SplineOfPath(*path), m_parameter)), origin);

    // A limited step toward it.
    const Vector4 to = orb::Sub(m_desired, m_position);
    const float far = orb::Length(to);
    // Within 1 unit the camera holds still, which also keeps the division by `far` away from zero.
    // With 500 to go and a maxStep of 120 the move is scaled by 0.24; a negative maxStep counts as
    // 0.
    if (far > 1.0f && std::isfinite(far)) {
        const float step = std::min(far, std::max(path->maxStep, 0.0f));
        m_position = orb::Add(m_position, orb::Scale(to, step / far));
    }

    // Turning toward the player at the rates.
    const Vector4 toTarget = orb::Sub(targetPoint, m_position);
    // Measured from the position after the step. Almost on top of the target the direction means
    // nothing, so the old one is kept.
    if (orb::Dot(toTarget, toTarget) > 0.1f) {
        float wantInclination, wantAzimuth, inclination, azimuth;
        FrameAngles(inverse, toTarget, wantInclination, wantAzimuth);
        FrameAngles(inverse, m_viewDirection, inclination, azimuth);
        const float dz = FollowWrapPi(wantAzimuth - azimuth);
        const float dy = FollowWrapPi(wantInclination - inclination);
        // The turn is the smaller of the angle left and rate times dt, with the sign of the angle,
        // so it can't overshoot and swing back.
        azimuth += std::copysign(std::min(std::fabs(dz), CAMERA_AnchoredRate(settings->yawRate, dz) * dt), dz);
        inclination += std::copysign(std::min(std::fabs(dy), CAMERA_AnchoredRate(settings->pitchRate, dy) * dt), dy);
        m_viewDirection = FrameDirection(frame, inclination, azimuth);

        // The player's look bias about the direction to the target.
        if ((path->flags & kFollowPathLookBias) != 0) {
            float x, y;
            CAMERA_FreeLookStick(TargetPlayer(), settings->lookCurve, x, y);
            // The stick is followed by a share of the gap each update: a dt of 0.033 closes about
            // 8 percent. The cap at 1 keeps a long frame from overshooting.
            const float k = std::min(dt * 2.5f, 1.0f);
            m_smoothYaw += (x - m_smoothYaw) * k;
            m_smoothPitch += (y - m_smoothPitch) * k;
            float yaw, pitch;
            // With the stick at rest, the offset still left after the turn above shrinks to zero
            // at the return rates. Otherwise the smoothed stick sets the offset directly as a
            // share of the allowed range.
            if (std::fabs(m_smoothYaw) < 0.01f && std::fabs(m_smoothPitch) < 0.01f) {
                yaw = Toward(FollowWrapPi(azimuth - wantAzimuth), settings->yawReturnRate * kFollowRadians * dt);
                pitch = Toward(FollowWrapPi(inclination - wantInclination),
                               settings->pitchReturnRate * kFollowRadians * dt);
            } else {
                yaw = -m_smoothYaw * settings->yawRange * kFollowRadians;
                pitch = m_smoothPitch * settings->pitchRange * kFollowRadians;
            }
            auto clamp = [](float v, float degrees) {
                // std::clamp needs its lower bound below its upper one, so the limit's sign is
                // dropped.
                const float l = std::fabs(degrees) * kFollowRadians;
                return std::clamp(v, -l, l);
            };
            yaw = clamp(yaw, settings->yawRange);
            pitch = clamp(pitch, settings->pitchRange);
            // The path's limits come on top of those of the settings, so the tighter one wins.
            if ((path->flags & kFollowPathBiasLimits) != 0) {
                yaw = clamp(yaw, path->yawLimit);
                pitch = clamp(pitch, path->pitchLimit);
            }
            // The bias is added to the direction to the target and replaces the turned direction
            // above. Inclination is held between 0 and pi so the view can't tip over the vertical;
            // azimuth needs no wrap, since only its sine and cosine are used.
            m_viewDirection =
                FrameDirection(frame, std::clamp(wantInclination + pitch, 0.0f, kFollowPi), wantAzimuth + yaw);
        }
    }
    Finish(settings);
}

void FollowSplineCamera::Activate(ICamera* previous) {
    // After a transition the camera keeps the state it has; a reset would put it straight onto the
    // path point and cut.
    if (previous != nullptr && previous->GetMode() == kCameraModeTransition) return;
    Reset();
}

bool FollowSplineCamera::ShiftWithUnit(StreamUnit* unit, const Vector3& delta) {
    const auto unitId = static_cast<int16_t>(m_spline & 0xFFFFu);
    // Only the unit that holds the path counts. m_parameter needs no change, as the points are
    // relative to that unit, but position, eye point and desired point must move together or the
    // next step would chase the gap.
    if (unit == nullptr || unitId < 0 || unit->unitId != unitId) return false;
    Translate(delta);
    m_eyePoint = Vector4(m_eyePoint.x + delta.x, m_eyePoint.y + delta.y, m_eyePoint.z + delta.z, m_eyePoint.w);
    m_desired = Vector4(m_desired.x + delta.x, m_desired.y + delta.y, m_desired.z + delta.z, 0.0f);
    return true;
}
