// The combat camera's life: its settings and override sets, its resets and
// its frame (framing input, free orbit, limits, distance, collision, fade).
#include "camera/combat_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera_manager.h"
#include "camera/camera_orbit.h"
#include "camera/camera_shakes.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;
namespace orb = camera_orbit;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kToRadians = 0.01745329f;
constexpr float kToDegrees = 57.29578f;
constexpr float kManualInput = 1e-06f;
constexpr int32_t kOptionInvertHorizontal = 14;
constexpr int32_t kOptionInvertVertical = 15;

// A record the check found inside the item, by reference (null for none).
template <class T>
const T* At(qel::Ref32<const T> ref) {
    return ref.IsNull() ? nullptr : ref.Get();
}

// Looks up one of the player's yaw or pitch controller records. The negative test has to come
// before the cast, since -1 as an unsigned value would be huge. Missing object data, an empty list
// or an index at or past the count all give null, which ForceSpan turns into an empty span.
const CameraForceSetRecord* ControllerDefinition(const PlayerObjectData* data, bool yaw, int32_t index) {
    if (data == nullptr || index < 0) return nullptr;
    const auto& ref = yaw ? data->cameraYawControllers : data->cameraPitchControllers;
    if (ref.IsNull()) return nullptr;
    const PlayerCameraList<CameraForceSetRecord>& list = *ref.Get();
    if (static_cast<uint32_t>(index) >= list.count || list.records.IsNull()) return nullptr;
    return &list.records.Get()[index];
}

CameraDataSpan ForceSpan(const CameraForceSetRecord* set) {
    if (set == nullptr || set->forces.IsNull()) return CameraDataSpan();
    // The count stored in the record is capped at kMaxForces, so the span never covers more forces
    // than that, whatever the record claims.
    const uint32_t used = std::min<uint32_t>(set->forceCount, kMaxForces);
    return CameraDataSpan(set->forces.Get(), used * static_cast<uint32_t>(sizeof(CameraForceRecord)));
}

// Reads the payload word's bits as a float instead of converting its integer value: the word
// 0x43C80000 gives 400.0.
float EntryFloat(const CameraRequestEntry& entry) {
    float f;
    std::memcpy(&f, &entry.payload[0], sizeof f);
    return f;
}

bool KeysHold(const int32_t* keys, uint32_t count, int32_t code) {
    for (uint32_t i = 0; i < count; ++i)
        if (keys[i] == code) return true;
    return false;
}

}  // namespace

// Puts every component into a defined state before settings or a target exist. Real values arrive
// with Load, and Update returns early until there are settings and a player target.
KestraCombatCamera::KestraCombatCamera() {
    m_collision.SetMinimumRayDistance(10.0f);
    m_targetFocus.Init(&m_focusSet);
    m_pitchLimit.Reset();
    m_yawLimit.Reset();
    m_lookTuning.Init();
    m_lookInput.Clear();
    m_focusSet.Restart(Vector4());
    for (CombatFramingSetup& s : m_setups) {
        s.yawController.Reset();
        s.pitchController.Reset();
        s.pitchLimit.Reset();
        s.yawLimit.Reset();
    }
}

// The time step handed to all the components. A frameTime of 1 gives 1/30 at a multiplier of 1,
// and 1/15 at 0.5. The negated comparison also catches NaN, so a zero, negative or non-finite
// clock yields a step of 0 and never a division by zero.
float KestraCombatCamera::FrameStep() {
    const float scale = gGT.timeMultiplier;
    if (!(scale > 0.0f) || !std::isfinite(scale) || !std::isfinite(gGT.frameTime)) return 0.0f;
    return gGT.frameTime / 30.0f / scale;
}

// Null for an empty target and also for an instance without the player flag. Update then does
// nothing, and request codes find no manager to read from.
Player* KestraCombatCamera::TargetPlayer() const {
    const Instance* target = m_target.Get();
    if (target == nullptr || (target->flags & kInstanceFlagPlayer) == 0) return nullptr;
    return INSTANCE_GetPlayer(target);
}

// ---- Settings ----

