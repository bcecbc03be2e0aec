/*
 * Decides which camera drives the view and steps it each frame. Every mode that is set up maps to
 * a camera held by the manager, and one of them is current. Modes are grouped in layers, each with
 * a remembered mode, and a switch is either a cut or a blend run by the transition camera, which
 * then stands in as the current one. Requests are checked against overrides, locks and vehicles
 * before they reach the activation methods, which record layer and mode and then switch. The frame
 * update settles a finished blend through those same methods, so they must accept a mode that is
 * already remembered while the transition layer is set.
 */
#include "camera/camera_manager.h"

#include <cmath>

#include "camera/camera_view.h"
#include "camera/camera_settings.h"
#include "core/tracker/game_tracker.h"
#include "data/res/dtp_data_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"

namespace {

CameraManager* g_debugManager = nullptr;
qel::Vector4 s_movement;

bool IsOverrideMode(int32_t mode) {
    return mode == kCameraModeAnchored || mode == kCameraModeCinematic || mode == kCameraModeAutoSpline ||
           mode == kCameraModeFollowSpline;
}

// Without a current anchor the answer is no, so leaving an anchorless anchored camera is a cut.
bool AnchorWantsBlend(const AnchoredCamera& camera) {
    const CameraAnchorRecord* anchor = camera.CurrentAnchor();
    return anchor != nullptr && (anchor->flags & kAnchorBlendIn) != 0;
}

}  // namespace

CameraManager::CameraManager() {
    // The table points at the manager's own members, so a plain copy of a manager would still
    // point into the original.
    m_modes[kCameraModeTransition] = &m_transition;
    m_modes[kCameraModeAnchored] = &m_anchored;
    m_modes[kCameraModeFree] = &m_free;
    m_modes[kCameraModeModelView] = &m_modelView;
    m_modes[kCameraModeCinematic] = &m_cinematic;
    m_modes[kCameraModeAutoSpline] = &m_autoSpline;
    m_modes[kCameraModeObjectDebug] = &m_objectDebug;
    m_modes[kCameraModeCheat] = &m_cheat;
    m_modes[kCameraModeGame] = &m_game;
    m_modes[kCameraModeCombat] = &m_combat;
    m_modes[kCameraModeVehicle] = &m_vehicle;
    m_modes[kCameraModeScope] = &m_scope;
    m_modes[kCameraModeFollowSpline] = &m_followSpline;
    m_transition.SetDurationSources(&m_anchored, &m_autoSpline);
    // The current camera must be set from the start, because the frame update and the resets use
    // it without a null check.
    m_current = &m_game;
}

CameraManager::~CameraManager() = default;

ICamera* CameraManager::GetCamera(int32_t mode) const {
    return mode >= 0 && mode < kCameraModeCount ? m_modes[mode] : nullptr;
}

const ActiveTrigger* CameraManager::GetActiveTrigger(int32_t index) const {
    return index >= 0 && index < m_triggerCount ? &m_triggers[index] : nullptr;
}

Player* CameraManager::OwningPlayer() const {
    const Instance* instance = m_playerInstance.Get();
    return instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
}

bool CameraManager::CameraActive(const ICamera* camera) const {
    // A camera being blended to already counts as active, though the transition is the current
    // one.
    return m_current == camera || (m_current == &m_transition && m_transition.Target() == camera);
}

int32_t CameraManager::EffectiveMode() const {
    // During a blend this reports the mode being blended to. A repeated request for that mode is
    // therefore dropped instead of starting the blend over.
    const ICamera* camera = m_current == &m_transition && m_transition.Target() != nullptr ? m_transition.Target()
                                                                                          : m_current;
    return camera != nullptr ? camera->GetMode() : 0;
}

bool CameraManager::OverrideInForce() const {
    // A blend hides the real layer behind the transition layer, so the layer it will settle in has
    // to be looked at as well.
    return m_layer == kCameraLayerOverride ||
           (m_layer == kCameraLayerTransition && m_settleLayer == kCameraLayerOverride);
}

bool CameraManager::IsDebugViewActive() const {
    return (m_current == &m_free && !m_free.IsAttached()) || m_current == &m_objectDebug;
}

// ---- Switching ----

