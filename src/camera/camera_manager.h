// The camera manager: one camera of every mode, which of them is current,
// the six layers it switches them in, the blends through the transition
// camera, the camera requests in force, and the per-frame update that
// publishes the view into the player's view block. The first player owns one
// and the second shares it; a free-standing one serves debug mode. Main
// thread only.
#pragma once
#include <cstdint>

#include "camera/anchored_camera.h"
#include "camera/camera_request.h"
#include "camera/cinematic_camera.h"
#include "camera/debug_cameras.h"
#include "camera/game_camera.h"
#include "camera/icamera_manager.h"
#include "camera/spline_cameras.h"
#include "camera/transition_camera.h"
#include "camera/vehicle_scope_cameras.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

class Player;

enum CameraLayer : int32_t {
    kCameraLayerPlayer = 0,
    kCameraLayerCombat = 1,
    kCameraLayerScope = 2,
    kCameraLayerOverride = 3,
    kCameraLayerTransition = 4,
    kCameraLayerDebug = 5,
};

class CameraManager : public ICameraManager {
public:
    CameraManager();
    ~CameraManager() override;
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    // ---- ICameraManager ----
    bool IsCameraHeld() const override { return m_hold != 0; }
    int32_t GetAppliedRequest() const override { return m_appliedCode; }
    int32_t GetActiveTriggerCount() const override { return m_triggerCount; }
    const ActiveTrigger* GetActiveTrigger(int32_t index) const override;
    const CameraRequest* GetExplicitRequest() const override { return m_explicitRequest; }
    bool IsRequestPinned() const override { return m_pinned != 0; }
    MarkupItem* GetCameraMarkup() const override { return m_cameraMarkup; }
    void ResetState() override;
    void Reset() override;
    void Update() override;
    void ClearModeSettings(int32_t mode) override;
    void ApplyCameraSettings(int32_t id) override;
    void ClearCameraSettings(int32_t id) override;
    void HandleRequest(int32_t code) override;
    void SetPlayerCameraAngleTargets(const void* yawRecord, const void* pitchRecord) override;
    // The state control's camera switch (a bool property, on or off with its
    // value): the manager's handler of it does nothing.
    void OnPropertyFlag(bool, int32_t) {}
    void ActivateMode(int32_t mode) override { ActivateOrBlend(mode, false); }
    void BlendToMode(int32_t mode) override { ActivateOrBlend(mode, true); }
    bool ShiftCameraWithUnit(StreamUnit* unit, const qel::Vector3& delta) override;
    bool ShiftCameraWithInstance(Instance* instance, const qel::Vector3& delta) override;
    void SetPlayerInstance(Instance* instance) override { m_playerInstance.Set(instance); }
    void ReturnToGameCamera() override { ActivatePlayerMode(kCameraModeGame, true); }
    void RequestMode(int32_t mode) override;
    void AddActiveTrigger(Instance* instance) override;
    void RemoveActiveTrigger(Instance* instance) override;
    void ActivateModelViewCamera(Instance* instance) override;
    void RestorePlayerMode() override { ActivatePlayerMode(m_rememberedMode[kCameraLayerPlayer], false); }
    void ActivateCinematicCamera(int32_t value) override;
    void DeactivateCinematicCamera() override;
    void ActivateObjectDebugCamera() override;
    void SetFlag2() override { m_flags |= kFlagBit2; }
    void ClearFlag2() override { m_flags &= ~kFlagBit2; }
    bool TestFlag2() const override { return (m_flags & kFlagBit2) != 0; }
    void SetUnderWaterFlag() override { m_flags |= kFlagUnderWater; }
    void ClearUnderWaterFlag() override { m_flags &= ~kFlagUnderWater; }
    bool IsCameraUnderWater() const override { return (m_flags & kFlagUnderWater) != 0; }
    void SetAimEffectFlag() override { m_flags |= kFlagAimEffect; }
    void ClearAimEffectFlag() override { m_flags &= ~kFlagAimEffect; }
    bool IsAimEffectFlag() const override { return (m_flags & kFlagAimEffect) != 0; }
    void RequestPlayerCameraAntic(int32_t id) override;
    void EndPlayerCameraAntic() override;
    void SetExplicitRequest(Instance* instance, const CameraRequest* embedded) override;
    void ClearExplicitRequest() override;
    bool IsCombatLayer() const override { return m_layer == kCameraLayerCombat; }
    bool IsFreeCameraActive() const override { return m_current == &m_free; }
    bool IsModelViewActive() const override { return m_current == &m_modelView; }
    bool IsCinematicActive() const override { return m_current == &m_cinematic; }
    bool IsTransitionActive() const override { return m_current == &m_transition; }
    bool IsDebugViewActive() const override;
    bool IsObjectDebugActive() const override { return m_current == &m_objectDebug; }
    bool IsCheatCameraActive() const override { return m_current == &m_cheat; }
    ICamera* GetCurrentCamera() const override { return m_current; }
    ICamera* GetCamera(int32_t mode) const override;
    void SetOverrideCamera(ICamera* camera) override { m_override = m_lock != 0 ? camera : nullptr; }
    int32_t GetOverrideMode() const override { return m_override != nullptr ? m_override->GetMode() : 0; }

