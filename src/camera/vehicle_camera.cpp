// The vehicle camera: a slow and a fast setup blended by the ridden
// vehicle's speed, an override setup the ride mode's command lists load, a
// look point shifted into the turn, and collision like the combat camera.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera_manager.h"
#include "camera/camera_orbit.h"
#include "camera/camera_shakes.h"
#include "camera/vehicle_scope_cameras.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_ridden_vehicle.h"
#include "instance/record/instance.h"
#include "objects/vehicle/vehicle.h"

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;
namespace orb = camera_orbit;

namespace {

// Settings give angles in degrees; the orbit angles and m_fov are in radians.
constexpr float kVehicleRadians = 0.01745329f;
constexpr float kVehicleManualInput = 1e-06f;
constexpr int32_t kVehicleEntryPlacedFocus = 25;

// A command's value is a raw 32-bit word. For a distance it holds the bits of a float, so they are
// copied and not converted as a number.
float WordFloat(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// Finds a controller record in the rider's player data. Missing data, a negative index or one past
// the list gives null, which VehicleForceSpan turns into an empty span.
const CameraForceSetRecord* VehicleController(const PlayerObjectData* data, bool yaw, int32_t index) {
    if (data == nullptr || index < 0) return nullptr;
    const auto& ref = yaw ? data->cameraYawControllers : data->cameraPitchControllers;
    if (ref.IsNull()) return nullptr;
    const PlayerCameraList<CameraForceSetRecord>& list = *ref.Get();
    if (static_cast<uint32_t>(index) >= list.count || list.records.IsNull()) return nullptr;
    return &list.records.Get()[index];
}

CameraDataSpan VehicleForceSpan(const CameraForceSetRecord* set) {
    if (set == nullptr || set->forces.IsNull()) return CameraDataSpan();
    // The count is capped at kMaxForces, so the span never covers more forces than that, whatever
    // the record says.
    const uint32_t used = std::min<uint32_t>(set->forceCount, kMaxForces);
    return CameraDataSpan(set->forces.Get(), used * static_cast<uint32_t>(sizeof(CameraForceRecord)));
}

// The debug view's sphere drawer (none: nothing drawn).
CameraWireSphereHook s_wireSphere = nullptr;

}  // namespace

void CAMERA_SetWireSphereHook(CameraWireSphereHook hook) { s_wireSphere = hook; }

VehicleCamera::VehicleCamera() {
    m_collision.SetMinimumRayDistance(10.0f);
    m_lookInput.Clear();
    m_focusSet.Restart(Vector4());
    for (Components* c : {&m_slow, &m_fast, &m_override}) {
        c->yawController.Reset();
        c->pitchController.Reset();
    }
}

Player* VehicleCamera::RiderPlayer() const {
    const Instance* target = m_target.Get();
    if (target == nullptr || (target->flags & kInstanceFlagPlayer) == 0) return nullptr;
    return INSTANCE_GetPlayer(target);
}

const VehicleCameraSettings* VehicleCamera::Settings() const {
    return orb::FindSettings(m_settingsId, m_target.Get(), &PlayerObjectData::vehicleCameraSettingsId,
                             [](const void* data, uint32_t size) { return CAMERA_CheckVehicleCameraSettings(data, size); });
}

CameraDataSpan VehicleCamera::SettingsSpan(const VehicleCameraSettings* settings) const {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_target.Get());
    return orb::SettingsSpan(settings, m_settingsId, data != nullptr ? data->vehicleCameraSettingsId : 0);
}

void VehicleCamera::GetFocusPosition(Vector4& out) const { out = CAMERA_PositionOf(m_vehicle.Get()); }

// Only a player instance replaces the rider, but each call replaces the vehicle and the targets of
// all three setups, so the last call decides what is followed. Nothing is placed here; that waits
// for Reset or Restart.
void VehicleCamera::SetTargetAndReset(Instance* vehicle) {
    // The manager hands every following camera the player's instance too:
    // that one is the rider whose settings and ridden vehicle count.
    if (vehicle != nullptr && (vehicle->flags & kInstanceFlagPlayer) != 0) m_target.Set(vehicle);
    m_vehicle.Set(vehicle);
    for (Components* c : {&m_slow, &m_fast, &m_override}) {
        c->pivot.target = c->look.target = vehicle;
        c->yawController.target = c->pitchController.target = vehicle;
    }
}