const CombatCameraSettings* KestraCombatCamera::Settings() const {
    return orb::FindSettings(m_settingsId, m_target.Get(), &PlayerObjectData::combatCameraSettingsId,
                             [](const void* data, uint32_t size) { return CAMERA_CheckCombatCameraSettings(data, size); });
}

CameraDataSpan KestraCombatCamera::SettingsSpan(const CombatCameraSettings* settings) const {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_target.Get());
    return orb::SettingsSpan(settings, m_settingsId, data != nullptr ? data->combatCameraSettingsId : 0);
}

// Fills one setup from its record. A null record leaves the setup exactly as it was, so an
// override without a record keeps the loaded values. Pivot and look definitions come from lists
// the record names, while the yaw and pitch controllers are indices into the target's own object
// data.
void KestraCombatCamera::LoadSetup(CombatFramingSetup& setup, const CombatSetupSettings* record,
                                   const CameraDataSpan& span) {
    if (record == nullptr) return;
    Player* player = TargetPlayer();
    setup.pivot.Load(player, CAMERA_ListDefinition(record->pivotList, record->pivotIndex), span);
    setup.look.Load(player, CAMERA_ListDefinition(record->lookList, record->lookIndex), span);
    const PlayerObjectData* data = PLAYER_GetObjectData(m_target.Get());
    const CameraForceSetRecord* yaw = ControllerDefinition(data, true, record->yawControllerIndex);
    const CameraForceSetRecord* pitch = ControllerDefinition(data, false, record->pitchControllerIndex);
    setup.yawController.Load(yaw, ForceSpan(yaw));
    setup.pitchController.Load(pitch, ForceSpan(pitch));
    setup.yawLimit.Set(&record->yawLimit);
    setup.pitchLimit.Set(&record->pitchLimit);
    setup.distance = record->distance;
    setup.fov = record->fov * kToRadians;
    setup.focusWeight = record->focusWeight;
    setup.yawLimitOn = record->yawLimitOn != 0;
    setup.pitchLimitOn = record->pitchLimitOn != 0;
}

// Sets the base state from the settings and drops whatever earlier overrides changed. It has to
// run before ApplyRequestCode, which only writes on top of it.
void KestraCombatCamera::Load(const CombatCameraSettings* settings) {
    const CameraDataSpan span = SettingsSpan(settings);
    const CombatSetupSettings* middle = At(settings->middle);
    m_maximumDistance = middle != nullptr ? middle->distance : 0.0f;
    LoadSetup(m_setups[kMiddle], middle, span);
    LoadSetup(m_setups[kLow], At(settings->low), span);
    LoadSetup(m_setups[kHigh], At(settings->high), span);
    // A cap of 1 undoes an earlier pin to the middle setup.
    m_blendCap = 1.0f;
    // This is a bare pointer into the settings item and Update reads it each frame, so it holds
    // only while that item stays in place. Load or a curve override replaces it.
    m_blendCurve = At(settings->blendCurve);
    const LookTuning* tuning = At(settings->lookTuning);
    m_lookTuning.Set(tuning);
    m_distanceSpeed = settings->distanceSpeed;
    // The tuning's horizon angles bound the inclination.
    const float above = tuning != nullptr ? tuning->maxAbove : 0.0f;
    const float below = tuning != nullptr ? tuning->maxBelow : 0.0f;
    // Inclination is an angle with the horizon at 90 degrees, while the limit's centre is written
    // relative to the horizon. With maxAbove 60 and maxBelow 30, lo is 30 and hi is 120 degrees,
    // so the centre is 75 - 90 = -15 and the half width 45. Without a tuning record both angles
    // are 0, and the range shrinks to the horizon itself.
    const float lo = (90.0f - above) * kToRadians;
    const float hi = (below + 90.0f) * kToRadians;
    CameraAngleLimitRecord record{};
    record.centre = (lo + hi) * 0.5f * kToDegrees - 90.0f;
    record.halfWidth = (hi - lo) * 0.5f * kToDegrees;
    record.softWidth = 0.0f;
    record.pullBack = 180.0f;
    record.soft = 0;
    m_pitchLimit.Set(&record);
    m_yawLimit.Reset();
    m_yawLimit.Snap();
}

