// The auto-spline camera: a unit's camera spline flown by two spline
// players, the keys' and look-at points' events, the field-of-view blends
// and the done notification.
#include "camera/spline_cameras.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera_manager.h"
#include "camera/camera_script_types.h"
#include "camera/camera_shakes.h"
#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/fade/fade_channel.h"
#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "script/script_dispatcher_manager.h"

using qel::Matrix4;
using qel::Quat;
using qel::Vector3;
using qel::Vector4;

namespace {

constexpr float kSplineRadians = 0.01745329f;
// Blends shorter than this many seconds are treated as instant, which avoids dividing by a
// duration near zero.
constexpr float kFovBlendEpsilon = 1e-6f;

// Point events of a position spline's keys.
enum : int32_t {
    kEventChain = 1,
    kEventGameCamera = 2,
    kEventPause = 3,
    kEventScript = 4,
    kEventFadeOut = 5,
    kEventFadeIn = 6,
    kEventShake = 7,
};
// Events of a look-at spline's points.
enum : int32_t { kLookAtFovTo = 1, kLookAtFovBack = 2, kLookAtPause = 3 };

// The dispatcher's camera notifications: the spline is done (a spline
// reference value), a key's script event (the reference and the value).
void SendToDispatchers(bool done, const void* record, uint32_t size) {
    // The record is copied into allocator memory so that it can be passed as a 32-bit offset. The
    // copy is freed as soon as the broadcast returns, so a receiver must not keep the offset.
    // Without a dispatcher or memory, the notification is dropped.
    qel::ScriptDispatcherManager* dispatchers = qel::GetDispatcherManager();
    if (dispatchers == nullptr) return;
    // Scripts read the record in script memory.
    void* copy = qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc);
    if (copy == nullptr) return;
    std::memcpy(copy, record, size);
    const uint32_t word = qel::Ref32<void>(copy).Offset();
    if (done) dispatchers->BroadcastCamera7(word);
    else dispatchers->BroadcastCamera8(word);
    qel::GetDefaultAllocator()->Free(copy);
}

Vector4 UnitOrigin(int32_t unitId) {
    float origin[3] = {0.0f, 0.0f, 0.0f};
    STREAM_GetUnitOffset(STREAM_GetStreamUnitWithID(unitId), origin);
    return Vector4(origin[0], origin[1], origin[2], 0.0f);
}

Vector3 Row3(const Matrix4& m, int32_t r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }
void SetRow3(Matrix4& m, int32_t r, const Vector3& v) {
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}

const char* StateName(int32_t state) {
    switch (state) {
        case CameraSplinePlayer::kIdle: return "idle";
        case CameraSplinePlayer::kActive: return "active";
        case CameraSplinePlayer::kPaused: return "paused";
        case CameraSplinePlayer::kDone: return "done";
        default: return "invalid";
    }
}

}  // namespace

// Returns null for a negative id or index, an unknown unit, a unit without level data, or an index
// past the end of the unit's list. The pointer leads into the level data, so it is only good while
// that data stays loaded.
const uint8_t* CAMERA_FindSplineRecord(int32_t unitId, int32_t index) {
    const StreamUnit* unit = unitId >= 0 ? STREAM_GetStreamUnitWithID(unitId) : nullptr;
    if (unit == nullptr || unit->level == nullptr || index < 0) return nullptr;
    const LevelList<CameraSplineRecord> splines = LevelRecord_CameraSplines(unit->level, unit->levelSize);
    if (static_cast<uint32_t>(index) >= splines.count || splines.first.IsNull()) return nullptr;
    return reinterpret_cast<const uint8_t*>(&splines.first.Get()[index]);
}

AutoSplineCamera::AutoSplineCamera() {
    // Both players report to this object, and the callbacks tell them apart by comparing the
    // pointer with m_positionPlayer.
    m_positionPlayer.SetListener(this);
    m_lookAtPlayer.SetListener(this);
}

// A reference holds the unit id in its low 16 bits and the spline index in its high 16: 0x0003000C
// is unit 12, index 3. Both halves are signed, so 0xFFFFFFFF reads as -1 and -1 and gives null.
const uint8_t* AutoSplineCamera::CurrentSplineRecord() const {
    const auto unit = static_cast<int16_t>(m_spline & 0xFFFFu);
    const auto index = static_cast<int16_t>(m_spline >> 16);
    if (unit < 0 || index < 0) return nullptr;
    return CAMERA_FindSplineRecord(unit, index);
}

const CameraSplineRecord* AutoSplineCamera::Record() const {
    return reinterpret_cast<const CameraSplineRecord*>(CurrentSplineRecord());
}

