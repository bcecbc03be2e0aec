// The player cameras. The game camera (mode 11) follows a player character
// almost all the time: it orbits a pivot that follows the player, looks at a
// second followed point, turns by stick input or by itself when the stick is
// left alone, keeps its distance (spread for two players), keeps out of
// walls, leans ahead of the players' motion, rides along with moving ground
// and fades the player when it comes close. It works only while its target
// belongs to a player; with any other target its update and reset return
// early. Its settings record is looked up by data id every time it is needed,
// never cached. The combat camera (mode 12) is a least form: it keeps its
// target and does not move yet. Main thread only.
#pragma once
#include <cstdint>

#include "camera/camera.h"
#include "camera/camera_angles.h"
#include "camera/camera_collision.h"
#include "camera/camera_focus_set.h"
#include "camera/camera_look_input.h"
#include "camera/camera_paths.h"
#include "camera/camera_request.h"
#include "camera/camera_settings.h"
#include "camera/camera_tracked_point.h"
#include "camera/combat_target_focus.h"
#include "core/math/vector_history.h"
#include "instance/record/instance_handle.h"

class Player;

// The antics a camera holds at once.
inline constexpr int32_t kMaxAntics = 4;

// The thirteen operations the game camera adds to the base camera's.
class KestraCameraAbstract : public BaseGameplayCamera {
public:
    // Starts the yaw and pitch targets with the angle records the settings name.
    virtual void ApplyDefaultAngleTargets() = 0;
    virtual void RequestAntic(int32_t id) = 0;
    virtual void EndAntic() = 0;
    // The camera situation: the manager's applied request code.
    virtual void SetSituation(int32_t code) = 0;
    virtual void RefreshContextModifiers() = 0;
    virtual void ClearContextModifiers() = 0;
    virtual void ReapplyModifiersAndRelax() = 0;
    virtual void ReapplyModifiers() = 0;
    virtual void OnTriggerAdded(Instance* instance) = 0;
    virtual void OnTriggerRemoved(Instance* instance) = 0;
    // Either record may be null (that target is left alone).
    virtual void SetAngleTargets(const CameraAngleRecord* yaw, const CameraAngleRecord* pitch) = 0;
    // The idle time as if the stick had been left alone long enough for the
    // camera to turn by itself in full.
    virtual void RelaxIdleTimer() = 0;
    // 0 right after look input, rising to 1 over the idle fade time once the
    // idle delay has passed; 0 without settings.
    virtual float GetIdleFactor() const = 0;
};

class GameCamera : public KestraCameraAbstract {
public:
    GameCamera();
    ~GameCamera() override;

    // ---- ICamera ----
    void Update() override;
    void Reset() override;
    void Restart(ICamera* previous) override;
    void DrawDebug() override {}
    bool ShiftWithUnit(StreamUnit*, const qel::Vector3&) override { return false; }
    bool ShiftWithInstance(Instance* instance, const qel::Vector3& delta) override;
    void Activate(ICamera* previous) override;
    void Deactivate(ICamera* next) override;
    void SetTargetAndReset(Instance* instance) override;
    void SetTarget(Instance* instance) override { m_target.Set(instance); }
    void SetSettingsId(int32_t id) override;
    int32_t GetMode() const override { return kCameraModeGame; }
    void GetFocusPosition(qel::Vector4& out) const override { out = m_lookPoint.groupHistory.average; }
    Instance* GetTargetInstance() const override { return m_target.Get(); }
    int32_t GetSettingsId() const override { return m_settingsId; }
    void Translate(const qel::Vector3& delta) override;

    // ---- KestraCameraAbstract ----
    void ApplyDefaultAngleTargets() override;
    void RequestAntic(int32_t id) override;
    void EndAntic() override;
    void SetSituation(int32_t code) override;
    void RefreshContextModifiers() override;
    void ClearContextModifiers() override;
    void ReapplyModifiersAndRelax() override;
    void ReapplyModifiers() override;
    void OnTriggerAdded(Instance* instance) override;
    void OnTriggerRemoved(Instance* instance) override;
    void SetAngleTargets(const CameraAngleRecord* yaw, const CameraAngleRecord* pitch) override;
    void RelaxIdleTimer() override;
    float GetIdleFactor() const override;

    // The rebuild of the camera's parameters from its settings and the
    // command lists around the player, in a fixed order: the volatile
    // parameters return to their start values; then the settings' mode entry
    // for the situation, the unit's request, the first-pass triggers, the
    // camera markup's two context requests, the late triggers and the
    // explicit request apply their commands; the paths they name start or
    // stop; whatever no command kept returns to the settings' defaults.
    // `instance` is what caused it (a trigger, or the target); each trigger's
    // commands run with the trigger's own instance.
    void ApplyModifiers(Instance* instance);