void KestraCombatCamera::ApplyOverride(const CameraRequestEntry& entry, const CameraDataSpan& span) {
    const uint32_t value = entry.payload[0];
    switch (entry.type) {
        case kCombatOverrideMiddle: {
            const auto* setup = At(qel::Ref32<const CombatSetupSettings>::FromOffset(value));
            LoadSetup(m_setups[kMiddle], setup, span);
            // The middle setup's distance is also the camera's upper bound on distance, so an
            // override must move both. The low and high setups leave the bound alone.
            if (setup != nullptr) m_maximumDistance = setup->distance;
            break;
        }
        case kCombatOverrideLow:
            LoadSetup(m_setups[kLow], At(qel::Ref32<const CombatSetupSettings>::FromOffset(value)), span);
            break;
        case kCombatOverrideHigh:
            LoadSetup(m_setups[kHigh], At(qel::Ref32<const CombatSetupSettings>::FromOffset(value)), span);
            break;
        case kCombatOverridePitchLimit:
        case kCombatOverrideYawLimit:
            // A null limit keeps the current one. The curve override below differs: there a null
            // record is stored, and PushBlendInput then feeds 0.
            if (const auto* limit = At(qel::Ref32<const CameraAngleLimitRecord>::FromOffset(value)))
                (entry.type == kCombatOverridePitchLimit ? m_pitchLimit : m_yawLimit).Set(limit);
            break;
        // With the cap at 0, the elevation Update passes to PushBlendInput becomes 0 whatever the
        // target or the look input does.
        case kCombatOverridePinMiddle: m_blendCap = 0.0f; break;
        case kCombatOverrideBlendCurve:
            m_blendCurve = At(qel::Ref32<const CombatBlendCurve>::FromOffset(value));
            break;
        case kCombatOverrideLookTuning: m_lookTuning.Set(At(qel::Ref32<const LookTuning>::FromOffset(value))); break;
        default: break;
    }
}

void KestraCombatCamera::ApplyRequestCode(const CombatCameraSettings* settings) {
    const Player* player = TargetPlayer();
    if (settings == nullptr || player == nullptr || player->m_cameraManager == nullptr) return;
    // The check found every set, its keys, entries and the records they name
    // inside the item.
    const CameraDataSpan span = SettingsSpan(settings);
    // The first set with entries whose keys hold the code is applied, and the search stops there,
    // so set order decides when several list the same code. A matching set without entries is
    // skipped and does not end the search.
    const CombatOverrideSet* sets = CAMERA_CombatOverrideSets(settings);
    for (uint32_t i = 0; i < settings->overrideSetCount; ++i) {
        const CombatOverrideSet& set = sets[i];
        if (set.entryCount == 0 || set.keys.IsNull() || !KeysHold(set.keys.Get(), set.keyCount, m_requestCode))
            continue;
        for (uint32_t k = 0; k < set.entryCount; ++k) ApplyOverride(set.entries.Get()[k], span);
        break;
    }
    // Runs even when no set matched, and after the overrides, so a distance carried by a request
    // wins over a middle setup's distance.
    TakeRequestDistances();
}

// Later entries overwrite earlier ones: the triggers are read in manager order, then the explicit
// request. Triggers asking for 400 and 600 with an explicit 250 leave 250.
void KestraCombatCamera::TakeRequestDistances() {
    const Player* player = TargetPlayer();
    const CameraManager* manager = player != nullptr ? player->m_cameraManager : nullptr;
    if (manager == nullptr) return;
    auto take = [this](const CameraRequest* request) {
        if (!CAMERA_RequestLoaded(request)) return;
        const CameraRequestCommands commands = CAMERA_RequestCommands(*request);
        for (uint32_t i = 0; i < commands.count; ++i)
            if (commands.entries[i].type == kCameraEntryCombatDistance)
                m_maximumDistance = EntryFloat(commands.entries[i]);
    };
    for (int32_t i = 0; i < manager->GetActiveTriggerCount(); ++i)
        if (const ActiveTrigger* trigger = manager->GetActiveTrigger(i)) take(&trigger->request);
    take(manager->GetExplicitRequest());
}