// Records store degrees and the camera works in radians. Without a record the present field of
// view is kept.
float AutoSplineCamera::SplineFov() const {
    const CameraSplineRecord* record = Record();
    return record != nullptr ? record->fov * kSplineRadians : m_fov;
}

// Keys outside the list are clamped to the first or last one, and a spline without keys gives no
// rotation. The stored quaternion is normalised because the slerp in Update expects unit length.
Quat AutoSplineCamera::KeyRotation(int32_t key) const {
    const CameraSplineRecord* record = Record();
    if (record == nullptr || record->keys.IsNull() || record->keyCount == 0) return qel::kQuatIdentity;
    const uint32_t k = key < 0 ? 0u : std::min(static_cast<uint32_t>(key), record->keyCount - 1);
    const float* r = record->keys.Get()[k].rotation;
    Quat q(r[0], r[1], r[2], r[3]);
    qel::QuatNormalize(q);
    return q;
}

// Loads the spline into both players and restarts the flight. This can nest: Reset starts the
// position player, whose first key may chain to another spline and call back in here. An unknown
// reference, or nesting deeper than kChainDepth, leaves the current spline flying.
void AutoSplineCamera::SetSpline(uint32_t reference) {
    const auto unit = static_cast<int16_t>(reference & 0xFFFFu);
    const auto index = static_cast<int16_t>(reference >> 16);
    const auto* record =
        unit >= 0 && index >= 0 ? reinterpret_cast<const CameraSplineRecord*>(CAMERA_FindSplineRecord(unit, index))
                                : nullptr;
    if (record == nullptr || m_enteredCount >= kChainDepth) return;
    // m_entered lists the splines whose SetSpline calls are still running, and RunPositionEvent
    // checks it to refuse a chain back to one of them. The entry is removed only after Reset, when
    // the first key's events have run.
    m_entered[m_enteredCount++] = reference;
    m_spline = reference;
    const Vector4 origin = UnitOrigin(unit);
    const Vector3 base = CAMERA_SplineBasePosition(*record);
    // Points are stored relative to the spline's base, which is itself relative to the unit's
    // origin. Both are added to place the path in the world.
    const Vector4 shift(origin.x + base.x, origin.y + base.y, origin.z + base.z, 0.0f);
    if (m_positionPlayer.BuildFromPositionSpline(*record)) m_positionPlayer.Translate(shift);
    m_hasLookAt = false;
    if (record->hasLookAt != 0 && m_lookAtPlayer.BuildFromLookAtSpline(*record)) {
        m_lookAtPlayer.Translate(shift);
        // Gives the look-at path the position path's duration, so that both take equally long to
        // play.
        if (record->stretchLookAt != 0) m_lookAtPlayer.SetDuration(m_positionPlayer.GetDuration());
        m_hasLookAt = true;
    }
    Reset();
    --m_enteredCount;
}

// Without a settings id of its own, the camera takes the one in the first player's object data.
// After a transition camera, the spline is not rewound.
void AutoSplineCamera::Activate(ICamera* previous) {
    if (m_settingsId == -1) {
        const Player* first = PlayerManager::GetPlayer(0);
        const PlayerObjectData* data = first != nullptr ? PLAYER_GetObjectData(first->m_instance) : nullptr;
        if (data != nullptr && data->autoSplineCameraSettingsId > 0) m_settingsId = data->autoSplineCameraSettingsId;
    }
    if (previous != nullptr && previous->GetMode() == kCameraModeTransition) return;
    Reset();
}

// Rewinds both paths, forgets pending events and any field-of-view blend, and places the camera at
// the first key. Clearing m_finishHandled allows another done notification for the new flight.
void AutoSplineCamera::Reset() {
    m_pendingPoint[0] = m_pendingPoint[1] = -1;
    m_pendingNext[0] = m_pendingNext[1] = 0;
    m_fovMode = 0;
    m_fovElapsed = 0.0f;
    m_finishHandled = false;
    m_positionPlayer.Rewind();
    m_lookAtPlayer.Rewind();
    // Without points there is nothing to fly: the camera keeps its pose.
    if (m_positionPlayer.PointCount() == 0) return;
    // Starting runs the first key's events, which may call SetSpline. Comparing the generation
    // before and after reveals that, so this outer reset does not overwrite the pose set by the
    // nested one.
    const uint32_t generation = m_positionPlayer.Generation();
    m_positionPlayer.Start();
    // A chain at the first key took another spline, whose reset placed the camera.
    if (m_positionPlayer.Generation() != generation) return;
    if (m_hasLookAt) m_lookAtPlayer.Start();
    m_position = m_positionPlayer.CurrentPoint();
    qel::Matrix4FromQuatAndPosition(m_cameraMatrix, KeyRotation(0), Vector3(m_position.x, m_position.y, m_position.z));
    // Must follow the building of the matrix, as it uses the matrix's down axis and m_position.
    if (m_hasLookAt) TurnToLookAt();
    SetCameraMatrix(m_cameraMatrix);
    m_eyePoint = Vector4(m_cameraMatrix.m[3][0], m_cameraMatrix.m[3][1], m_cameraMatrix.m[3][2], 0.0f);
    UpdateRotationFromMatrix();
    m_fov = SplineFov();
}