// The pivot and look definitions come from lists in the settings, the angle controllers from the
// rider's player data. m_target therefore has to be the rider before this runs, or both
// controllers are loaded with null.
void VehicleCamera::LoadSetup(Components& c, const VehicleSetupSettings& setup, const CameraDataSpan& span) {
    Player* player = RiderPlayer();
    c.pivot.Load(player, CAMERA_ListDefinition(setup.pivotList, setup.pivotIndex), span);
    c.pivot.Snap(player, true);
    c.look.Load(player, CAMERA_ListDefinition(setup.lookList, setup.lookIndex), span);
    c.look.Snap(player, true);
    const PlayerObjectData* data = PLAYER_GetObjectData(m_target.Get());
    const CameraForceSetRecord* yaw = VehicleController(data, true, setup.yawControllerIndex);
    const CameraForceSetRecord* pitch = VehicleController(data, false, setup.pitchControllerIndex);
    c.yawController.Load(yaw, VehicleForceSpan(yaw));
    c.yawController.Snap(player);
    c.pitchController.Load(pitch, VehicleForceSpan(pitch));
    c.pitchController.Snap(player);
}

float VehicleCamera::SpeedBlendOf(const VehicleCameraSettings* s, float dt) {
    const Instance* vehicle = m_vehicle.Get();
    // A paused frame measures no speed: the blend of the last one holds.
    if (vehicle == nullptr || !(dt > 0.0f)) return m_speedBlend;
    const Vector3 d(vehicle->position.x - vehicle->prevPosition.x, vehicle->position.y - vehicle->prevPosition.y,
                    vehicle->position.z - vehicle->prevPosition.z);
    const float v = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / dt;
    if (!std::isfinite(v)) return m_speedBlend;
    // At least 1, so equal slow and fast speeds do not divide by zero.
    const float range = std::max(s->fast.speed - s->slow.speed, 1.0f);
    // With a slow speed of 500, a fast one of 1500 and the vehicle at 1000, the curve is read at
    // 0.5. Speeds outside the two are held at its ends.
    return EvaluateByteCurve(s->speedCurve, std::clamp((v - s->slow.speed) / range, 0.0f, 1.0f));
}

// Mixes slow and fast by speed, then moves that result towards the override by its level. The
// overridden flag outlives the ride mode that set it, so the override point fades out with the
// level instead of vanishing at once.
Vector4 VehicleCamera::Pivot() const {
    Vector4 p = orb::Lerp(m_slow.pivot.Output(), m_fast.pivot.Output(), m_speedBlend);
    if (std::fabs(m_overrideLevel) >= 1e-06f && m_pivotOverridden)
        p = orb::Lerp(p, m_override.pivot.Output(), m_overrideLevel);
    return p;
}

Vector4 VehicleCamera::LookPoint() const {
    Vector4 p = orb::Lerp(m_slow.look.Output(), m_fast.look.Output(), m_speedBlend);
    if (std::fabs(m_overrideLevel) >= 1e-06f && m_lookOverridden)
        p = orb::Lerp(p, m_override.look.Output(), m_overrideLevel);
    return p;
}

Vector4 VehicleCamera::SteeredLookPoint() const {
    const VehicleCameraSettings* s = Settings();
    const Vector4 look = LookPoint();
    if (s == nullptr) return look;
    const float m = m_steering.Mean();
    // The curve sees only the size of the mean steering and the sign is put back afterwards, so
    // left and right turns shift the look point by mirrored amounts.
    const float k = std::copysign(EvaluateByteCurve(s->steeringCurve, std::fabs(m)), m);
    float o[3];
    // With k = 0.5, a slow offset of 100, a fast one of 200 and a speed blend of 0.5, the shift is
    // 75.
    for (int32_t i = 0; i < 3; ++i) o[i] = k * orb::Lerp(s->slow.lookOffset[i], s->fast.lookOffset[i], m_speedBlend);
    // The axes are those of the matrix as it stands. During Update that is still the last frame's,
    // because the new one is built from this very point.
    Vector4 p = orb::Add(look, orb::Scale(orb::Row(m_cameraMatrix, 0), o[0]));
    p = orb::Sub(p, orb::Scale(orb::Row(m_cameraMatrix, 2), o[1]));
    return orb::Sub(p, orb::Scale(orb::Row(m_cameraMatrix, 1), o[2]));
}