void KestraCombatCamera::SetRequestCode(int32_t code) {
    if (code == m_requestCode) return;
    // Without settings the code is kept for when they come.
    const CombatCameraSettings* settings = Settings();
    // Reloading first removes the old code's overrides, which would otherwise stay beneath the new
    // ones. The code is stored before ApplyRequestCode because that matches the keys against the
    // member.
    if (settings != nullptr) Load(settings);
    m_requestCode = code;
    ApplyRequestCode(settings);
}

// Reapplies the stored code even though it has not changed, a case in which SetRequestCode returns
// at once. It picks up new request distances and settings that came after the code.
void KestraCombatCamera::RefreshRequests() {
    const CombatCameraSettings* settings = Settings();
    if (settings == nullptr) return;
    Load(settings);
    ApplyRequestCode(settings);
}

// ---- The blend of the setups ----

const CombatFramingSetup& KestraCombatCamera::Other(float& w) const {
    // The averaged blend carries two things: its sign picks the low or high setup and its size is
    // the weight against the middle one. A mean of -0.25 with distances 400 (middle) and 200 (low)
    // blends to 350. A mean of 0 picks high with weight 0, which is the middle setup alone.
    const float b = m_blendAverage.Mean();
    w = std::fabs(b);
    return b < 0.0f ? m_setups[kLow] : m_setups[kHigh];
}

Vector4 KestraCombatCamera::BlendedPivot() const {
    float w;
    const CombatFramingSetup& other = Other(w);
    return orb::Lerp(m_setups[kMiddle].pivot.Output(), other.pivot.Output(), w);
}

Vector4 KestraCombatCamera::BlendedLook() const {
    float w;
    const CombatFramingSetup& other = Other(w);
    return orb::Lerp(m_setups[kMiddle].look.Output(), other.look.Output(), w);
}

float KestraCombatCamera::Blended(float CombatFramingSetup::*field) const {
    float w;
    const CombatFramingSetup& other = Other(w);
    return orb::Lerp(m_setups[kMiddle].*field, other.*field, w);
}

void KestraCombatCamera::GetFocusPosition(Vector4& out) const { out = BlendedLook(); }

// Every assignment to the frame angles here sets only z, so the frame stays upright and turns
// about the vertical. The pivot goes in after the rotation has been built.
void KestraCombatCamera::BuildFrame() {
    qel::Matrix4BuildRotationZYX(m_frame, Vector3(m_frameAngles.x, m_frameAngles.y, m_frameAngles.z));
    orb::SetTranslation(m_frame, BlendedPivot());
}

void KestraCombatCamera::PushBlendInput(const CombatBlendCurve* curve, float m) {
    // Without a curve 0 is pushed instead of nothing, so the average keeps moving and drifts back
    // to the middle setup. A negative m is read from the lower curve by its size and then negated,
    // which keeps the sign that Other needs.
    float input = 0.0f;
    if (curve != nullptr) input = m >= 0.0f ? EvaluateByteCurve(curve->above, m) : -EvaluateByteCurve(curve->below, -m);
    m_blendAverage.Push(input);
}

// ---- Resets ----

void KestraCombatCamera::SetTargetAndReset(Instance* instance) {
    SetTarget(instance);
    for (CombatFramingSetup& s : m_setups) {
        s.pivot.target = s.look.target = instance;
        s.yawController.target = s.pitchController.target = instance;
    }
    m_targetFocus.target = instance;
}

// The order matters: the look points must be snapped before the focus set restarts from the middle
// one's raw output, and the collision is reset before it gets its radius and target again, with a
// time step of 0.
void KestraCombatCamera::ResetComponents(const CombatCameraSettings* settings) {
    Player* player = TargetPlayer();
    for (CombatFramingSetup& s : m_setups) {
        s.pivot.Snap(player, true);
        s.look.Snap(player, true);
        s.yawController.Snap(player);
        s.pitchController.Snap(player);
        s.yawLimit.Snap();
        s.pitchLimit.Snap();
    }
    m_pitchLimit.Snap();
    m_yawLimit.Snap();
    m_lookTuning.Snap();
    m_lookInput.Clear();
    m_focusSet.Restart(m_setups[kMiddle].look.RawOutput());
    m_targetFocus.Reset();
    m_blendAverage.Clear();
    m_collision.Reset();
    m_collision.Setup(settings->collisionRadius, 10.0f, orb::Row(m_cameraMatrix, 0), m_target.Get(), 0.0f);
}