// Keeps the camera's position and rebuilds its axes to face the look-at point. Right is the old
// down crossed with forward, and down is then forward crossed with right. With down (0, 1, 0) and
// forward (0, 0, 1), right is (1, 0, 0) and down is unchanged.
void AutoSplineCamera::TurnToLookAt() {
    const Vector4 at = m_lookAtPlayer.CurrentPoint();
    Vector3 forward(at.x - m_position.x, at.y - m_position.y, at.z - m_position.z);
    const float length = std::sqrt(qel::Vector3Dot(forward, forward));
    // Written as a negated comparison so that NaN is rejected along with a point too close to the
    // camera. The old rotation then stays.
    if (!(length > 1e-6f) || !std::isfinite(length)) return;
    forward = forward * (1.0f / length);
    Vector3 right;
    qel::Vector3Cross(right, Row3(m_cameraMatrix, 1), forward);
    const float rightLength = std::sqrt(qel::Vector3Dot(right, right));
    // Looking along the old down axis names no side: the camera stays turned as it was.
    if (!(rightLength > 1e-6f)) return;
    right = right * (1.0f / rightLength);
    Vector3 down;
    qel::Vector3Cross(down, forward, right);
    qel::Vector3Normalize(down);
    SetRow3(m_cameraMatrix, 0, right);
    SetRow3(m_cameraMatrix, 1, down);
    SetRow3(m_cameraMatrix, 2, forward);
}

// Update rebuilds the matrix before each call, so shakes do not build up from frame to frame.
void AutoSplineCamera::Present() {
    if (AnyPlayerShakeActive()) ApplyPlayerShakes(PlayerManager::GetPlayer(0), m_cameraMatrix);
    SetCameraMatrix(m_cameraMatrix);
    m_eyePoint = Vector4(m_cameraMatrix.m[3][0], m_cameraMatrix.m[3][1], m_cameraMatrix.m[3][2], 0.0f);
    UpdateRotationFromMatrix();
}

void AutoSplineCamera::Update() {
    // Checked before advancing, so the update that reaches the end still shows the last pose and
    // the notification goes out on the next one.
    if (m_positionPlayer.State() == CameraSplinePlayer::kDone) {
        FinishSpline();
        return;
    }
    if (m_positionPlayer.PointCount() == 0) return;
    const float dt = std::isfinite(gGT.frameTime) ? gGT.frameTime / 30.0f : 0.0f;
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;
    m_positionPlayer.Advance(dt);
    // Read only after Advance, whose events may have chained to another spline. Values taken
    // earlier would then belong to the old one.
    const int32_t segment = m_positionPlayer.Segment();
    const int32_t count = m_positionPlayer.PointCount();
    Quat rotation;
    // Rotation is blended between the keys at either end of the current segment. At the end of the
    // path, or without a valid segment, the last key's rotation is used.
    if (segment >= 0 && segment + 1 < count && m_positionPlayer.State() != CameraSplinePlayer::kDone)
        qel::QuatSlerp(rotation, KeyRotation(segment), KeyRotation(segment + 1), m_positionPlayer.Fraction());
    else
        rotation = KeyRotation(count - 1);
    m_position = m_positionPlayer.CurrentPoint();
    qel::Matrix4FromQuatAndPosition(m_cameraMatrix, rotation, Vector3(m_position.x, m_position.y, m_position.z));
    if (m_hasLookAt) {
        m_lookAtPlayer.Advance(dt);
        TurnToLookAt();
    }
    Present();
    const float spline = SplineFov();
    float fov = spline;
    const bool instant = std::fabs(m_fovDuration) < kFovBlendEpsilon;
    const float k = instant ? 1.0f : std::min(m_fovElapsed / m_fovDuration, 1.0f);
    // Mode 1 goes from the spline's field of view to the target and holds there. From 60 to 30
    // degrees over 2 seconds, 0.5 seconds in gives k = 0.25 and 52.5 degrees.
    if (m_fovMode == 1) {
        fov = spline + (m_fovTarget - spline) * k;
    } else if (m_fovMode == 2) {
        // Mode 2 goes from the stored value back to the spline's: from 30 to 60 degrees, k = 0.25
        // gives 37.5. Once past the duration the blend is switched off without a jump, since k is
        // already 1.
        fov = m_fovTarget + (spline - m_fovTarget) * k;
        if (instant || m_fovElapsed > m_fovDuration) m_fovMode = 0;
    }
    if (std::isfinite(fov)) m_fov = fov;
    // Counted after use, so a blend begun by an event in this update starts at zero elapsed time.
    m_fovElapsed += dt;
}