void CameraManager::SwitchCamera(ICamera* camera) {
    // The outgoing camera is told its successor and the incoming one its predecessor, with the
    // current pointer changed in between. The camera must not be null; SwitchOrBlend filters that
    // out.
    ICamera* old = m_current;
    if (old != nullptr) old->Deactivate(camera);
    m_current = camera;
    camera->Activate(old);
}

void CameraManager::StartTransition(ICamera* target) {
    if (m_current == &m_transition) {
        // A blend already under way is pointed at the new target, so the transition camera never
        // becomes its own source.
        m_transition.Retarget(target);
    } else {
        ICamera* old = m_current;
        // Begin comes before the old camera is deactivated, so the transition receives it while it
        // is still active.
        m_transition.Begin(old, target);
        if (old != nullptr) old->Deactivate(&m_transition);
        m_current = &m_transition;
        m_transition.Activate(old);
    }
    // Callers set the destination layer before they get here. It has to be saved before the
    // transition layer replaces it, since EndTransition picks the activation method from it.
    m_settleLayer = m_layer;
    m_layer = kCameraLayerTransition;
}

void CameraManager::SwitchOrBlend(ICamera* camera, bool blend) {
    if (camera == nullptr) return;
    if (blend)
        StartTransition(camera);
    else
        SwitchCamera(camera);
}

void CameraManager::ActivatePlayerMode(int32_t mode, bool blend) {
    // This test fails during a blend because the layer is then the transition, which is how
    // EndTransition gets through with the same mode.
    if (m_layer == kCameraLayerPlayer && mode == m_rememberedMode[kCameraLayerPlayer]) return;
    m_modes[kCameraModeGame] = &m_game;
    // While locked the mode is just remembered, so it can be returned to later without disturbing
    // the camera in force.
    if (m_lock != 0) {
        m_rememberedMode[kCameraLayerPlayer] = mode;
        return;
    }
    blend = blend && mode != kCameraModeCheat;
    m_layer = kCameraLayerPlayer;
    m_rememberedMode[kCameraLayerPlayer] = mode;
    if (mode == kCameraModeVehicle) {
        const Player* player = OwningPlayer();
        // The vehicle camera gets its target before it is activated; without a player or vehicle
        // the target is null.
        m_vehicle.SetTargetAndReset(player != nullptr ? player->vehicle.Get() : nullptr);
    }
    SwitchOrBlend(GetCamera(mode), blend);
}

void CameraManager::ActivateCombatLayer(int32_t mode, bool blend) {
    if (m_layer == kCameraLayerCombat && mode == m_rememberedMode[kCameraLayerCombat]) return;
    if (m_lock != 0) {
        m_rememberedMode[kCameraLayerCombat] = mode;
        return;
    }
    // Leaving the anchored camera blends when its current anchor carries the blend flag; leaving
    // another camera keeps the caller's choice.
    blend = blend && (m_current != &m_anchored || AnchorWantsBlend(m_anchored));
    m_layer = kCameraLayerCombat;
    m_rememberedMode[kCameraLayerCombat] = mode;
    SwitchOrBlend(GetCamera(mode), blend);
}

void CameraManager::ActivateScopeLayer(int32_t mode, bool blend) {
    if (m_layer == kCameraLayerScope && mode == m_rememberedMode[kCameraLayerScope]) return;
    // The transition is no layer to go back to, so an earlier saved layer is kept in that case.
    // RequestMode reads the saved layer to find out whether the scope was entered from an
    // override. The lock is not consulted here.
    if (m_layer != kCameraLayerTransition) m_scopeSavedLayer = m_layer;
    m_rememberedMode[kCameraLayerScope] = mode;
    m_layer = kCameraLayerScope;
    SwitchOrBlend(GetCamera(mode), blend);
}

void CameraManager::ActivateOverrideMode(int32_t mode, bool blend) {
    // Re-activating the anchored camera always goes through, so that a new
    // anchor takes effect.
    if (m_layer == kCameraLayerOverride && mode != kCameraModeAnchored &&
        mode == m_rememberedMode[kCameraLayerOverride])
        return;
    // The anchor's flag matters just when going from one anchor to another. Entering from or
    // leaving to a different camera keeps the caller's choice.
    blend = blend && (m_current != &m_anchored || mode != kCameraModeAnchored || AnchorWantsBlend(m_anchored));
    m_layer = kCameraLayerOverride;
    m_rememberedMode[kCameraLayerOverride] = mode;
    SwitchOrBlend(GetCamera(mode), blend);
}