void KestraCombatCamera::BeginReset(const CombatCameraSettings* settings) {
    Load(settings);
    m_requestCode = -1;
    const Player* player = TargetPlayer();
    const CameraManager* manager = player != nullptr ? player->m_cameraManager : nullptr;
    // The code comes from the manager, not from the member, so a reset picks up the request
    // applied now. Without a manager, or with -1, the plain settings stand.
    const int32_t code = manager != nullptr ? manager->GetAppliedRequest() : -1;
    if (code != m_requestCode) {
        Load(settings);
        m_requestCode = code;
        ApplyRequestCode(settings);
    }
    ResetComponents(settings);
    const Instance* target = m_target.Get();
    // The frame starts at the target's own heading. It is built only after ResetComponents,
    // because BuildFrame reads the pivots that were just snapped.
    m_frameAngles = Vector4(0.0f, 0.0f, target != nullptr ? target->rotation.z : 0.0f, 0.0f);
    BuildFrame();
}

// Shared end of Reset and Restart. Collision may move the wanted point, so the orbit distance and
// angles are measured from the resolved position, and Update carries on from where the camera
// really is.
void KestraCombatCamera::Place(const CombatCameraSettings*, const Vector4& at) {
    const Vector4 pivot = orb::Row(m_frame, 3);
    const Vector4 position = m_collision.Resolve(TargetPlayer(), pivot, at);
    m_position = position;
    Vector4 d = orb::Sub(BlendedLook(), position);
    // When the camera sits on the look point there is no direction to normalise, so the previous
    // one is kept.
    if (orb::Normalise(d)) m_lookDirection = d;
    if (!LookAlong(orb::V3(position), orb::V3(m_lookDirection))) orb::SetTranslation(m_cameraMatrix, position);
    m_cameraMatrix.m[3][3] = 1.0f;
    SetCameraMatrix(m_cameraMatrix);
    m_eyePoint = position;
    UpdateRotationFromMatrix();
    m_fov = m_setups[kMiddle].fov;
    const orb::Spherical s = orb::SphericalOf(m_frame, position);
    m_orbitDistance = s.distance;
    m_inclination = s.inclination;
    m_azimuth = s.azimuth;
    // The second matrices hold the previous frame's view, as Update saves them. Copying the new
    // ones here keeps the jump of a reset from showing up as motion between frames.
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;
}

void KestraCombatCamera::Reset() {
    const CombatCameraSettings* settings = Settings();
    // Without settings the camera keeps where it is.
    if (settings == nullptr || m_target.Get() == nullptr) return;
    BeginReset(settings);
    Vector3 at;
    // The starting point lies along the frame's y axis at the maximum distance: a pivot at (0, 0,
    // 150), heading 0 and distance 400 give (0, 400, 150).
    qel::Matrix4TransformPoint(at, m_frame, Vector3(0.0f, m_maximumDistance, 0.0f));
    Place(settings, orb::V4(at));
}

void KestraCombatCamera::Restart(ICamera* previous) {
    const CombatCameraSettings* settings = Settings();
    if (settings == nullptr || m_target.Get() == nullptr) return;
    BeginReset(settings);
    const Vector4 pivot = orb::Row(m_frame, 3);
    Vector3 at;
    qel::Matrix4TransformPoint(at, m_frame, Vector3(0.0f, m_maximumDistance, 0.0f));
    Vector4 position = orb::V4(at);
    if (previous != nullptr) {
        const Vector4 d = orb::Sub(previous->GetEyePoint(), pivot);
        const float d2 = orb::Dot(d, d);
        // Keeps the direction in which the previous camera saw the pivot and changes only the
        // distance. An eye offset of (300, 0, 400) is 500 long, so a maximum of 250 scales it to
        // (150, 0, 200). An eye within one unit of the pivot, or a non-finite offset, falls back
        // to the point Reset would use.
        if (d2 > 1.0f && std::isfinite(d2)) position = orb::Add(pivot, orb::Scale(d, m_maximumDistance / std::sqrt(d2)));
    }
    Place(settings, position);
}