float VehicleCamera::VehicleYaw() const {
    const Instance* vehicle = m_vehicle.Get();
    return vehicle != nullptr ? vehicle->rotation.z : 0.0f;
}

void VehicleCamera::RunCommands(const VehicleCameraCommandList& list, const CameraDataSpan& span) {
    Player* player = RiderPlayer();
    // Read before the flags are cleared below. They decide the argument of Snap: false for a point
    // that the running override already replaced, true for one newly taken over.
    const bool pivotBefore = m_overrideWasActive && m_pivotOverridden;
    const bool lookBefore = m_overrideWasActive && m_lookOverridden;
    // Cleared so that only the commands of this list count; what an earlier ride mode overrode
    // does not carry over.
    m_holdSteering = m_pivotOverridden = m_lookOverridden = false;
    m_yawOverridden = m_pitchOverridden = m_distanceOverridden = false;
    // The check found the list and the definition lists its commands name inside the item.
    const PlayerObjectData* data = PLAYER_GetObjectData(m_target.Get());
    for (uint32_t i = 0; i < list.count; ++i) {
        const VehicleCameraCommand& command = list.commands.Get()[i];
        // The same word is an index, a float's bits or a list offset, depending on the command
        // type.
        const int32_t index = static_cast<int32_t>(command.value);
        switch (command.type) {
            case kVehicleCommandYawController:
            case kVehicleCommandPitchController: {
                const bool yaw = command.type == kVehicleCommandYawController;
                const CameraForceSetRecord* set = VehicleController(data, yaw, index);
                CameraAngleController& controller = yaw ? m_override.yawController : m_override.pitchController;
                controller.Load(set, VehicleForceSpan(set));
                controller.Snap(player);
                (yaw ? m_yawOverridden : m_pitchOverridden) = true;
                break;
            }
            case kVehicleCommandDistance:
                m_overrideDistance = WordFloat(command.value);
                m_distanceOverridden = true;
                break;
            case kVehicleCommandHoldSteering: m_holdSteering = true; break;
            case kVehicleCommandPivot:
            case kVehicleCommandLook: {
                const bool pivot = command.type == kVehicleCommandPivot;
                const auto table = qel::Ref32<const TrackedPointDefinitionList>::FromOffset(command.value);
                CameraTrackedPoint& point = pivot ? m_override.pivot : m_override.look;
                point.Load(player, CAMERA_ListDefinition(table, static_cast<int32_t>(command.second)), span);
                point.Snap(player, !(pivot ? pivotBefore : lookBefore));
                (pivot ? m_pivotOverridden : m_lookOverridden) = true;
                break;
            }
            // Continues the loop past the line that switches the override on, so a list with only
            // unknown commands leaves it off.
            default: continue;
        }
        m_overrideActive = true;
    }
}

// Rebuilds what depends on the ride mode and the camera requests. The old override state is saved
// before it is cleared, because RunCommands needs it. All placed focuses are switched off first
// and then those named by the active triggers and the explicit request are switched on, so none
// from an earlier request stays.
void VehicleCamera::EnterRideMode(const VehicleCameraSettings* s) {
    m_overrideWasActive = m_overrideActive;
    CameraFocusSet::DeactivateAllPlaced();
    m_overrideActive = false;
    const Instance* vehicle = m_vehicle.Get();
    const Player* player = RiderPlayer();
    const CameraManager* manager = player != nullptr ? player->m_cameraManager : nullptr;
    if (manager != nullptr && vehicle != nullptr) {
        auto activate = [vehicle](const CameraRequest* request) {
            if (!CAMERA_RequestLoaded(request)) return;
            const CameraRequestCommands commands = CAMERA_RequestCommands(*request);
            for (uint32_t i = 0; i < commands.count; ++i) {
                const CameraRequestEntry& entry = commands.entries[i];
                const int32_t value = static_cast<int32_t>(entry.payload[0]);
                // A payload of -1 names no focus. Other values are looked up in the stream unit
                // the vehicle is in now.
                if (entry.type == kVehicleEntryPlacedFocus && value != -1)
                    CameraFocusSet::ActivatePlaced(CAMERA_FocusReference(vehicle->streamUnitID, value));
            }
        };
        for (int32_t i = 0; i < manager->GetActiveTriggerCount(); ++i)
            if (const ActiveTrigger* trigger = manager->GetActiveTrigger(i)) activate(&trigger->request);
        activate(manager->GetExplicitRequest());
    }
    // Ride modes 1 and 2 use lists 0 and 1. Mode 0 has no list, so the override stays off and its
    // level fades in Update.
    if (m_rideMode == 1 || m_rideMode == 2) RunCommands(s->rideCommands[m_rideMode - 1], SettingsSpan(s));
}