// Update calls this on every frame after the end, but the flag lets one notification through per
// flight. It is set before sending, so if a receiver restarts the spline, the flag cleared by
// Reset stays cleared.
void AutoSplineCamera::FinishSpline() {
    if (m_finishHandled || m_spline == 0xFFFFFFFFu) return;
    m_finishHandled = true;
    // A spline value: {compiled data (none), unit id, index}.
    const uint32_t record[2] = {0u, m_spline};
    qel::TracePrint("camspline", "done unit %d index %d", static_cast<int16_t>(m_spline & 0xFFFFu),
                    static_cast<int16_t>(m_spline >> 16));
    SendToDispatchers(true, record, sizeof record);
}

void AutoSplineCamera::Translate(const Vector3& delta) {
    BaseCamera::Translate(delta);
    m_eyePoint = Vector4(m_eyePoint.x + delta.x, m_eyePoint.y + delta.y, m_eyePoint.z + delta.z, m_eyePoint.w);
}

// When the spline's own unit moves, the camera and both paths must move together, or the next
// update would put the camera back on the old path. Returns false if the unit is another one or no
// spline is set.
bool AutoSplineCamera::ShiftWithUnit(StreamUnit* unit, const Vector3& delta) {
    if (unit == nullptr || m_spline == 0xFFFFFFFFu || unit->unitId != static_cast<int16_t>(m_spline & 0xFFFFu))
        return false;
    Translate(delta);
    const Vector4 d(delta.x, delta.y, delta.z, 0.0f);
    m_positionPlayer.Translate(d);
    m_lookAtPlayer.Translate(d);
    return true;
}

void AutoSplineCamera::DrawDebug() {
    const CameraSplineRecord* record = Record();
    const char* name = record != nullptr && !record->name.IsNull() ? record->name.Get() : "(no spline)";
    QEL_DPRINTF(g_dcCamera, "spline %s: %s\n", name, StateName(m_positionPlayer.State()));
}

// ---- events ----

void AutoSplineCamera::SetPending(CameraSplinePlayer* player, int32_t point) {
    // Slot 0 belongs to the position path and slot 1 to the look-at path. Reaching a point
    // replaces whatever was still pending from an earlier point on the same path.
    const int32_t which = player == &m_positionPlayer ? 0 : 1;
    m_pendingPoint[which] = point;
    m_pendingNext[which] = 0;
    RunEvents(player);
}

void AutoSplineCamera::OnSplineStarted(CameraSplinePlayer* player) { SetPending(player, 0); }
void AutoSplineCamera::OnSplinePointReached(CameraSplinePlayer* player, int32_t point) { SetPending(player, point); }
// Resuming does not reset the pending index, so the events listed after a pause run once it ends.
void AutoSplineCamera::OnSplineResumed(CameraSplinePlayer* player) { RunEvents(player); }
// An empty path gives point -1, for which RunEvents does nothing.
void AutoSplineCamera::OnSplineFinished(CameraSplinePlayer* player) { SetPending(player, player->PointCount() - 1); }

// Runs the pending point's events in order until they run out, the path pauses or a chain is met.
void AutoSplineCamera::RunEvents(CameraSplinePlayer* player) {
    const int32_t which = player == &m_positionPlayer ? 0 : 1;
    for (;;) {
        // With the events pause and shake, the first pass runs the pause and leaves the index at
        // 1. This test then ends the loop, and OnSplineResumed later continues with the shake.
        if (player->State() == CameraSplinePlayer::kPaused) return;
        // Looked up again on each pass because an event may have changed the current spline.
        const CameraSplineRecord* record = Record();
        const int32_t point = m_pendingPoint[which];
        if (record == nullptr || point < 0) return;
        const CameraSplineEvent* events = nullptr;
        uint32_t count = 0;
        if (which == 0 && !record->keys.IsNull() && static_cast<uint32_t>(point) < record->keyCount) {
            events = record->keys.Get()[point].events.IsNull() ? nullptr : record->keys.Get()[point].events.Get();
            count = record->keys.Get()[point].eventCount;
        } else if (which == 1 && !record->lookAt.IsNull() && static_cast<uint32_t>(point) < record->lookAtCount) {
            events = record->lookAt.Get()[point].events.IsNull() ? nullptr : record->lookAt.Get()[point].events.Get();
            count = record->lookAt.Get()[point].eventCount;
        }
        if (events == nullptr || m_pendingNext[which] >= count) {
            m_pendingPoint[which] = -1;
            return;
        }
        // The event is copied and the index moved on before it runs, so a callback that enters
        // RunEvents again does not repeat it.
        const CameraSplineEvent event = events[m_pendingNext[which]++];
        if (which == 1) {
            RunLookAtEvent(event);
        } else if (!RunPositionEvent(event)) {
            // After a chain event the pending state may already belong to the new spline, so it
            // must not be touched here.
            return;
        }
    }
}