void KestraCombatCamera::Activate(ICamera* previous) {
    // After a transition the camera is not reset and goes on from its present placement, blends
    // and limits.
    if (previous != nullptr && previous->GetMode() == kCameraModeTransition) return;
    Reset();
}

void KestraCombatCamera::Deactivate(ICamera*) {
    // Leaves the model fully visible for the next camera. The member is set along with it, because
    // WriteFade skips equal values and must know what was last written.
    orb::WriteModelFade(m_target.Get(), 1.0f);
    m_targetFade = 1.0f;
}

// When the target is moved outright, the camera and the stored pivot, look and focus points move
// by the same amount, so the smoothing does not see the jump as movement to catch up with. Other
// instances return false and change nothing.
bool KestraCombatCamera::ShiftWithInstance(Instance* instance, const Vector3& delta) {
    if (instance == nullptr || instance != m_target.Get()) return false;
    Translate(delta);
    const Vector4 d = orb::V4(delta);
    for (CombatFramingSetup& s : m_setups) {
        s.pivot.Shift(d);
        s.look.Shift(d);
    }
    m_targetFocus.Shift(d);
    return true;
}

void KestraCombatCamera::Translate(const Vector3& delta) {
    BaseGameplayCamera::Translate(delta);
    m_eyePoint = Vector4(m_eyePoint.x + delta.x, m_eyePoint.y + delta.y, m_eyePoint.z + delta.z, m_eyePoint.w);
}

// ---- The frame ----

void KestraCombatCamera::WriteFade(float fade) {
    if (fade == m_targetFade) return;
    orb::WriteModelFade(m_target.Get(), fade);
    m_targetFade = fade;
}

void KestraCombatCamera::Fade(const CombatCameraSettings* settings) {
    float distance = m_orbitDistance;
    float geometry = 0.0f;
    // The distance to the model's geometry is preferred, and the orbit distance serves when none
    // is found. With a fadeDistance of 200 and a distance of 50 the curve is read at 0.25; at 200
    // or beyond the fade is 1.
    if (orb::GeometryDistance(m_target.Get(), m_position, geometry)) distance = geometry;
    float fade = 1.0f;
    if (settings->fadeDistance > distance)
        fade = EvaluateByteCurve(settings->fadeCurve, std::clamp(distance / settings->fadeDistance, 0.0f, 1.0f));
    WriteFade(fade);
}