    // The settings record in force: the loaded record of the settings id,
    // else the target's default game-camera settings; null when neither is
    // loaded. `lists` (when given) says which of its lists may be read.
    const GameCameraSettings* Settings(GameCameraSettingsLists* lists = nullptr) const;

    // Puts the camera at `cameraToWorld` (position, view, eye point and
    // rotation with it); a camera that follows a player moves away from it
    // at its next update. Tests and tools stand the camera somewhere with it.
    void Place(const qel::Matrix4& cameraToWorld);
    // Command 14's snap: the points, targets and controllers snap and the
    // camera jumps onto its orbit (or its path's point).
    void SnapToPivot();

    // ---- What the components read of the game camera ----
    // Its side offsets times the side blend, and the look-ahead mean.
    qel::Vector4 SideOffset() const;
    const qel::Vector4& LookAheadMean() const { return m_lookAheadHistory.average; }
    CameraLookPath* LookPath() { return &m_lookPath; }

    // ---- Read-outs ----
    const qel::Matrix4& PivotFrame() const { return m_pivotFrame; }
    const qel::Vector4& DesiredPosition() const { return m_desired; }
    const qel::Vector4& LookDirection() const { return m_lookDirection; }
    const qel::Vector4& LookAheadPush() const { return m_lookAheadPush; }
    float LookAheadTime() const { return m_lookAheadTime; }
    float OrbitDistance() const { return m_orbitDistance; }
    float BaseDistance() const { return m_baseDistance; }
    float ExtraDistance() const { return m_extraDistance; }
    float InputIdleTime() const { return m_inputIdleTime; }
    int32_t Situation() const { return m_situation; }
    int32_t CollisionFrames() const { return m_collisionFrames; }
    int32_t RequestedAntic() const { return m_requestedAntic; }
    float AnticDelay() const { return m_anticDelay; }
    int32_t AnticCount() const { return m_anticCount; }
    const CameraAnticRecord& Antic(int32_t i) const { return m_antics[i]; }
    // The antic being performed, or null.
    const CameraAnticRecord* RunningAntic() const { return m_runningAntic; }
    bool RestoresAnticAngles() const { return m_restoreAnticAngles != 0; }
    // The requests the last rebuild took: the unit's, and the camera
    // markup's two (context 1 first).
    const CameraRequest* UnitModifier() const { return m_unitModifier; }
    const CameraRequest* ContextModifier(int32_t i) const { return m_contextModifiers[i]; }
    bool AttachBlendActive() const { return m_attachBlend != 0; }
    float AttachBlendTime() const { return m_attachBlendTime; }
    float FocusWeight() const { return m_focusWeight; }
    float DistanceRate() const { return m_distanceRate; }
    bool DistanceRateSet() const { return m_distanceRateSet != 0; }
    float InputScale() const { return m_inputScale; }
    float IdleDelayOverride() const { return m_idleDelayOverride; }
    int32_t CollisionOverride() const { return m_collisionOverride; }
    bool AutoDistance() const { return m_autoDistance != 0; }
    bool PivotRebuild() const { return m_pivotRebuild != 0; }
    bool FollowHeading() const { return m_followHeading != 0; }
    bool HeadingFollowLimited() const { return m_headingFollowLimited != 0; }
    float HeadingFollowSpeed() const { return m_headingFollowSpeed; }
    bool SideOffsetOn() const { return m_sideOffsetOn != 0; }
    float MaxSpread() const { return m_maxSpread; }
    float SpreadStart() const { return m_spreadStart; }
    float SpreadFactor() const { return m_spreadFactor; }
    CameraPathFollower& Path() { return m_path; }
    // The fade last written onto the target's model.
    float TargetFade() const { return m_targetFade; }
    CameraTrackedPoint& PivotTrackedPoint() { return m_pivotPoint; }
    CameraTrackedPoint& LookTrackedPoint() { return m_lookPoint; }
    CameraAngleController& YawController() { return m_yawController; }
    CameraAngleController& PitchController() { return m_pitchController; }
    CameraAngleLimit& YawLimit() { return m_yawLimit; }
    CameraAngleLimit& PitchLimit() { return m_pitchLimit; }
    CameraAngleTarget& YawTarget() { return m_yawTarget; }
    CameraAngleTarget& PitchTarget() { return m_pitchTarget; }
    CameraCollision& Collision() { return m_collision; }
    CameraLookInput& LookInput() { return m_lookInput; }
    CameraFocusSet& FocusSet() { return m_focusSet; }
    CombatTargetFocus& TargetFocus() { return m_targetFocus; }