    // ---- The operations the manager adds ----
    // Gives `instance` (set target and reset) once to every camera that
    // follows something: the current one, the transition's target, and the
    // game, combat, vehicle, anchored and cheat cameras.
    virtual void SetTargetForAll(Instance* instance);
    virtual void ActivateFreeCamera();
    virtual void RelaxPlayerCameraIdleTimer();

    // ---- Layer activation ----
    void ActivatePlayerMode(int32_t mode, bool blend);
    void ActivateCombatLayer(int32_t mode, bool blend);
    void ActivateOverrideMode(int32_t mode, bool blend);
    // The Scope layer: the scope camera through a transition or at once.
    void ActivateScopeLayer(int32_t mode, bool blend);
    // Player mode through the camera requests in force.
    void RequestPlayerMode(int32_t mode, bool blend);
    void StartTransition(ICamera* target);
    void SwitchCamera(ICamera* camera);
    // The running blend's target activated, without a blend, in the layer
    // the blend settles in.
    void EndTransition();

    // ---- Requests (the request codes, triggers, markup and explicit request) ----
    void HandleCameraRequest(const CameraRequest* request);
    void ProcessCameraRequests();
    void EnterCameraMarkup(MarkupItem* item);
    void LeaveCameraMarkup();
    void DropDeadTriggers();
    void UpdateRequestCode(float dt);
    void UpdateCameraMarkup();

    // ---- Read-outs ----
    CameraLayer Layer() const { return static_cast<CameraLayer>(m_layer); }
    int32_t RememberedMode(CameraLayer layer) const { return m_rememberedMode[layer]; }
    int32_t SettleLayer() const { return m_settleLayer; }
    bool IsLocked() const { return m_lock != 0; }
    bool IsTriggerLocked() const { return m_triggerLock != 0; }
    int32_t RequestedCode() const { return m_requestedCode; }
    float RequestTimer() const { return m_requestTimer; }
    float TimeSinceCodeChange() const { return m_codeAge; }
    int32_t FrameStamp() const { return m_frameStamp; }
    void SetFrameStamp(int32_t stamp) { m_frameStamp = stamp; }
    Instance* PlayerInstance() const { return m_playerInstance.Get(); }
    // The owning player of the player instance (null without one).
    Player* OwningPlayer() const;
    // The mode of the current camera, of the transition's target while a blend runs.
    int32_t EffectiveMode() const;
    // The game camera is current, or the transition camera blending into it.
    bool PlayerCameraActive() const { return CameraActive(&m_game); }
    bool CombatCameraActive() const { return CameraActive(&m_combat); }
    bool VehicleCameraActive() const { return CameraActive(&m_vehicle); }

    GameCamera& Game() { return m_game; }
    KestraCombatCamera& Combat() { return m_combat; }
    TransitionCamera& Transition() { return m_transition; }
    AnchoredCamera& Anchored() { return m_anchored; }
    CinematicCamera& Cinematic() { return m_cinematic; }
    ModelViewCamera& ModelView() { return m_modelView; }
    AutoSplineCamera& AutoSpline() { return m_autoSpline; }
    FollowSplineCamera& FollowSpline() { return m_followSpline; }
    VehicleCamera& Vehicle() { return m_vehicle; }

    // ---- What the player's states, gear and scripts ask of the game camera ----
    // (kept by the game camera until its behaviour reads them)
    void SetGameCameraMode(int32_t mode) { m_game.SetGameCameraMode(mode); }
    // A request code for the game camera while it is current; End clears it.
    void RequestGameCamera(int32_t code) {
        if (m_current == &m_game) m_game.SetGameCameraRequest(code);
    }
    void EndGameCameraRequest() {
        if (m_current == &m_game) m_game.SetGameCameraRequest(0);
    }
    void BeginObjectCamera(Instance* object, Instance* engaged) { m_game.SetObjectCamera(object, engaged); }
    void ClearObjectCameraSettings() { m_game.SetObjectCamera(nullptr, nullptr); }
    // Look points for the current camera while it is the game camera.
    void RequestLook(const qel::Vector3* a, const qel::Vector3* b) {
        if (m_current == &m_game) m_game.RequestLook(a, b);
    }
    // When the player camera is active, the game camera's adjustable value
    // goes to its upper end. False when nothing changed.
    bool GameCameraSettingToMax();
    // Settings given by their data (native 55 with id -1): every camera whose
    // settings id names loaded data `data` loses it.
    void ClearCameraSettingsByData(const void* data);
    // The anchored camera's settings and its anchor (native 56): settings `id`
    // when its data is loaded and names mode 4, and the anchor id `anchor`.
    bool ActivateAnchoredSettings(int32_t id, uint32_t anchor);