void KestraCombatCamera::Update() {
    const CombatCameraSettings* settings = Settings();
    Player* player = TargetPlayer();
    Instance* target = m_target.Get();
    if (settings == nullptr || player == nullptr || target == nullptr) return;
    const float dt = FrameStep();
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;

    // The target focus falls back on the last pivot at the middle pivot's height.
    const Vector4 lastPivot = orb::Row(m_frame, 3);
    m_targetFocus.fallback = Vector4(lastPivot.x, lastPivot.y, m_setups[kMiddle].pivot.Output().z, 0.0f);

    // Components.
    const float since = m_collision.timeSincePullIn;
    // Unsettled means from 0 up to and including 0.5 since the collision last pulled the camera
    // in. A negative time counts as settled.
    const bool settled = since < 0.0f || since > 0.5f;
    const int32_t focusCount = m_focusSet.candidateCount + m_focusSet.fadingCount;
    // The setups run before the focus set, so they read its output and counts from the previous
    // frame. The focus set then updates from the look point they have just produced.
    for (CombatFramingSetup& s : m_setups) {
        s.pivot.Update(player, dt, m_focusSet.output, focusCount, settled);
        s.look.Update(player, dt, m_focusSet.output, focusCount, settled);
        s.yawController.Update(player, dt);
        s.pitchController.Update(player, dt);
        s.yawLimit.Update(dt);
        s.pitchLimit.Update(dt);
    }
    m_pitchLimit.Update(dt);
    m_yawLimit.Update(dt);
    m_lookTuning.Update(dt);
    m_lookInput.Update(player, m_lookTuning.current, dt);
    m_focusSet.Update(player, BlendedLook(), dt);
    m_targetFocus.Update(player, settings->targetFocus, dt);
    m_collision.Setup(settings->collisionRadius, 10.0f, orb::Row(m_cameraMatrix, 0), target, dt);

    // Framing input.
    const CombatBlendCurve* curve = m_blendCurve;
    const bool framing = m_targetFocus.state != CombatTargetFocus::kNone;
    if (framing) {
        float w;
        const CombatFramingSetup& other = Other(w);
        const float weight = orb::Lerp(m_setups[kMiddle].focusWeight, other.focusWeight, w);
        if (DynamicFocusPoint* point = m_targetFocus.FocusPoint()) point->weight = weight;
        const Vector4 t = m_targetFocus.TargetPoint(player);
        const Vector4 d = orb::Sub(t, CAMERA_PositionOf(target));
        float h = d.z;
        // The dead band is subtracted, not just tested, so the blend starts from 0 at the band's
        // edge without a jump: with 50 above, a height of 80 becomes 30 and one of 30 becomes 0.
        if (curve != nullptr)
            h = h >= 0.0f ? std::max(h - curve->deadBandAbove, 0.0f) : std::min(h + curve->deadBandBelow, 0.0f);
        const float e = std::atan2(h, std::sqrt(d.x * d.x + d.y * d.y));
        // The elevation lies within a quarter turn either way, so the size is at most 0.5 before
        // the curve. A target 100 up and 100 away is at 45 degrees and gives 0.25.
        PushBlendInput(curve, std::copysign(std::min(m_blendCap, std::fabs(e) / kPi), e));
        Vector4 u = orb::Sub(BlendedPivot(), t);
        u.z = 0.0f;
        // The test is on the squared flat length. With the target almost straight above or below
        // the pivot there is no usable heading, so the x axis stands in and the division by length
        // is avoided.
        if (orb::Dot(u, u) > 0.1f)
            u = orb::Scale(u, 1.0f / orb::Length(u));
        else
            u = Vector4(1.0f, 0.0f, 0.0f, 0.0f);
        m_frameAngles = Vector4(0.0f, 0.0f, std::atan2(-u.x, u.y), 0.0f);
    } else {
        const float sx = GetGameOption(kOptionInvertHorizontal) != 0.0f ? -1.0f : 1.0f;
        const float sy = GetGameOption(kOptionInvertVertical) != 0.0f ? -1.0f : 1.0f;
        // Speeds are multiplied by the time step, while pointer deltas are already an amount for
        // this frame and are added as they are.
        const float yawStep = sx * (m_lookInput.horizontalSpeed * dt + m_lookInput.pointerDeltaX);
        const float pitchStep = sy * (m_lookInput.verticalSpeed * dt + m_lookInput.pointerDeltaY);
        // Yaw input turns the whole frame and leaves m_azimuth alone. The azimuth is measured
        // inside the frame, so the camera swings round the pivot with it.
        m_frameAngles = Vector4(0.0f, 0.0f, orb::Wrap2Pi(m_frameAngles.z - yawStep), 0.0f);
        float w;
        const CombatFramingSetup& other = Other(w);
        const CombatFramingSetup& middle = m_setups[kMiddle];
        const float i = m_inclination - pitchStep;
        // Each setup limits the same wanted angle on its own and the results are blended. The
        // camera's own limit comes last, so the blend cannot leave its range.
        const float m = middle.pitchLimitOn ? middle.pitchLimit.ApplyHard(i) : i;
        const float o = other.pitchLimitOn ? other.pitchLimit.ApplyHard(i) : i;
        m_inclination = m_pitchLimit.ApplyHard(orb::Lerp(m, o, w));
        // Measured from the horizon: an inclination of 135 degrees is 45 past it and pushes 0.5
        // before the curve, as long as the cap allows it.
        const float e = std::clamp(m_inclination - kHalfPi, -kHalfPi, kHalfPi);
        PushBlendInput(curve, std::copysign(std::min(m_blendCap, std::fabs(e) / kHalfPi), e));
    }

    // Pivot and frame.
    BuildFrame();
    const Vector4 pivot = orb::Row(m_frame, 3);

    // Placement.
    float desired = m_maximumDistance;
    if (framing) {
        // Last frame's position is measured in the frame just built, so a moved pivot or a turned
        // frame shows up as changed angles for the controllers and limits to work on.
        const orb::Spherical now = orb::SphericalOf(m_frame, m_position);
        float azimuth = now.azimuth, inclination = now.inclination;
        const float yawInput = m_lookInput.horizontalSpeed * dt + m_lookInput.pointerDeltaX;
        const float pitchInput = m_lookInput.verticalSpeed * dt + m_lookInput.pointerDeltaY;
        const bool manual = std::fabs(yawInput) >= kManualInput || std::fabs(pitchInput) >= kManualInput;
        float w;
        Other(w);
        CombatFramingSetup& middle = m_setups[kMiddle];
        // Other returns a const setup, but stepping controllers and limits needs one that can
        // change. This test must stay the same as the one in Other, or w would weight the wrong
        // setup.
        CombatFramingSetup& other = m_blendAverage.Mean() < 0.0f ? m_setups[kLow] : m_setups[kHigh];
        if (m_targetFocus.state == CombatTargetFocus::kGrapple && manual) {
            azimuth -= yawInput;
            inclination -= pitchInput;
        } else {
            // All four controllers start from the same angles, so neither setup's step affects the
            // other's. Only the blended steps are added.
            const float a0 = azimuth, i0 = inclination;
            const float my = middle.yawController.Step(player, a0, a0, i0, dt);
            const float oy = other.yawController.Step(player, a0, a0, i0, dt);
            const float mp = middle.pitchController.Step(player, i0, a0, i0, dt);
            const float op = other.pitchController.Step(player, i0, a0, i0, dt);
            azimuth += orb::Lerp(my, oy, w);
            inclination += orb::Lerp(mp, op, w);
        }
        const float ym = middle.yawLimitOn ? middle.yawLimit.Apply(azimuth, dt) : azimuth;
        const float yo = other.yawLimitOn ? other.yawLimit.Apply(azimuth, dt) : azimuth;
        azimuth = m_yawLimit.Apply(orb::Lerp(ym, yo, w), dt);
        const float pm = middle.pitchLimitOn ? middle.pitchLimit.Apply(inclination, dt) : inclination;
        const float po = other.pitchLimitOn ? other.pitchLimit.Apply(inclination, dt) : inclination;
        inclination = m_pitchLimit.Apply(orb::Lerp(pm, po, w), dt);
        m_azimuth = azimuth;
        m_inclination = inclination;
        // The maximum can only shorten the blended distance: 450 with a maximum of 400 gives 400.
        // Free orbit uses the maximum alone.
        desired = std::min(Blended(&CombatFramingSetup::distance), m_maximumDistance);
    }
    // Distance changes at a limited rate: a speed of 300 at 1/30 allows 10 per frame, so 400
    // heading for 350 becomes 390. A negative speed counts as 0, which also keeps the clamp's
    // bounds in order.
    const float step = std::max(m_distanceSpeed, 0.0f) * dt;
    m_orbitDistance += std::clamp(desired - m_orbitDistance, -step, step);
    const Vector4 wanted = orb::FromSpherical(m_frame, m_orbitDistance, m_inclination, m_azimuth);
    m_position = m_collision.Resolve(player, pivot, wanted);
    // The distance is read back from the resolved position. After an obstacle has pulled the
    // camera in, it moves out again at the distance speed instead of jumping back.
    m_orbitDistance = orb::Length(orb::Sub(m_position, pivot));

    // Look, fade and the matrices.
    Vector4 d = orb::Sub(m_focusSet.output, m_position);
    if (orb::Normalise(d)) m_lookDirection = d;
    Fade(settings);
    if (!LookAlong(orb::V3(m_position), orb::V3(m_lookDirection))) orb::SetTranslation(m_cameraMatrix, m_position);
    // Shakes go into the matrix after m_position and the orbit distance are stored, so the orbit
    // never builds on a shaken position. The eye point is taken from the matrix afterwards and
    // does include them.
    if (AnyPlayerShakeActive()) ApplyPlayerShakes(player, m_cameraMatrix);
    SetCameraMatrix(m_cameraMatrix);
    m_eyePoint = orb::Row(m_cameraMatrix, 3);
    UpdateRotationFromMatrix();
    m_fov = Blended(&CombatFramingSetup::fov);
}