    // The co-op spread, as camera commands set it.
    void SetSpread(float maximum, float start, float factor, bool keep) {
        m_maxSpread = maximum;
        m_spreadStart = start;
        m_spreadFactor = factor;
        m_keepSpread = keep ? 1 : 0;
    }
    void SetAutoDistance(bool on) { m_autoDistance = on ? 1 : 0; }
    void SetCollisionOverride(int32_t value) { m_collisionOverride = value; }
    void SetSideOffset(float x, float y, float time) {
        m_sideOffsetX = x;
        m_sideOffsetY = y;
        m_sideBlendTime = time;
        m_sideOffsetOn = 1;
    }
    void SetHeadingFollow(bool follow, float degreesPerSecond, bool limited) {
        m_followHeading = follow ? 1 : 0;
        m_headingFollowSpeed = degreesPerSecond * kCameraDegrees;
        m_headingFollowLimited = limited ? 1 : 0;
    }

    // ---- What the player's states, gear and scripts ask of it ----
    // Look points for the camera (null leaves that point unused).
    void RequestLook(const qel::Vector3* a, const qel::Vector3* b);
    bool HasLookPoint(int32_t i) const { return m_look[i]; }
    const qel::Vector3& LookPoint(int32_t i) const { return m_lookPointRequest[i]; }
    // The value the settings let the player adjust (the distance), kept
    // between base and base + range; to its upper end.
    void SetAdjustRange(float base, float range) {
        m_adjustBase = base;
        m_adjustRange = range;
    }
    void SettingToMax() { m_adjustValue = m_adjustBase + m_adjustRange; }
    float AdjustValue() const { return m_adjustValue; }
    // The gameplay mode the player's states ask for (0, 1 or 4).
    void SetGameCameraMode(int32_t mode) { m_gameMode = mode; }
    int32_t GameCameraMode() const { return m_gameMode; }
    // A request code of the player's gear and vehicle states; 0 ends it.
    void SetGameCameraRequest(int32_t code) { m_gameRequest = code; }
    int32_t GameCameraRequest() const { return m_gameRequest; }
    // The object camera of an engaged object and the engaged instance; null ends it.
    void SetObjectCamera(Instance* object, Instance* engaged) {
        m_objectCamera.Set(object);
        m_objectEngaged.Set(engaged);
    }
    Instance* ObjectCamera() const { return m_objectCamera.Get(); }
    // The tracking history dropped (a co-op warp): the look-ahead and the
    // tracked points' smoothing start again from where the points stand.
    void ResetMotion();
    int32_t MotionResets() const { return m_motionResets; }

private:
    // What a rebuild's commands set: the paths they name and which of the
    // parameters they keep from the settings' defaults.
    enum Kept : int32_t {
        kKeptPivot, kKeptLook, kKeptDistance, kKeptSide, kKeptYawController, kKeptPitchController,
        kKeptYawLimit, kKeptPitchLimit, kKeptYawTarget, kKeptPitchTarget, kKeptSnap, kKeptCount
    };
    struct AppliedModifiers {
        const CameraPositionPath* path = nullptr;
        const CameraLookPathRecord* lookPath = nullptr;
        uint8_t kept[kKeptCount] = {};
    };
    // Which table a command list is read by.
    enum class CommandTable { kMode, kModifier };

    // The target's player, or null when it belongs to none.
    Player* TargetPlayer() const;
    // The pivot point's segment exists on the target: the tracked points have
    // something to follow.
    bool HasPivot() const;
    // The bytes of the item `settings` was read from (what its lists are
    // read within).
    CameraDataSpan SettingsSpan(const GameCameraSettings* settings) const;
    float IdleDelay(const GameCameraSettings* settings) const;
    // The steps Reset and Restart share, up to the pivot frame: the settings
    // in force, or null when the camera does not reset (no player's target,
    // no settings, or no model matrices yet: then a reset waits).
    const GameCameraSettings* BeginReset();
    void ResetState(const GameCameraSettings* settings, const GameCameraSettingsLists& lists);
    void PlaceAt(const GameCameraSettings* settings, const qel::Vector4& at);
    void Finish(const GameCameraSettings* settings);
    void LoadDefaults(const GameCameraSettings* settings, const GameCameraSettingsLists& lists);
    void ResetVolatile(const GameCameraSettings* settings);
    void LoadTrackedPoints(const GameCameraSettings* settings, const GameCameraSettingsLists& lists);
    void LoadYawController(const GameCameraSettings* settings);
    void SetPitchLimitFromHorizon(const GameCameraSettings* settings);
    void SnapComponents(const GameCameraSettings* settings);
    void BuildPivotFrameFromAngles();
    void SetPivotPosition(const qel::Vector4& at);
    // The pivot frame's second axis at `distance` from the pivot.
    qel::Vector4 OnOrbitFrame(float distance) const;
    // The fade onto the target's model and what hangs on it, when it changed.
    void WriteTargetFade(float fade);