    // The manager's step: the game tracker's frame time / 30 / its time
    // scale, so that camera timers keep real-time speed in slow motion.
    static float FrameStep();
    // The movement vector of the last update (the player's displacement less
    // what it stood on carried it by), read by shakes and cameras.
    static const qel::Vector4& MovementVector();
    // The forward axis of the player camera, tilted along its right and down
    // axes by the view biases of the player instance's stream unit,
    // normalised; (0, 0, 1, 0) without a player instance.
    static qel::Vector4 GetBiasedViewDirection(const CameraManager* manager);

private:
    static constexpr uint32_t kFlagUnderWater = 0x1;
    static constexpr uint32_t kFlagAimEffect = 0x2;
    static constexpr uint32_t kFlagBit2 = 0x4;

    void ActivateOrBlend(int32_t mode, bool blend);
    void SwitchOrBlend(ICamera* camera, bool blend);
    bool CameraActive(const ICamera* camera) const;
    // The layer is Override, or a running blend settles in it.
    bool OverrideInForce() const;
    void UpdateMovementVector(float dt);
    void CheckVehicle();
    void CheckAnchoredEnd();
    // Requests leaving force: the leave rule of a request whose source went.
    void LeaveRequest(const CameraRequest* request);
    // Tells the active player, combat or vehicle camera of a trigger change.
    void TellTriggerChange(Instance* added, Instance* removed, bool adding);
    bool IsTriggerActive(const Instance* instance) const;
    // The first valid request among the explicit request, the camera markup
    // item's and the active triggers' (in that order), or null.
    const CameraRequest* FirstValidRequest() const;
    void RemoveTriggerAt(int32_t index);

    ICamera* m_modes[kCameraModeCount] = {};
    ICamera* m_current = nullptr;
    ICamera* m_override = nullptr;
    qel::InstanceHandle m_playerInstance;
    int32_t m_layer = kCameraLayerPlayer;
    int32_t m_scopeSavedLayer = kCameraLayerPlayer;
    int32_t m_appliedCode = 1;
    int32_t m_requestedCode = 1;
    float m_codeAge = 0.0f;
    int32_t m_rememberedMode[kCameraLayerDebug + 1] = {kCameraModeGame, kCameraModeCombat, kCameraModeScope,
                                                      kCameraModeGame, 0, 0};
    int32_t m_settleLayer = kCameraLayerPlayer;
    MarkupItem* m_cameraMarkup = nullptr;
    float m_requestTimer = -1.0f;
    uint8_t m_lock = 0;
    uint8_t m_pinned = 0;
    uint8_t m_hold = 0;
    uint8_t m_triggerLock = 0;
    uint32_t m_flags = 0;
    // -1: a manager made before the first frame still runs on frame 0.
    int32_t m_frameStamp = -1;
    ActiveTrigger m_triggers[kMaxActiveTriggers];
    int32_t m_triggerCount = 0;
    const CameraRequest* m_explicitRequest = nullptr;

    TransitionCamera m_transition;
    AnchoredCamera m_anchored;
    FreeCamera m_free;
    ModelViewCamera m_modelView;
    CinematicCamera m_cinematic;
    AutoSplineCamera m_autoSpline;
    ObjectDebugCamera m_objectDebug;
    CheatCamera m_cheat;
    GameCamera m_game;
    KestraCombatCamera m_combat;
    VehicleCamera m_vehicle;
    ScopeCamera m_scope;
    FollowSplineCamera m_followSpline;
};

// The debug manager (debug mode, game tracker flag 0x100000), or null.
CameraManager* GetCameraManager();
void SetCameraManager(CameraManager* manager);
// Deletes the debug manager when one exists and clears the global.
void DeleteCameraManager();

// The manager a player's camera queries go to: the debug manager in debug
// mode, else the player's own, player 0's when no player is given.
CameraManager* CAMERA_ManagerForPlayer(const Player* player);
// Player i's camera manager (its own, or player 0's it shares); null when the
// player manager has no player i.
CameraManager* CAMERA_GetPlayerCameraManager(int32_t player);
// The game camera's setting to its maximum on the player's manager (rule above).
bool CameraManager_GameCameraSettingToMax(const Player* player);

// Once a frame per manager, after the world update: advances the view
// block's camera effects, updates the manager and writes the view block
// (view matrix for the virtual screen, tan half FOV, culling planes, the
// projection scale). A second call in one frame (a second player sharing the
// manager) and a block under override change nothing. Null: player 0.
void CAMERA_UpdatePlayerCamera(Player* player);