// Runs the current ride mode again without a mode change, since Update calls EnterRideMode only
// when the mode differs.
void VehicleCamera::RefreshRequests() {
    if (const VehicleCameraSettings* s = Settings()) EnterRideMode(s);
}

// Puts the camera straight at its slow setup, without easing. The setups are loaded and the speed
// blend zeroed before the pivot is read, as the frame, the distance and the collision test all
// start from that pivot.
void VehicleCamera::Place(const VehicleCameraSettings* s, ICamera* previous) {
    Player* player = RiderPlayer();
    CameraFocusSet::DeactivateAllPlaced();
    m_overrideLevel = 0.0f;
    m_overrideActive = m_overrideWasActive = false;
    // Back to 0, so that if the vehicle is already in its donut or stunt mode the next Update sees
    // a change and runs the commands.
    m_rideMode = 0;
    const CameraDataSpan span = SettingsSpan(s);
    LoadSetup(m_slow, s->slow, span);
    LoadSetup(m_fast, s->fast, span);
    m_lookInput.Clear();
    m_focusSet.Restart(m_slow.look.RawOutput());
    m_steering.Clear();
    m_collision.Reset();
    m_collision.Setup(s->collisionRadius, 10.0f, orb::Row(m_cameraMatrix, 0), m_vehicle.Get(), 0.0f);
    m_speedBlend = 0.0f;
    const Vector4 pivot = Pivot();
    m_frame = orb::YawFrame(VehicleYaw(), pivot);
    const float d = m_overrideActive && m_distanceOverridden ? m_overrideDistance : s->slow.distance;
    Vector3 at;
    // Without a previous camera the eye goes out along the y axis of a frame that sits at the
    // pivot and is turned by the vehicle's yaw.
    qel::Matrix4TransformPoint(at, m_frame, Vector3(0.0f, d, 0.0f));
    Vector4 position = orb::V4(at);
    if (previous != nullptr) {
        const Vector4 e = orb::Sub(previous->GetEyePoint(), pivot);
        const float e2 = orb::Dot(e, e);
        // Keeps the side from which the previous camera saw the pivot and changes only the
        // distance. An eye at (300, 400, 0) from the pivot with d = 250 is scaled by 0.5 to (150,
        // 200, 0). An eye within 1 unit of the pivot has no usable direction, so the default place
        // stands.
        if (e2 > 1.0f && std::isfinite(e2)) position = orb::Add(pivot, orb::Scale(e, d / std::sqrt(e2)));
    }
    m_position = m_collision.Resolve(player, pivot, position);
    Vector4 look = orb::Sub(LookPoint(), m_position);
    // When the eye sits on the look point there is no direction to normalise, and the last one is
    // kept.
    if (orb::Normalise(look)) m_lookDirection = look;
    // If no rotation can be built, the old one stays and only the position is written, so the
    // matrix still matches m_position.
    if (!LookAlong(orb::V3(m_position), orb::V3(m_lookDirection))) orb::SetTranslation(m_cameraMatrix, m_position);
    SetCameraMatrix(m_cameraMatrix);
    m_eyePoint = m_position;
    UpdateRotationFromMatrix();
    m_fov = s->slow.fov * kVehicleRadians;
    // Measured after collision, so Update eases from the distance the camera really has and not
    // from the one it asked for.
    m_distance = orb::Length(orb::Sub(m_position, pivot));
    // The second pair normally holds the last frame's matrices. Making it equal to the current
    // pair hides the jump of a fresh placement.
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;
}

void VehicleCamera::Reset() {
    const VehicleCameraSettings* s = Settings();
    // Without a vehicle or settings the camera keeps where it is.
    if (s == nullptr || m_vehicle.Get() == nullptr) return;
    Place(s, nullptr);
}

// Unlike Reset, passes the previous camera on, so the new place keeps its viewing side.
void VehicleCamera::Restart(ICamera* previous) {
    const VehicleCameraSettings* s = Settings();
    if (s == nullptr || m_vehicle.Get() == nullptr) return;
    Place(s, previous);
}

