// The game camera's antics: short scripted looks its settings offer for the
// situation. An antic places a focus point near the player and, for the
// second kind, turns the orbit to given angles and back when it ends, unless
// the player's look input took the camera over meanwhile.
#include <cmath>

#include "camera/game_camera.h"
#include "core/debug/debug_channels.h"
#include "game/player/player_object_check.h"
#include "instance/record/instance.h"
#include "physics/collision_ray.h"

using qel::Vector3;
using qel::Vector4;

namespace {

constexpr int32_t kAnticFocus = 1;
constexpr int32_t kAnticFocusAndTurn = 2;
// The antic that takes the camera's side of the player.
constexpr int32_t kAnticSideOfCamera = 1;
constexpr float kHalfPi = 1.5707964f;
constexpr float kToDegrees = 57.2958f;

bool KindRuns(const CameraAnticRecord& antic) {
    return antic.kind == kAnticFocus || antic.kind == kAnticFocusAndTurn;
}

Vector4 Transform(const qel::Matrix4& m, const Vector4& p) {
    Vector3 out;
    qel::Matrix4TransformPoint(out, m, Vector3(p.x, p.y, p.z));
    return Vector4(out.x, out.y, out.z, 0.0f);
}

}  // namespace

void GameCamera::RequestAntic(int32_t id) {
    m_requestedAntic = id;
    m_anticDelay = 0.1f;
}

void GameCamera::EndAntic() {
    if (m_runningAntic != nullptr) FinishAntic(*m_runningAntic);
    m_runningAntic = nullptr;
    m_requestedAntic = -1;
}

void GameCamera::AddAntic(const CameraAnticRecord& antic) {
    for (int32_t i = 0; i < m_anticCount; ++i)
        if (m_antics[i].id == antic.id) {
            m_antics[i] = antic;
            return;
        }
    if (m_anticCount == kMaxAntics) {
        QEL_DPRINTF(g_dcCamera, "exceeded kMaxAntics\n");
        return;
    }
    m_antics[m_anticCount++] = antic;
}

void GameCamera::AnticStep(float dt) {
    if (m_requestedAntic == -1 || m_runningAntic != nullptr) return;
    if (!(m_anticDelay < dt)) {
        m_anticDelay -= dt;
        return;
    }
    for (int32_t i = 0; i < m_anticCount; ++i)
        if (m_antics[i].id == m_requestedAntic) {
            m_runningAntic = &m_antics[i];
            StartAntic(m_antics[i]);
            break;
        }
    m_requestedAntic = -1;
    m_anticDelay = 0.0f;
}

void GameCamera::StartAntic(const CameraAnticRecord& antic) {
    if (!KindRuns(antic)) return;
    // The focus point stands in the pivot frame moved onto the look point.
    qel::Matrix4 frame = m_pivotFrame;
    const Vector4 look = m_lookPoint.Output();
    frame.m[3][0] = look.x;
    frame.m[3][1] = look.y;
    frame.m[3][2] = look.z;
    m_focusSet.AddDynamic(Transform(frame, Vector4(antic.position[0], antic.position[1], antic.position[2], 0.0f)),
                          antic.definition);
    // The turn's records are the target's: without its object data there is none.
    if (antic.kind == kAnticFocus || PLAYER_GetObjectData(m_target.Get()) == nullptr) return;

    const OrbitCoordinates now = Spherical(m_position);
    if (const CameraAngleRecord* record = antic.yawAngleIndex != -1 ? TargetAngleRecord(true, antic.yawAngleIndex)
                                                                    : nullptr) {
        // The object data's records are never written: the turn runs on a copy.
        CameraAngleRecord yaw = *record;
        if (antic.id == kAnticSideOfCamera) {
            const float side = now.azimuth - kHalfPi;
            if (yaw.angle != 0.0f && side != 0.0f && (yaw.angle > 0.0f) != (side > 0.0f)) yaw.angle = -yaw.angle;
            // A spot on that side behind a wall turns the other way.
            const Vector4 spot = OnOrbit(now.distance, now.inclination, (yaw.angle + 90.0f) * kCameraDegrees);
            CollisionHit hit;
            const Vector3 from(m_pivotFrame.m[3][0], m_pivotFrame.m[3][1], m_pivotFrame.m[3][2]);
            if (CollisionRayCast(kCameraRayFlags, from, Vector3(spot.x, spot.y, spot.z), hit, nullptr))
                yaw.angle = -yaw.angle;
        }
        m_yawTarget.Start(&yaw);
    }
    if (antic.pitchAngleIndex != -1)
        if (const CameraAngleRecord* record = TargetAngleRecord(false, antic.pitchAngleIndex)) {
            const CameraAngleRecord pitch = *record;
            m_pitchTarget.Start(&pitch);
        }
    m_anticReturn[0] = now.distance;
    m_anticReturn[1] = now.inclination;
    m_anticReturn[2] = now.azimuth;
    m_restoreAnticAngles = 1;
}

void GameCamera::FinishAntic(const CameraAnticRecord& antic) {
    if (!KindRuns(antic)) return;
    m_focusSet.ReleaseAllDynamic();
    if (antic.kind != kAnticFocusAndTurn || m_restoreAnticAngles == 0) return;
    // Back to where the antic found the camera, at the records' speed and hold.
    if (antic.yawAngleIndex != -1)
        if (const CameraAngleRecord* record = TargetAngleRecord(true, antic.yawAngleIndex)) {
            CameraAngleRecord yaw = *record;
            yaw.angle = m_anticReturn[2] * kToDegrees - 90.0f;
            m_yawTarget.Start(&yaw);
        }
    if (m_restoreAnticAngles != 0 && antic.pitchAngleIndex != -1)
        if (const CameraAngleRecord* record = TargetAngleRecord(false, antic.pitchAngleIndex)) {
            CameraAngleRecord pitch = *record;
            pitch.angle = m_anticReturn[1] * kToDegrees - 90.0f;
            m_pitchTarget.Start(&pitch);
        }
}