void CameraManager::RequestPlayerMode(int32_t mode, bool blend) {
    if (OverrideInForce() || m_layer == kCameraLayerDebug) {
        // An override or debug camera is not interrupted; the mode waits here until something
        // returns to the player layer.
        m_rememberedMode[kCameraLayerPlayer] = mode;
        return;
    }
    // A pending camera request goes first. If handling it puts an override in force, the player
    // mode is merely remembered, as above.
    if (const CameraRequest* request = FirstValidRequest()) {
        HandleCameraRequest(request);
        if (OverrideInForce()) {
            m_rememberedMode[kCameraLayerPlayer] = mode;
            return;
        }
    }
    ActivatePlayerMode(mode, blend);
}

void CameraManager::RequestMode(int32_t mode) {
    Instance* player = m_playerInstance.Get();
    if (player == nullptr || mode == kCameraModeNone || m_triggerLock != 0) return;
    if (m_game.GetTargetInstance() == nullptr) m_game.SetTargetAndReset(player);
    const Player* owner = OwningPlayer();
    // While the player is in a vehicle the cheat camera is the one mode that can be requested.
    if (owner != nullptr && owner->vehicle.Get() != nullptr && mode != kCameraModeCheat) return;
    // Leaving a scope that was entered from an override goes back to that override's mode,
    // whatever mode was asked for. This must precede the comparison with the effective mode, which
    // has to judge the final mode.
    if (m_current == &m_scope && m_scopeSavedLayer == kCameraLayerOverride)
        mode = m_rememberedMode[kCameraLayerOverride];
    if (mode == EffectiveMode()) return;
    switch (mode) {
        case kCameraModeCheat:
        case kCameraModeGame:
        case kCameraModeVehicle: RequestPlayerMode(mode, true); break;
        case kCameraModeScope: ActivateScopeLayer(mode, true); break;
        case kCameraModeCombat: ActivateCombatLayer(mode, true); break;
        case kCameraModeAnchored:
        case kCameraModeCinematic:
        case kCameraModeAutoSpline:
        case kCameraModeFollowSpline: ActivateOverrideMode(mode, true); break;
        default: break;
    }
    SetOverrideCamera(GetCamera(mode));
}

void CameraManager::ActivateOrBlend(int32_t mode, bool blend) {
    // The lock is set before the switch below, so a player or combat mode clears it and is not
    // stopped by it, while an override mode leaves it set against later player modes.
    m_lock = IsOverrideMode(mode) ? 1 : 0;
    switch (mode) {
        case kCameraModeGame:
        case kCameraModeVehicle:
        case kCameraModeCheat: {
            // From the combat, scope or debug layer a player mode is just remembered. During a
            // blend it goes through as a cut, but a blend request is remembered.
            const bool allowed = m_layer == kCameraLayerPlayer || m_layer == kCameraLayerOverride ||
                                 (!blend && m_layer == kCameraLayerTransition);
            if (!allowed)
                m_rememberedMode[kCameraLayerPlayer] = mode;
            else
                ActivatePlayerMode(mode, blend);
            break;
        }
        case kCameraModeScope: ActivateScopeLayer(mode, false); break;
        case kCameraModeCombat: ActivateCombatLayer(mode, blend); break;
        case kCameraModeAnchored:
        case kCameraModeAutoSpline:
        case kCameraModeFollowSpline:
        case kCameraModeCinematic: ActivateOverrideMode(mode, blend); break;
        default: break;
    }
}

void CameraManager::EndTransition() {
    ICamera* target = m_transition.Target();
    if (target == nullptr) return;
    const int32_t mode = target->GetMode();
    // The saved layer chooses the activation method, here without a blend, so the switch goes
    // straight from the transition camera to its target. Layers without a case of their own settle
    // as the player layer.
    switch (m_settleLayer) {
        case kCameraLayerCombat: ActivateCombatLayer(mode, false); break;
        case kCameraLayerOverride: ActivateOverrideMode(mode, false); break;
        case kCameraLayerScope: ActivateScopeLayer(mode, false); break;
        default: ActivatePlayerMode(mode, false); break;
    }
}

// ---- The debug and cinematic cameras ----