void VehicleCamera::Activate(ICamera* previous) {
    // The transition camera has already called Restart on its target and updated it during the
    // blend; a reset here would throw that state away and jump.
    if (previous != nullptr && previous->GetMode() == kCameraModeTransition) return;
    Reset();
}

bool VehicleCamera::ShiftWithInstance(Instance* instance, const Vector3& delta) {
    if (instance == nullptr || instance != m_vehicle.Get()) return false;
    Translate(delta);
    const Vector4 d = orb::V4(delta);
    // The override's points move too, even while it has no weight, so a later blend does not start
    // from the old place.
    for (Components* c : {&m_slow, &m_fast, &m_override}) {
        c->pivot.Shift(d);
        c->look.Shift(d);
    }
    return true;
}

void VehicleCamera::Translate(const Vector3& delta) {
    BaseGameplayCamera::Translate(delta);
    // The eye point is moved here in addition to what the base class moves; its w is left alone.
    m_eyePoint = Vector4(m_eyePoint.x + delta.x, m_eyePoint.y + delta.y, m_eyePoint.z + delta.z, m_eyePoint.w);
}

void VehicleCamera::DrawDebug() {
    if (s_wireSphere == nullptr || Settings() == nullptr) return;
    // Translucent yellow: red 160, green 160, blue 0, alpha 64.
    constexpr uint32_t kColour = (64u << 24) | (160u << 16) | (160u << 8);
    s_wireSphere(SteeredLookPoint(), 25.0f, kColour, 8, 16);
}