    // ---- The rebuild (game_camera_modifiers.cpp) ----
    // The first mode entry that lists the situation and holds commands.
    const GameCameraModeEntry* ModeEntryFor(const GameCameraSettings* settings) const;
    // The unit's request of the target's stream unit, when it lists entries.
    const CameraRequest* LookUpUnitModifier() const;
    // The camera markup's two requests (context 1 into out[0]).
    void LookUpContextModifiers(const GameCameraSettings* settings, const CameraRequest* out[2]) const;
    // The markup class `number` counts in the current situation.
    bool ContextClassListed(const GameCameraSettings* settings, int32_t number) const;
    // A request held by address, while it is still in its unit; its
    // commands by the modifier table.
    void ApplyRequest(const CameraRequest* request, Instance* instance);
    void ApplyCommands(const CameraRequestCommands& commands, CommandTable table, Instance* instance);
    void ApplyCommand(const CameraRequestEntry& command, const CameraDataSpan& span, CommandTable table,
                      Instance* instance);
    // Types 12 and 13: a tracked-point definition a command names in its list.
    const TrackedPointDefinitionRecord* CommandDefinition(const CameraRequestEntry& command,
                                                          const CameraDataSpan& span) const;
    void ApplyPaths();
    void ApplyDefaults(const GameCameraSettings* settings, const GameCameraSettingsLists& lists);
    // The attach blend of the current camera markup, when it is one of the
    // player's attachment records' items and the manager pins the request.
    void MaybeStartAttachBlend();
    void StartAttachBlend(const GameCameraSettings* settings, const GameCameraSettingsLists& lists);

    // ---- Antics (game_camera_antics.cpp) ----
    void AddAntic(const CameraAnticRecord& antic);
    void StartAntic(const CameraAnticRecord& antic);
    void FinishAntic(const CameraAnticRecord& antic);
    // The angle record `index` of the target's yaw (C) or pitch (D) list, or null.
    const CameraAngleRecord* TargetAngleRecord(bool yaw, int32_t index) const;

    // ---- The per-frame steps (game_camera_update.cpp) ----
    void UpdateLookAhead();
    void ComponentStep(const GameCameraSettings* settings, const GameCameraSettingsLists& lists, float dt);
    void AttachBlendStep(float dt);
    void CollisionRefresh(const GameCameraSettings* settings, float dt);
    void BuildPivotFrame();
    bool PivotFrameFromMarkup(qel::Matrix4& frame) const;
    void AnticStep(float dt);
    void OrbitStep(const GameCameraSettings* settings, float dt);
    void GroundRide();
    void UpdateSpread();
    void UpdateLookDirection();
    void TargetFade(const GameCameraSettings* settings);
    // The camera matrix from the position and the look direction, with the
    // players' shakes when asked.
    void BuildLookMatrix(bool shakes);
    // The spherical coordinates of a point in the pivot frame; a point on the
    // frame's vertical axis keeps the last azimuth, one on its origin the
    // last angles.
    OrbitCoordinates Spherical(const qel::Vector4& point);
    qel::Vector4 OnOrbit(float distance, float inclination, float azimuth) const;
    // The path owns the camera: it runs and the camera is outside its capture radius.
    bool PathOwnsCamera() const;