void CameraManager::ActivateModelViewCamera(Instance* instance) {
    // The target is renewed even when this camera is already current; the switch and the layer
    // change are then skipped.
    m_modelView.SetTargetAndReset(instance);
    if (m_current->GetMode() == kCameraModeModelView) return;
    SwitchCamera(&m_modelView);
    m_layer = kCameraLayerDebug;
}

void CameraManager::ActivateObjectDebugCamera() {
    if (m_current->GetMode() != kCameraModeObjectDebug) SwitchCamera(&m_objectDebug);
    // Setting the debug layer makes RequestPlayerMode remember player modes instead of switching
    // away. The free camera relies on the same rule.
    m_layer = kCameraLayerDebug;
}

void CameraManager::ActivateFreeCamera() {
    if (m_current->GetMode() != kCameraModeFree) SwitchCamera(&m_free);
    m_layer = kCameraLayerDebug;
}

void CameraManager::ActivateCinematicCamera(int32_t value) {
    // The game mode is remembered as the one to come back to. The position and rotation are zeroed
    // before activation so that nothing from an earlier cinematic shows.
    m_rememberedMode[kCameraLayerPlayer] = kCameraModeGame;
    m_cinematic.SetCinematicMode(value);
    m_cinematic.SetPositionAndEye(qel::Vector3());
    m_cinematic.SetRotationWithShakes(qel::Vector3());
    // With the lock set, player and combat modes are held back until the cinematic is deactivated;
    // the override activation itself does not test it.
    m_lock = 1;
    ActivateOverrideMode(kCameraModeCinematic, false);
}

void CameraManager::DeactivateCinematicCamera() {
    // The lock must go first, or the next call would remember the game mode without switching to
    // it.
    m_lock = 0;
    ActivatePlayerMode(kCameraModeGame, false);
}

// ---- State ----

void CameraManager::ResetState() {
    m_requestTimer = -1.0f;
    for (ActiveTrigger& trigger : m_triggers) trigger = ActiveTrigger{};
    m_triggerCount = 0;
    m_cameraMarkup = nullptr;
    m_lock = 0;
    m_pinned = 0;
    m_hold = 0;
    m_flags = 0;
    m_explicitRequest = nullptr;
    // This comes after the lock is cleared, for the same reason as above. It returns early when
    // the game mode is already in force, so the current camera is reset separately.
    ActivatePlayerMode(kCameraModeGame, false);
    m_current->Reset();
}

void CameraManager::Reset() {
    // Unlike ResetState this keeps triggers and locks, and an override stays current and is the
    // camera that gets reset.
    RequestPlayerMode(kCameraModeGame, false);
    m_current->Reset();
}

void CameraManager::SetTargetForAll(Instance* instance) {
    // At most seven cameras are offered below, so eight slots suffice; the list must grow if more
    // are added. It keeps a camera offered twice, such as a current game camera, from being reset
    // twice.
    ICamera* given[8] = {};
    int32_t count = 0;
    auto give = [&](ICamera* camera) {
        if (camera == nullptr) return;
        for (int32_t i = 0; i < count; ++i)
            if (given[i] == camera) return;
        given[count++] = camera;
        camera->SetTargetAndReset(instance);
    };
    give(m_current);
    if (m_current == &m_transition) give(m_transition.Target());
    give(&m_game);
    give(&m_combat);
    give(&m_vehicle);
    give(&m_anchored);
    give(&m_cheat);
}

bool CameraManager::ShiftCameraWithUnit(StreamUnit* unit, const qel::Vector3& delta) {
    return m_current->ShiftWithUnit(unit, delta);
}

bool CameraManager::ShiftCameraWithInstance(Instance* instance, const qel::Vector3& delta) {
    return m_current->ShiftWithInstance(instance, delta);
}

// ---- Settings by data id ----

void CameraManager::ApplyCameraSettings(int32_t id) {
    if (id <= 0) return;
    const uint32_t size = DTP_GetLoadedDataSize(static_cast<uint32_t>(id));
    const void* data = DTP_GetLoadedData(static_cast<uint32_t>(id));
    // The size test guards the read of the mode, which stands in the data itself and selects the
    // camera.
    if (data == nullptr || size < sizeof(int32_t)) return;
    ICamera* camera = GetCamera(static_cast<const CameraSettingsHeader*>(data)->mode);
    // An id already in place is not set again.
    if (camera != nullptr && camera->GetSettingsId() != id) camera->SetSettingsId(id);
}

