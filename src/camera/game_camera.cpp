// The game camera's life: its settings, its resets, what it is told by the
// manager and the player's code. The per-frame update is in
// game_camera_update.cpp.
#include "camera/game_camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "camera/camera_manager.h"
#include "camera/camera_object_lists.h"
#include "camera/camera_orbit.h"
#include "camera/camera_shakes.h"
#include "camera/camera_view.h"
#include "core/tracker/game_tracker.h"
#include "data/res/dtp_data_section.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "render/layer/instance_drawable.h"

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;

namespace {

// The last placement given to GameCamera_PlaceAll. Cameras made later start from it in their
// constructor.
Matrix4 s_placement = qel::kMatrix4Identity;

// A static inside the function exists from its first use, so a camera can register however early
// it is constructed. The list holds plain pointers that it doesn't own; the destructor has to take
// each one out.
std::vector<GameCamera*>& LiveGameCameras() {
    static std::vector<GameCamera*> cameras;
    return cameras;
}

// These helpers work on x, y and z and set w to 0, for points as well as directions. Where w
// matters, as in Translate, the vector is built by hand.
Vector4 Sub4(const Vector4& a, const Vector4& b) { return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
Vector4 Add4(const Vector4& a, const Vector4& b) { return Vector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
Vector4 Scale4(const Vector4& a, float s) { return Vector4(a.x * s, a.y * s, a.z * s, 0.0f); }
float Length4(const Vector4& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vector4 Row4(const Matrix4& m, int32_t r) { return Vector4(m.m[r][0], m.m[r][1], m.m[r][2], 0.0f); }
Vector4 Of(const Vector3& v) { return Vector4(v.x, v.y, v.z, 0.0f); }

// FNV-1a over an item's bytes: a record replaced in place by another is
// checked again.
uint64_t ItemHash(const void* data, uint32_t size) {
    uint64_t h = 1469598103934665603ull;
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

}  // namespace

// ---- Construction ----

GameCamera::GameCamera() {
    m_lookAheadHistory.capacity = qel::VectorHistory::kMaxSamples;
    m_lookAheadHistory.Reset(Vector4());
    m_collision.SetMinimumRayDistance(10.0f);
    m_targetFocus.Init(&m_focusSet);
    m_yawLimit.Reset();
    m_pitchLimit.Reset();
    m_yawController.Reset();
    m_pitchController.Reset();
    m_yawTarget.Stop();
    m_pitchTarget.Stop();
    m_lookInput.Clear();
    m_focusSet.Restart(Vector4());
    Place(s_placement);
    LiveGameCameras().push_back(this);
}

GameCamera::~GameCamera() {
    std::vector<GameCamera*>& live = LiveGameCameras();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Puts the camera at a given pose with no settings or target needed. The second matrices are set
// to the same pose so the jump does not look like movement.
void GameCamera::Place(const Matrix4& cameraToWorld) {
    SetCameraMatrix(cameraToWorld);
    m_position = Row4(m_cameraMatrix, 3);
    m_eyePoint = m_position;
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;
    UpdateRotationFromMatrix();
}

// The placement is stored as well as applied, so the order of placing and constructing cameras
// does not matter.
void GameCamera_PlaceAll(const Matrix4& cameraToWorld) {
    s_placement = cameraToWorld;
    for (GameCamera* camera : LiveGameCameras()) camera->Place(cameraToWorld);
}

// ---- Settings ----

const GameCameraSettings* GameCamera::Settings(GameCameraSettingsLists* lists) const {
    // Gives the checked record of a loaded item, or null. The last check is kept in m_checked and
    // reused while address, size and hash all match. A refused item is remembered as well, with a
    // null record, so it is not checked again on each read.
    auto lookup = [&](int32_t id) -> const GameCameraSettings* {
        if (id <= 0) return nullptr;
        const void* data = DTP_GetLoadedData(static_cast<uint32_t>(id));
        const uint32_t size = data != nullptr ? DTP_GetLoadedDataSize(static_cast<uint32_t>(id)) : 0;
        if (data == nullptr || size < kGameCameraSettingsBaseSize) return nullptr;
        // Each record's lists are checked once, not each time it is read.
        const uint64_t hash = ItemHash(data, size);
        if (data != m_checked.data || size != m_checked.size || hash != m_checked.hash) {
            m_checked.record = CAMERA_CheckGameCameraSettings(data, size, &m_checked.lists);
            m_checked.data = data;
            m_checked.size = size;
            m_checked.hash = hash;
        }
        return m_checked.record;
    };
    // Unlike an id of -1 alone, an id whose item isn't loaded or is refused also falls back to the
    // target's default settings.
    const GameCameraSettings* found = m_settingsId != -1 ? lookup(m_settingsId) : nullptr;
    if (found == nullptr) {
        const PlayerObjectData* data = PLAYER_GetObjectData(m_target.Get());
        if (data != nullptr) found = lookup(data->gameCameraSettingsId);
    }
    // A record that was found always came from the latest lookup, so m_checked.lists belongs to
    // it. When nothing was found the caller gets empty lists, not those of an earlier record.
    if (lists != nullptr) *lists = found != nullptr ? m_checked.lists : GameCameraSettingsLists{};
    return found;
}

// The byte range is given only for the record checked last. Any other pointer gets an empty span,
// so a record is never paired with another item's bounds.
CameraDataSpan GameCamera::SettingsSpan(const GameCameraSettings* settings) const {
    return settings != nullptr && settings == m_checked.record ? CameraDataSpan(m_checked.data, m_checked.size)
                                                               : CameraDataSpan();
}

float GameCamera::IdleDelay(const GameCameraSettings* settings) const {
    // A negative override means none is set; ResetVolatile puts it back to -1. An override of 0
    // counts and makes the idle phase start without delay.
    if (m_idleDelayOverride >= 0.0f) return m_idleDelayOverride;
    return settings != nullptr ? settings->idleDelay : 0.0f;
}

Player* GameCamera::TargetPlayer() const {
    const Instance* target = m_target.Get();
    if (target == nullptr || (target->flags & kInstanceFlagPlayer) == 0) return nullptr;
    return INSTANCE_GetPlayer(target);
}

bool GameCamera::HasPivot() const {
    const Instance* target = m_target.Get();
    if (target == nullptr || target->boneMatrices == nullptr) return false;
    // The bone matrices and the segment index are both checked, since the pivot point reads the
    // target's matrix at that index. BeginReset puts off the reset while this is false.
    const int32_t segment = m_pivotPoint.working.segment;
    return segment >= 0 && segment < INSTANCE_GetBoneCount(target);
}

// ---- Defaults ----

void GameCamera::ResetVolatile(const GameCameraSettings* settings) {
    // Drops what gameplay has laid over the settings: antics, offsets, overrides, heading follow
    // and focus points. Without settings the blend times and the distance rate stay as they are,
    // and the rest is still cleared.
    m_anticCount = 0;
    m_runningAntic = nullptr;
    m_requestedAntic = -1;
    m_anticDelay = 0.0f;
    if (settings != nullptr) {
        m_pivotPoint.SetBlendTime(settings->trackedPointBlendTime);
        m_lookPoint.SetBlendTime(settings->trackedPointBlendTime);
    }
    m_pivotPoint.SetOffset(Vector4());
    m_lookPoint.SetOffset(Vector4());
    m_collision.SetMinimumRayDistance(10.0f);
    m_focusSet.ReleaseAllDynamic();
    // A static call, not tied to this camera's own focus set, unlike the release of the dynamic
    // points above it.
    CameraFocusSet::DeactivateAllPlaced();
    m_inputScale = 1.0f;
    m_collisionOverride = 0;
    m_pivotRebuild = 1;
    m_idleDelayOverride = -1.0f;
    m_autoDistance = 0;
    m_headingFollowLimited = 0;
    m_headingFollowSpeed = 0.0f;
    m_attachBlend = 0;
    m_focusWeight = 0.0f;
    // The rate returns to the settings' value and the flag is cleared along with it, so the two
    // agree.
    if (settings != nullptr) m_distanceRate = settings->distanceRate;
    m_distanceRateSet = 0;
    m_followHeading = 0;
}

void GameCamera::LoadTrackedPoints(const GameCameraSettings* settings, const GameCameraSettingsLists& lists) {
    Player* player = TargetPlayer();
    const CameraDataSpan span = SettingsSpan(settings);
    // A definition outside the item, or an index outside its list, selects
    // nothing: the point keeps what it follows.
    if (const TrackedPointDefinitionRecord* pivot =
            CAMERA_TrackedPointDefinition(settings->pivotList, settings->pivotIndex, lists.pivot))
        m_pivotPoint.Load(player, pivot, span);
    if (const TrackedPointDefinitionRecord* look =
            CAMERA_TrackedPointDefinition(settings->lookList, settings->lookIndex, lists.look))
        m_lookPoint.Load(player, look, span);
}

void GameCamera::LoadYawController(const GameCameraSettings* settings) {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_target.Get());
    const CameraForceSetRecord* set =
        data != nullptr ? CAMERA_ObjectListRecord(data->cameraYawForceSets, settings->yawForceSetIndex) : nullptr;
    // An index that selects no record resets the controller, so the force set of earlier settings
    // does not stay in force.
    if (set != nullptr)
        m_yawController.Load(set, CAMERA_ObjectForceSpan(*set));
    else
        m_yawController.Reset();
}

// Converts the angles allowed above and below the horizon into a centre and half width, going
// through angles measured from the vertical. With 60 above and 30 below, lo is 30 and hi 120
// degrees; the centre is 75 - 90 = -15 and the half width 45, so the limit runs from -60 to 30.
void GameCamera::SetPitchLimitFromHorizon(const GameCameraSettings* settings) {
    constexpr float kToDegrees = 57.2958f;
    const float lo = (90.0f - settings->horizonAbove) * kCameraDegrees;
    const float hi = (settings->horizonBelow + 90.0f) * kCameraDegrees;
    CameraAngleLimitRecord record{};
    record.centre = (lo + hi) * 0.5f * kToDegrees - 90.0f;
    record.halfWidth = (hi - lo) * 0.5f * kToDegrees;
    record.softWidth = 0.0f;
    record.pullBack = 180.0f;
    record.soft = 0;
    m_pitchLimit.Set(&record);
}

// Loads everything the settings decide but moves nothing; a caller that wants the camera in place
// has to snap and place it afterwards. ResetVolatile comes first so that the blend times are set
// before the tracked points load their definitions.
void GameCamera::LoadDefaults(const GameCameraSettings* settings, const GameCameraSettingsLists& lists) {
    ResetVolatile(settings);
    LoadTrackedPoints(settings, lists);
    m_yawLimit.Reset();
    m_pitchController.Reset();
    m_yawTarget.Stop();
    m_pitchTarget.Stop();
    m_baseDistance = settings->distance;
    LoadYawController(settings);
    SetPitchLimitFromHorizon(settings);
}

void GameCamera::SetSettingsId(int32_t id) {
    // The id is stored even if its item is not loaded. Settings then finds the target's default,
    // and it is that record whose values are loaded here.
    m_settingsId = id;
    GameCameraSettingsLists lists;
    if (const GameCameraSettings* settings = Settings(&lists)) LoadDefaults(settings, lists);
}

// ---- Resets ----

void GameCamera::SnapComponents(const GameCameraSettings* settings) {
    Player* player = TargetPlayer();
    m_pivotPoint.Snap(player, true);
    m_lookPoint.Snap(player, true);
    m_yawLimit.Snap();
    m_pitchLimit.Snap();
    m_yawController.Snap(player);
    m_pitchController.Snap(player);
    m_yawTarget.Stop();
    m_pitchTarget.Stop();
    m_lookInput.Clear();
    // The focus set restarts from the look point's output, so the look point has to be snapped
    // before this.
    m_focusSet.Restart(m_lookPoint.Output());
    m_targetFocus.Reset();
    Instance* target = m_target.Get();
    if (settings->collisionOn != 0) {
        m_collision.Setup(settings->collisionRadius, settings->collisionMinimum, Row4(m_cameraMatrix, 0), target, 0.0f);
    } else {
        // With collision off, the state is cleared first and the meshes of the target's stream
        // unit are added after that, since a later reset could drop them.
        m_collision.Reset();
        if (target != nullptr) m_collision.AddUnitMeshes(STREAM_GetStreamUnitWithID(target->streamUnitID));
    }
}

void GameCamera::BuildPivotFrameFromAngles() {
    // Fills in the rotation from m_pivotAngles. The position comes separately from
    // SetPivotPosition, so callers run both before they use the frame.
    qel::Matrix4BuildRotationZYX(m_pivotFrame, Vector3(m_pivotAngles.x, m_pivotAngles.y, m_pivotAngles.z));
    m_pivotFrame.m[3][3] = 1.0f;
}

void GameCamera::ResetState(const GameCameraSettings* settings, const GameCameraSettingsLists& lists) {
    const Instance* target = m_target.Get();
    m_distanceSpeed = m_freeTime = m_surfaceTime = 0.0f;
    // This distance holds only until LoadDefaults, further down, writes the one from the settings.
    m_baseDistance = 2400.0f;
    m_maxSpread = m_extraDistance = m_spreadStart = 0.0f;
    m_spreadFactor = 0.5f;
    // Only the target's heading is taken over, with no pitch or roll, so the orbit starts level
    // and lined up with the target.
    m_pivotAngles = Vector4(0.0f, 0.0f, target != nullptr ? target->rotation.z : 0.0f, 0.0f);
    m_collisionFrames = 0;
    m_situation = -1;
    m_keepSpread = m_sideOffsetOn = m_distanceRateSet = 0;
    m_unitModifier = nullptr;
    m_contextModifiers[0] = m_contextModifiers[1] = nullptr;
    m_path.Stop();
    m_lookPath.Stop();
    m_supportInstance.Set(nullptr);
    m_supportSegment = -1;
    LoadDefaults(settings, lists);
    // Must follow LoadDefaults, which clears the idle delay override that this reads.
    RelaxIdleTimer();
    const Player* player = TargetPlayer();
    const CameraManager* manager = player != nullptr ? player->m_cameraManager : nullptr;
    // m_situation was cleared above, so the request the manager still has applied is set again;
    // otherwise a reset would lose it. It comes after the defaults so they can't overwrite its
    // effect.
    if (manager != nullptr) SetSituation(manager->GetAppliedRequest());
    SnapComponents(settings);
}

// Puts the camera at `at` without smoothing, pulled in by collision if that is on. The pivot frame
// must already be placed, because the collision is resolved from the pivot outward and Finish
// measures the orbit from it.
void GameCamera::PlaceAt(const GameCameraSettings* settings, const Vector4& at) {
    Player* player = TargetPlayer();
    const Vector4 pivot = Row4(m_pivotFrame, 3);
    m_desired = at;
    if (settings->collisionOn != 0) m_desired = m_collision.Resolve(player, pivot, m_desired);
    m_position = m_desired;
    UpdateLookDirection();
    // The matrix is built from the position and look direction set just before, and Finish derives
    // everything else from that matrix, so these calls can't be swapped.
    BuildLookMatrix(false);
    Finish(settings);
}

void GameCamera::Finish(const GameCameraSettings* settings) {
    qel::Matrix4InvertRigid(m_viewMatrix, m_cameraMatrix);
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;
    m_eyePoint = Row4(m_cameraMatrix, 3);
    UpdateRotationFromMatrix();
    m_fov = settings->fov * kCameraDegrees;
    // The distance really reached, which collision can make shorter than m_baseDistance.
    m_orbitDistance = Length4(Sub4(m_position, Row4(m_pivotFrame, 3)));
    m_lastOrbit = Spherical(m_position);
}

// The shared first half of Reset and Restart. It returns null when there is no player target, no
// settings or no pivot, and the caller must then leave the pose alone. On success the state is at
// its defaults and the pivot frame is built, but the camera itself has not moved yet.
const GameCameraSettings* GameCamera::BeginReset() {
    if (TargetPlayer() == nullptr) return nullptr;
    GameCameraSettingsLists lists;
    const GameCameraSettings* settings = Settings(&lists);
    if (settings == nullptr) return nullptr;
    // Without the target's model matrices the tracked points have nothing to
    // follow: the camera keeps its pose and resets once they are there.
    if (!HasPivot()) {
        m_resetPending = 1;
        return nullptr;
    }
    m_resetPending = 0;
    ResetState(settings, lists);
    BuildPivotFrameFromAngles();
    SetPivotPosition(m_pivotPoint.RawOutput());
    return settings;
}

void GameCamera::Reset() {
    const GameCameraSettings* settings = BeginReset();
    if (settings == nullptr) return;
    // Equal frames mean the jump to the new pivot is not taken for movement of the target.
    m_previousPivotFrame = m_pivotFrame;
    PlaceAt(settings, OnOrbitFrame(m_baseDistance));
}

void GameCamera::Restart(ICamera* previous) {
    if (previous == nullptr) return;
    const GameCameraSettings* settings = BeginReset();
    if (settings == nullptr) return;
    const Vector4 pivot = Row4(m_pivotFrame, 3);
    Vector4 at;
    if (previous->GetMode() == kCameraModeScope) {
        // From the scope camera, the view axis is used instead of the eye point: the camera goes
        // back from the pivot along row 2 of its matrix, so it keeps facing the same way.
        at = Sub4(pivot, Scale4(Row4(previous->GetCameraTransform(), 2), m_baseDistance));
    } else {
        const Vector4 d = Sub4(previous->GetEyePoint(), pivot);
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // Keeps the side the previous camera looked from and changes only the distance: an eye 400
        // from the pivot with a base distance of 2400 has its offset scaled by 6. An eye within 1
        // unit of the pivot gives no usable direction, so the place on the orbit frame is taken.
        at = d2 > 1.0f ? Add4(pivot, Scale4(d, m_baseDistance / std::sqrt(d2))) : OnOrbitFrame(m_baseDistance);
    }
    PlaceAt(settings, at);
}

void GameCamera::SetPivotPosition(const Vector4& at) {
    m_pivotFrame.m[3][0] = at.x;
    m_pivotFrame.m[3][1] = at.y;
    m_pivotFrame.m[3][2] = at.z;
}

Vector4 GameCamera::OnOrbitFrame(float distance) const {
    // Row 1 is the pivot frame's y axis and has unit length, so the result lies exactly `distance`
    // from the pivot.
    return Add4(Row4(m_pivotFrame, 3), Scale4(Row4(m_pivotFrame, 1), distance));
}

// Jumps to where the running blends would end, without collision and without rebuilding the
// matrices.
void GameCamera::SnapToPivot() {
    Player* player = TargetPlayer();
    m_pivotPoint.Snap(player, true);
    m_lookPoint.Snap(player, true);
    m_yawTarget.EndBlend();
    m_pitchTarget.EndBlend();
    m_yawController.Snap(player);
    m_pitchController.Snap(player);
    SetPivotPosition(m_pivotPoint.Output());
    // A running path decides the position outright. Otherwise each angle is chosen on its own: an
    // active angle target first, then an engaged controller, then a quarter turn.
    if (m_path.IsRunning()) {
        m_desired = m_path.point;
    } else {
        constexpr float kHalfPi = 1.5707964f;
        const float a = m_yawTarget.IsActive()        ? m_yawTarget.targetAngle
                        : m_yawController.IsEngaged() ? m_yawController.CurrentAngle()
                                                      : kHalfPi;
        const float i = m_pitchTarget.IsActive()        ? m_pitchTarget.targetAngle
                        : m_pitchController.IsEngaged() ? m_pitchController.CurrentAngle()
                                                        : kHalfPi;
        m_desired = OnOrbit(m_baseDistance, i, a);
    }
    m_position = m_desired;
}

// ---- What the manager tells the camera ----

bool GameCamera::ShiftWithInstance(Instance* instance, const Vector3& delta) {
    Instance* target = m_target.Get();
    // The stamp lets one shift through per gameplay frame, so a move reported twice in the same
    // frame is not added twice.
    if (instance == nullptr || instance != target || m_shiftStamp == gGT.gameplayFrameCounter) return false;
    Translate(delta);
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;
    const Vector4 d = Of(delta);
    m_desired = Vector4(m_desired.x + d.x, m_desired.y + d.y, m_desired.z + d.z, m_desired.w);
    m_pivotPoint.Shift(d);
    m_lookPoint.Shift(d);
    m_targetFocus.Shift(d);
    // The frames' positions shift with the camera and the tracked points, so their distances to
    // each other stay the same and nothing has to catch up afterwards.
    for (Matrix4* m : {&m_pivotFrame, &m_supportMatrix}) {
        m->m[3][0] += d.x;
        m->m[3][1] += d.y;
        m->m[3][2] += d.z;
    }
    m_shiftStamp = gGT.gameplayFrameCounter;
    if (TargetPlayer() != nullptr) {
        m_unitModifier = LookUpUnitModifier();
        ApplyModifiers(target);
    }
    return true;
}

void GameCamera::Translate(const Vector3& delta) {
    BaseGameplayCamera::Translate(delta);
    // The eye point is moved here in addition to what the base class moves, so ShiftWithInstance
    // must not add the delta to it again.
    m_eyePoint = Vector4(m_eyePoint.x + delta.x, m_eyePoint.y + delta.y, m_eyePoint.z + delta.z, m_eyePoint.w);
}

void GameCamera::Activate(ICamera* previous) {
    // A blend that ends here leaves the camera as it ran during the blend.
    if (previous != nullptr && previous->GetMode() == kCameraModeTransition) return;
    Reset();
}

void GameCamera::Deactivate(ICamera*) {
    // Once another camera takes over, this one no longer drives the fade, so a target it had faded
    // is made fully visible again.
    if (m_targetFade != 1.0f) camera_orbit::WriteModelFade(m_target.Get(), 1.0f);
    m_targetFade = 1.0f;
}

void GameCamera::SetTargetAndReset(Instance* instance) {
    // The camera follows what it is handed: without its own target it would
    // never leave its start (its update and reset need a player's target).
    SetTarget(instance);
    // Every component gets the new target before Reset, because Reset snaps them and they would
    // otherwise snap to the old one.
    m_pivotPoint.target = m_lookPoint.target = instance;
    m_yawController.target = m_pitchController.target = instance;
    m_yawTarget.target = m_pitchTarget.target = instance;
    m_targetFocus.target = instance;
    Reset();
}

void GameCamera::WriteTargetFade(float fade) {
    // Only changes are written to the model, so m_targetFade must match what the target really
    // shows.
    if (fade == m_targetFade) return;
    camera_orbit::WriteModelFade(m_target.Get(), fade);
    m_targetFade = fade;
}

// ---- KestraCameraAbstract ----

void GameCamera::ApplyDefaultAngleTargets() {
    const GameCameraSettings* settings = Settings();
    const PlayerObjectData* data = PLAYER_GetObjectData(m_target.Get());
    if (settings == nullptr || data == nullptr) return;
    // The two angles are independent: an index that selects no record leaves that angle's target
    // as it was.
    if (const CameraAngleRecord* yaw = CAMERA_ObjectListRecord(data->cameraYawAngles, settings->yawAngleIndex))
        m_yawTarget.Start(yaw);
    if (const CameraAngleRecord* pitch = CAMERA_ObjectListRecord(data->cameraPitchAngles, settings->pitchAngleIndex))
        m_pitchTarget.Start(pitch);
}

void GameCamera::ReapplyModifiersAndRelax() {
    ApplyModifiers(m_target.Get());
    RelaxIdleTimer();
}

void GameCamera::ReapplyModifiers() { ApplyModifiers(m_target.Get()); }

// Adding a trigger also relaxes the idle timer, while removing one only applies the modifiers
// again.
void GameCamera::OnTriggerAdded(Instance* instance) {
    ApplyModifiers(instance);
    RelaxIdleTimer();
}

void GameCamera::OnTriggerRemoved(Instance* instance) { ApplyModifiers(instance); }

void GameCamera::SetAngleTargets(const CameraAngleRecord* yaw, const CameraAngleRecord* pitch) {
    if (yaw != nullptr) m_yawTarget.Start(yaw);
    if (pitch != nullptr) m_pitchTarget.Start(pitch);
}

// Sets the idle time as if the player had long left the stick alone, so idle behaviour is at full
// strength at once. A delay of 2 and a fade of 1 give 3, for which GetIdleFactor returns (3 - 2) /
// 1 = 1. The time is capped at 1000.
void GameCamera::RelaxIdleTimer() {
    const GameCameraSettings* settings = Settings();
    if (settings == nullptr) return;
    m_inputIdleTime = std::min(IdleDelay(settings) + settings->idleFadeTime, 1000.0f);
}

float GameCamera::GetIdleFactor() const {
    const GameCameraSettings* settings = Settings();
    if (settings == nullptr) return 0.0f;
    const float past = m_inputIdleTime - IdleDelay(settings);
    // A fade time of 0 engages at once once the delay has passed; a record
    // whose times are no numbers never engages.
    if (!(settings->idleFadeTime > 0.0f)) return past >= 0.0f ? 1.0f : 0.0f;
    const float f = past / settings->idleFadeTime;
    // With a delay of 2 and a fade of 4, an idle time of 3 gives 0.25. Before the delay is over f
    // is negative and gives 0, and so does a NaN, since its comparison is false.
    return f >= 0.0f ? std::min(f, 1.0f) : 0.0f;
}

// ---- What the components and the player's code read ----

Vector4 GameCamera::SideOffset() const {
    return Vector4(m_sideOffsetX * m_sideBlend, m_sideOffsetY * m_sideBlend, 0.0f, 0.0f);
}

void GameCamera::RequestLook(const Vector3* a, const Vector3* b) {
    // Each call replaces both requests: a null pointer switches its request off, and the vector
    // stored earlier stays behind its cleared flag.
    m_look[0] = a != nullptr;
    m_look[1] = b != nullptr;
    if (a != nullptr) m_lookPointRequest[0] = *a;
    if (b != nullptr) m_lookPointRequest[1] = *b;
}

// Forgets built-up motion, meaning the look-ahead and the tracked points' histories, without
// moving the camera or touching its settings. Each history is reset before its point snaps, so old
// samples don't carry over.
void GameCamera::ResetMotion() {
    ++m_motionResets;
    m_lookAheadPush = Vector4();
    m_lookAheadTime = 0.0f;
    GameCamera_ResetHistory(m_lookAheadHistory);
    Player* player = TargetPlayer();
    for (CameraTrackedPoint* point : {&m_pivotPoint, &m_lookPoint}) {
        GameCamera_ResetHistory(point->groupHistory);
        point->Snap(player, true);
    }
}

void GameCamera_ResetTracking(GameCamera* camera) {
    if (camera != nullptr) camera->ResetMotion();
}