// Returns false only for a chain event, which ends the key's event list. Unknown kinds are
// skipped.
bool AutoSplineCamera::RunPositionEvent(const CameraSplineEvent& event) {
    switch (event.kind) {
        case kEventChain: {
            // The rest of this key's events are dropped whether or not it chains.
            m_pendingPoint[0] = -1;
            // The chain stays within the unit, and the event's value is the new index: from unit
            // 12 with value 4, the target is 0x0004000C.
            const uint32_t target = (m_spline & 0xFFFFu) | (event.value << 16);
            // Refuses a spline that is still being entered. Otherwise two splines whose first keys
            // chain to each other would call SetSpline without end. Chaining back later in flight
            // is allowed, since the list is empty by then.
            for (int32_t i = 0; i < m_enteredCount; ++i)
                if (m_entered[i] == target) return false;
            SetSpline(target);
            return false;
        }
        case kEventGameCamera:
            // The camera holds no link to its manager, so the managers are searched for the one
            // whose auto-spline camera is this object.
            for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p) {
                CameraManager* manager = CAMERA_GetPlayerCameraManager(p);
                if (manager != nullptr && &manager->AutoSpline() == this) {
                    manager->ActivateMode(kCameraModeGame);
                    break;
                }
            }
            return true;
        // Returning true does not run the next event at once, because RunEvents stops when it sees
        // the paused state.
        case kEventPause: m_positionPlayer.Pause(CAMERA_SplineEventSeconds(event)); return true;
        case kEventScript: {
            const CameraSplineEventArg arg{m_spline, static_cast<int32_t>(event.value)};
            qel::TracePrint("camspline", "event unit %d index %d value %d", static_cast<int16_t>(m_spline & 0xFFFFu),
                            static_cast<int16_t>(m_spline >> 16), arg.value);
            SendToDispatchers(false, &arg, sizeof arg);
            return true;
        }
        case kEventFadeOut:
        case kEventFadeIn: {
            // The fade length is passed in thirtieths of a second: 0.5 seconds gives 15. Lengths
            // that are not finite or not positive become 0, and the cap keeps the conversion to
            // int in range.
            const float steps = CAMERA_SplineEventSeconds(event) * 30.0f;
            const int32_t n = std::isfinite(steps) && steps > 0.0f ? static_cast<int32_t>(std::min(steps, 1e6f)) : 0;
            FadeChannel_Start(1, event.kind == kEventFadeOut ? 0 : 100, n, 0);
            return true;
        }
        case kEventShake:
            CAMERA_StartPlayerShake(PlayerManager::GetPlayer(0), static_cast<int32_t>(event.value));
            return true;
        default: return true;
    }
}

// Starts field-of-view blends by storing their parameters, which Update evaluates on each frame. A
// new blend replaces a running one.
void AutoSplineCamera::RunLookAtEvent(const CameraSplineEvent& event) {
    switch (event.kind) {
        case kLookAtPause: m_lookAtPlayer.Pause(CAMERA_SplineEventSeconds(event)); break;
        case kLookAtFovTo:
            m_fovMode = 1;
            // For this kind the helper's result is used as an angle in degrees, and the blend time
            // comes from the event's second value.
            m_fovTarget = CAMERA_SplineEventSeconds(event) * kSplineRadians;
            m_fovDuration = event.second;
            m_fovElapsed = 0.0f;
            break;
        case kLookAtFovBack:
            m_fovMode = 2;
            // The way back starts from the field of view now shown, so interrupting a blend
            // halfway causes no jump. Here the helper's result is the blend time.
            m_fovTarget = m_fov;
            m_fovDuration = CAMERA_SplineEventSeconds(event);
            m_fovElapsed = 0.0f;
            break;
        default: break;
    }
}