void CameraManager::ClearCameraSettings(int32_t id) {
    if (id <= 0) return;
    const uint32_t size = DTP_GetLoadedDataSize(static_cast<uint32_t>(id));
    const void* data = DTP_GetLoadedData(static_cast<uint32_t>(id));
    if (data == nullptr || size < sizeof(int32_t)) return;
    ICamera* camera = GetCamera(static_cast<const CameraSettingsHeader*>(data)->mode);
    // Settings are cleared just when the camera still uses this id, so a late clear cannot remove
    // newer ones. The data must still be loaded, because the mode is read from it.
    if (camera != nullptr && camera->GetSettingsId() == id) camera->SetSettingsId(-1);
}

void CameraManager::ClearModeSettings(int32_t mode) {
    if (ICamera* camera = GetCamera(mode)) camera->SetSettingsId(-1);
}

void CameraManager::ClearCameraSettingsByData(const void* data) {
    if (data == nullptr) return;
    for (ICamera* camera : m_modes) {
        if (camera == nullptr) continue;
        const int32_t id = camera->GetSettingsId();
        // Matching is by address, so this works while the data is still loaded under the camera's
        // id.
        if (id > 0 && DTP_GetLoadedData(static_cast<uint32_t>(id)) == data) camera->SetSettingsId(-1);
    }
}

bool CameraManager::ActivateAnchoredSettings(int32_t id, uint32_t anchor) {
    // Checking the record first leaves both settings and anchor untouched on failure.
    if (CAMERA_GetSettingsRecord(id, kCameraModeAnchored) == nullptr) return false;
    ApplyCameraSettings(id);
    m_anchored.SetAnchorId(anchor);
    return true;
}

bool CameraManager::GameCameraSettingToMax() {
    if (!PlayerCameraActive()) return false;
    m_game.SettingToMax();
    return true;
}

// ---- The player camera's operations ----

void CameraManager::SetPlayerCameraAngleTargets(const void* yawRecord, const void* pitchRecord) {
    // The operations on the player camera from here to the idle timer do nothing while it is not
    // active.
    if (PlayerCameraActive())
        m_game.SetAngleTargets(static_cast<const CameraAngleRecord*>(yawRecord),
                               static_cast<const CameraAngleRecord*>(pitchRecord));
}

void CameraManager::RequestPlayerCameraAntic(int32_t id) {
    if (PlayerCameraActive()) m_game.RequestAntic(id);
}

void CameraManager::EndPlayerCameraAntic() {
    if (PlayerCameraActive()) m_game.EndAntic();
}

void CameraManager::RelaxPlayerCameraIdleTimer() {
    if (PlayerCameraActive()) m_game.RelaxIdleTimer();
}

// ---- The frame ----

const qel::Vector4& CameraManager::MovementVector() { return s_movement; }

void CameraManager::UpdateMovementVector(float dt) {
    Instance* instance = m_playerInstance.Get();
    Player* player = OwningPlayer();
    if (instance == nullptr || m_hold != 0) {
        s_movement = qel::Vector4();
        return;
    }
    qel::Vector3 carried;
    if (player != nullptr) carried = player->GetSupportVelocity(nullptr, nullptr);
    // The support velocity is counted per thirtieth of a second, so at dt = 1/30 the factor is 1.
    // A player who moved 12 on a support moving 10 yields 2, the player's own share.
    const float k = dt * 30.0f;
    s_movement = qel::Vector4(instance->position.x - instance->prevPosition.x - carried.x * k,
                              instance->position.y - instance->prevPosition.y - carried.y * k,
                              instance->position.z - instance->prevPosition.z - carried.z * k, 0.0f);
}

void CameraManager::CheckVehicle() {
    const Player* player = OwningPlayer();
    const bool riding = player != nullptr && player->vehicle.Get() != nullptr;
    const bool vehicleActive = VehicleCameraActive();
    // Getting in activates the vehicle camera directly, even over an override. Getting out goes
    // through the request path, so overrides and pending requests come first.
    if (riding && !vehicleActive)
        ActivatePlayerMode(kCameraModeVehicle, true);
    else if (!riding && vehicleActive)
        RequestPlayerMode(kCameraModeGame, true);
}