    // ---- Members, in the order the camera keeps them ----
    qel::Matrix4 m_pivotFrame;
    qel::Matrix4 m_previousPivotFrame;
    qel::Vector4 m_desired;
    qel::Vector4 m_lookDirection{1.0f, 0.0f, 0.0f, 0.0f};
    qel::Vector4 m_lookAheadPush;
    qel::VectorHistory m_lookAheadHistory;
    float m_lookAheadTime = 0.0f;
    qel::Vector4 m_pivotAngles;
    qel::Matrix4 m_supportMatrix;
    qel::InstanceHandle m_supportInstance;
    int32_t m_supportSegment = -1;
    // A handle, so that a target whose record is reused is found gone.
    qel::InstanceHandle m_target;
    int32_t m_settingsId = -1;
    float m_orbitDistance = 0.0f;
    float m_distanceSpeed = 0.0f;
    int32_t m_collisionFrames = 0;
    int32_t m_situation = -1;
    float m_inputIdleTime = 0.0f;
    float m_anticReturn[3] = {};
    int32_t m_requestedAntic = -1;
    float m_anticDelay = 0.0f;
    float m_freeTime = 0.0f;
    float m_surfaceTime = 0.0f;
    uint8_t m_restoreAnticAngles = 0;
    CameraAnticRecord m_antics[kMaxAntics] = {};
    int32_t m_anticCount = 0;
    const CameraAnticRecord* m_runningAntic = nullptr;
    CameraTrackedPoint m_pivotPoint, m_lookPoint;
    CameraAngleLimit m_yawLimit, m_pitchLimit;
    CameraAngleController m_yawController, m_pitchController;
    CameraAngleTarget m_yawTarget, m_pitchTarget;
    CameraPathFollower m_path;
    float m_pathSpeeds[3] = {};
    CameraLookPath m_lookPath;
    float m_baseDistance = 2400.0f;
    float m_maxSpread = 0.0f, m_extraDistance = 0.0f, m_spreadStart = 0.0f, m_spreadFactor = 0.5f;
    uint8_t m_keepSpread = 0;
    float m_inputScale = 1.0f;
    float m_idleDelayOverride = -1.0f;
    int32_t m_collisionOverride = 0;
    float m_headingFollowSpeed = 0.0f;
    uint8_t m_pivotRebuild = 1;
    uint8_t m_autoDistance = 0;
    uint8_t m_headingFollowLimited = 0;
    uint8_t m_attachBlend = 0;
    float m_attachBlendElapsed = 0.0f, m_attachBlendTime = 0.0f;
    float m_focusWeight = 0.0f;
    float m_distanceRate = 0.0f;
    uint8_t m_followHeading = 0;
    float m_sideOffsetX = 0.0f, m_sideOffsetY = 0.0f;
    float m_sideBlend = 0.0f, m_sideBlendTime = 1.0f;
    uint8_t m_sideOffsetOn = 0;
    uint8_t m_distanceRateSet = 0;
    int32_t m_shiftStamp = -1;
    const CameraRequest* m_unitModifier = nullptr;
    const CameraRequest* m_contextModifiers[2] = {nullptr, nullptr};
    AppliedModifiers m_applied;
    CameraCollision m_collision;
    CameraLookInput m_lookInput;
    CameraFocusSet m_focusSet;
    CombatTargetFocus m_targetFocus;

    // The record whose lists were checked last, and what was found.
    struct CheckedSettings {
        const void* data = nullptr;
        uint32_t size = 0;
        uint64_t hash = 0;
        const GameCameraSettings* record = nullptr;
        GameCameraSettingsLists lists;
    };
    mutable CheckedSettings m_checked;
    // The last angles the spherical coordinates gave.
    OrbitCoordinates m_lastOrbit{0.0f, 1.5707964f, 1.5707964f};
    // Set while a reset waits for the target's model matrices: until then
    // the camera keeps its pose rather than orbit the world's origin.
    uint8_t m_resetPending = 0;
    // This frame's movement of the desired position by the automatic orbit.
    float m_desiredMovement = 0.0f;
    float m_targetFade = 1.0f;

    // What the player's states, gear and scripts ask.
    bool m_look[2] = {false, false};
    qel::Vector3 m_lookPointRequest[2];
    float m_adjustBase = 0.0f, m_adjustRange = 0.0f, m_adjustValue = 0.0f;
    int32_t m_gameMode = 0;
    int32_t m_gameRequest = 0;
    qel::InstanceHandle m_objectCamera, m_objectEngaged;
    int32_t m_motionResets = 0;
};

// Places every live game camera at `cameraToWorld`, and the game cameras made
// after start there (identity until set).
void GameCamera_PlaceAll(const qel::Matrix4& cameraToWorld);

// The tracking history and smoothing of the game camera start again
// (GameCamera::ResetMotion); nothing for null.
void GameCamera_ResetTracking(GameCamera* camera);
// A vector history back to the zero vector.
template <int32_t N>
void GameCamera_ResetHistory(qel::BasicVectorHistory<N>& history) {
    history.Reset(qel::Vector4());
}