// One frame, in a fixed order: speed blend and ride mode, then the setups, then the position as
// angles and a distance about the pivot, then collision, and last the look direction and matrices.
// Without settings or a vehicle the camera stays exactly as it was.
void VehicleCamera::Update() {
    const VehicleCameraSettings* s = Settings();
    Player* player = RiderPlayer();
    Instance* vehicle = m_vehicle.Get();
    if (s == nullptr || vehicle == nullptr) return;
    // A frame time of 1 gives about 0.033. One that is not finite counts as 0, like a paused
    // frame.
    const float dt = std::isfinite(gGT.frameTime) ? gGT.frameTime / 30.0f : 0.0f;
    m_secondCameraMatrix = m_cameraMatrix;
    m_secondViewMatrix = m_viewMatrix;
    m_speedBlend = SpeedBlendOf(s, dt);

    // The ride mode by the ridden vehicle's state word (its mode: 10 and 11
    // are its donut and stunt modes).
    const Vehicle* ridden = PLAYER_GetRiddenVehicle(player);
    const int32_t state = ridden != nullptr ? ridden->mode : 0;
    const uint32_t mode = state == kVehicleModeDonut ? 1 : state == kVehicleModeStunt ? 2 : 0;
    if (mode != m_rideMode) {
        m_rideMode = mode;
        EnterRideMode(s);
    }
    // The level moves by dt, so at 0.033 a frame a full fade in or out takes about 30 frames.
    m_overrideLevel = m_overrideActive ? std::min(m_overrideLevel + dt, 1.0f) : std::max(m_overrideLevel - dt, 0.0f);

    // Components.
    for (Components* c : {&m_slow, &m_fast, &m_override}) {
        // All three setups run whatever their weight, so one that gains weight is up to date. The
        // focus output is the last frame's, as the focus set updates only after the position is
        // known.
        c->pivot.Update(player, dt, m_focusSet.output, 0, false);
        c->look.Update(player, dt, m_focusSet.output, 0, false);
        c->yawController.Update(player, dt);
        c->pitchController.Update(player, dt);
    }
    m_lookInput.Update(player, s->lookTuning, dt);
    // Holding the steering pushes zeros instead of pushing nothing, so the mean falls back to the
    // centre and does not stick at the last turn.
    m_steering.Push(m_overrideActive && m_holdSteering ? 0.0f : PLAYER_GetRiddenVehicleSteering(player));
    m_collision.Setup(s->collisionRadius, 10.0f, orb::Row(m_cameraMatrix, 0), vehicle, dt);

    const Vector4 pivot = Pivot();
    m_frame = orb::YawFrame(VehicleYaw(), pivot);

    // Placement.
    const float lo = (90.0f - s->lookTuning.maxAbove) * kVehicleRadians;
    const float hi = (s->lookTuning.maxBelow + 90.0f) * kVehicleRadians;
    // The speeds are rates and need dt; the pointer deltas are already amounts for this frame and
    // are added as they are.
    const float yawInput = m_lookInput.horizontalSpeed * dt + m_lookInput.pointerDeltaX;
    const float pitchInput = m_lookInput.verticalSpeed * dt + m_lookInput.pointerDeltaY;
    const bool manual = std::fabs(yawInput) >= kVehicleManualInput || std::fabs(pitchInput) >= kVehicleManualInput;
    const float blendedDistance = orb::Lerp(s->slow.distance, s->fast.distance, m_speedBlend);
    const float desired = m_overrideActive && m_distanceOverridden ? m_overrideDistance : blendedDistance;
    // Never negative, because clamp needs its lower bound at or below its upper one.
    const float speed = std::max(orb::Lerp(s->slow.distanceSpeed, s->fast.distanceSpeed, m_speedBlend), 0.0f);
    // With a distance of 500, a desired 600, a speed of 300 and a dt of 1/30, the step is 10 and
    // the distance becomes 510.
    m_distance += std::clamp(desired - m_distance, -speed * dt, speed * dt);
    // Last frame's world position is read in this frame's axes. When the vehicle turns, the
    // azimuth changes though the camera has not moved, and the controllers have that difference to
    // work on.
    const orb::Spherical now = orb::SphericalOf(m_frame, m_position);
    float azimuth = now.azimuth, inclination = now.inclination;
    // Input on either axis moves both angles by hand and leaves the controllers out for this
    // frame.
    if (manual) {
        azimuth -= yawInput;
        inclination -= pitchInput;
    } else {
        auto step = [&](bool yaw, float angle, float a, float i) {
            Components* slowFast[2] = {&m_slow, &m_fast};
            float v[2];
            for (int32_t k = 0; k < 2; ++k)
                v[k] = (yaw ? slowFast[k]->yawController : slowFast[k]->pitchController).Step(player, angle, a, i, dt);
            float r = orb::Lerp(v[0], v[1], m_speedBlend);
            // The override controller steps only if a command loaded it and its level has weight;
            // otherwise the mix of slow and fast stands.
            if ((yaw ? m_yawOverridden : m_pitchOverridden) && std::fabs(m_overrideLevel) >= 1e-06f) {
                const float o = (yaw ? m_override.yawController : m_override.pitchController).Step(player, angle, a, i, dt);
                r = orb::Lerp(r, o, m_overrideLevel);
            }
            return r;
        };
        azimuth += step(true, now.azimuth, azimuth, inclination);
        // The azimuth passed in has already moved this frame, so the two steps cannot be swapped
        // without changing the result.
        inclination += step(false, now.inclination, azimuth, inclination);
    }
    // If the settings' limits cross, the upper one is raised to the lower, which keeps the clamp
    // valid.
    inclination = std::clamp(inclination, lo, std::max(lo, hi));
    const Vector4 wanted = orb::FromSpherical(m_frame, m_distance, inclination, azimuth);
    m_position = m_collision.Resolve(player, pivot, wanted);
    // A camera pushed in by collision keeps the shorter distance, so once the way is free it moves
    // out again at the distance speed and does not jump.
    m_distance = orb::Length(orb::Sub(m_position, pivot));

    // Look and the matrices.
    m_focusSet.Update(player, SteeredLookPoint(), dt);
    Vector4 d = orb::Sub(m_focusSet.output, m_position);
    if (orb::Normalise(d)) m_lookDirection = d;
    if (!LookAlong(orb::V3(m_position), orb::V3(m_lookDirection))) orb::SetTranslation(m_cameraMatrix, m_position);
    // Shakes go into the matrix after m_position is set. The next frame's placement starts from
    // the unshaken position, while the eye point, read from the matrix below, carries the shake.
    if (AnyPlayerShakeActive()) ApplyPlayerShakes(player, m_cameraMatrix);
    SetCameraMatrix(m_cameraMatrix);
    m_eyePoint = orb::Row(m_cameraMatrix, 3);
    UpdateRotationFromMatrix();
    m_fov = orb::Lerp(s->slow.fov, s->fast.fov, m_speedBlend) * kVehicleRadians;
}