void CameraManager::CheckAnchoredEnd() {
    if (m_current != &m_anchored || !AnchoredCameraShouldLeave(m_anchored, m_anchored.CurrentAnchor())) return;
    // From the player or override layer the remembered player mode is blended to. In other layers
    // just the mode to return to is changed, to the game camera.
    if (m_layer != kCameraLayerPlayer && m_layer != kCameraLayerOverride)
        m_rememberedMode[kCameraLayerPlayer] = kCameraModeGame;
    else
        ActivatePlayerMode(m_rememberedMode[kCameraLayerPlayer], true);
}

float CameraManager::FrameStep() {
    // The time multiplier is divided back out: frameTime 1 at multiplier 1 and 0.5 at multiplier
    // 0.5 both give 1/30 s. A zero, negative or non-finite multiplier counts as 1, which keeps the
    // division valid.
    const float scale = gGT.timeMultiplier > 0.0f && std::isfinite(gGT.timeMultiplier) ? gGT.timeMultiplier : 1.0f;
    return gGT.frameTime / 30.0f / scale;
}

void CameraManager::Update() {
    const float dt = FrameStep();
    UpdateMovementVector(dt);
    if (m_playerInstance.Get() != nullptr) {
        // Dead triggers go first, so the request and markup steps after it do not meet them.
        DropDeadTriggers();
        UpdateRequestCode(dt);
        UpdateCameraMarkup();
        CheckVehicle();
        CheckAnchoredEnd();
        // A blend is settled up to 0.01 s early and before the camera update below, so the target
        // camera itself runs in this frame.
        if (m_layer == kCameraLayerTransition && m_transition.Elapsed() >= m_transition.Duration() - 0.01f)
            EndTransition();
    }
    m_current->Update();
    // A negative timer is stopped, which is how ResetState leaves it.
    if (!(m_requestTimer < 0.0f)) m_requestTimer += dt;
}

// ---- The view direction ----

qel::Vector4 CameraManager::GetBiasedViewDirection(const CameraManager* manager) {
    const Instance* instance = manager != nullptr ? manager->PlayerInstance() : nullptr;
    if (instance == nullptr) return qel::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    const qel::Matrix4 m = CAMERA_GetPlayerCameraTransform(manager->OwningPlayer());
    // The bias stays zero when the player's unit is not loaded, leaving the camera's plain forward
    // row.
    float bias[2] = {};
    if (const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID))
        LevelRecord_ViewBias(unit->level, unit->levelSize, bias);
    // Forward is tilted by the bias along the first two rows and then brought back to length 1.
    // With an identity matrix and bias (0.5, 0), (0.5, 0, 1) becomes about (0.447, 0, 0.894).
    qel::Vector3 d(m.m[2][0] + m.m[0][0] * bias[0] + m.m[1][0] * bias[1],
                   m.m[2][1] + m.m[0][1] * bias[0] + m.m[1][1] * bias[1],
                   m.m[2][2] + m.m[0][2] * bias[0] + m.m[1][2] * bias[1]);
    qel::Vector3Normalize(d);
    return qel::Vector4(d.x, d.y, d.z, 0.0f);
}

// ---- The managers ----

CameraManager* GetCameraManager() { return g_debugManager; }
// The previous manager is not deleted here, so whoever replaces it must have dealt with it.
// DeleteCameraManager destroys the one held and clears the pointer, and may be called when there
// is none.
void SetCameraManager(CameraManager* manager) { g_debugManager = manager; }
void DeleteCameraManager() {
    delete g_debugManager;
    g_debugManager = nullptr;
}

CameraManager* CAMERA_GetPlayerCameraManager(int32_t player) {
    const Player* p = PlayerManager::GetPlayer(player);
    return p != nullptr ? p->m_cameraManager : nullptr;
}

CameraManager* CAMERA_ManagerForPlayer(const Player* player) {
    // The debug flag wins over the player's own manager and has no fallback, so the result is null
    // if no debug manager is set. Otherwise a player without a manager gets player 0's, which can
    // be null too.
    if ((gGT.stateFlags & kStateFlagDebugCamera) != 0) return GetCameraManager();
    if (player != nullptr && player->m_cameraManager != nullptr) return player->m_cameraManager;
    return CAMERA_GetPlayerCameraManager(0);
}

bool CameraManager_GameCameraSettingToMax(const Player* player) {
    CameraManager* manager = CAMERA_ManagerForPlayer(player);
    return manager != nullptr && manager->GameCameraSettingToMax();
}
