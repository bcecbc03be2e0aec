// The combat camera (mode 12): it orbits a pivot on the player and frames
// the player against the combat target with a blend of three setups, low,
// middle and high, picked by the height angle to the target (or, in a free
// orbit, by the camera's own inclination).
#pragma once
#include <cstdint>

#include "camera/camera.h"
#include "camera/camera_angles.h"
#include "camera/camera_collision.h"
#include "camera/camera_curves.h"
#include "camera/camera_focus_set.h"
#include "camera/camera_look_input.h"
#include "camera/camera_settings.h"
#include "camera/camera_tracked_point.h"
#include "camera/combat_target_focus.h"

class Player;

// One framing setup of the combat camera.
struct CombatFramingSetup {
    CameraTrackedPoint pivot, look;
    CameraAngleController yawController, pitchController;
    CameraAngleLimit pitchLimit, yawLimit;
    float distance = 0.0f;
    float focusWeight = 0.0f;
    float fov = kCameraDefaultFov;   // radians
    bool pitchLimitOn = false, yawLimitOn = false;
};

class KestraCombatCamera : public BaseGameplayCamera {
public:
    KestraCombatCamera();

    void Update() override;
    void Reset() override;
    void Restart(ICamera* previous) override;
    void DrawDebug() override {}
    bool ShiftWithUnit(StreamUnit*, const qel::Vector3&) override { return false; }
    bool ShiftWithInstance(Instance* instance, const qel::Vector3& delta) override;
    void Activate(ICamera* previous) override;
    void Deactivate(ICamera* next) override;
    // Gives the instance to the six tracked points, the six controllers and
    // the target focus, and makes it the target (the manager hands both in
    // one call); no reset.
    void SetTargetAndReset(Instance* instance) override;
    void SetTarget(Instance* instance) override { m_target.Set(instance); }
    void SetSettingsId(int32_t id) override { m_settingsId = id; }
    int32_t GetMode() const override { return kCameraModeCombat; }
    void GetFocusPosition(qel::Vector4& out) const override;
    Instance* GetTargetInstance() const override { return m_target.Get(); }
    int32_t GetSettingsId() const override { return m_settingsId; }
    void Translate(const qel::Vector3& delta) override;

    // The manager's applied request code changed while this camera runs:
    // a new code reloads the setups and applies its override set.
    void SetRequestCode(int32_t code);
    // The requests the manager holds changed: their maximum distances are
    // read again.
    void RefreshRequests();

    // The settings in force (the id's, else the target's default), checked
    // whole; null when neither names a loaded record.
    const CombatCameraSettings* Settings() const;
    // The frame step: the game tracker's frame time in seconds over the time
    // scale; 0 while the time scale is 0 or less (the camera holds).
    static float FrameStep();

    // What tests and the debug views read.
    float BlendMean() const { return m_blendAverage.Mean(); }
    float BlendCap() const { return m_blendCap; }
    float MaximumDistance() const { return m_maximumDistance; }
    float OrbitDistance() const { return m_orbitDistance; }
    float Inclination() const { return m_inclination; }
    float Azimuth() const { return m_azimuth; }
    int32_t RequestCode() const { return m_requestCode; }
    const qel::Matrix4& Frame() const { return m_frame; }
    const CombatFramingSetup& Setup(int32_t which) const { return m_setups[which]; }
    CombatTargetFocus& TargetFocus() { return m_targetFocus; }
    CameraCollision& Collision() { return m_collision; }
    CameraLookInput& LookInput() { return m_lookInput; }
    float TargetFade() const { return m_targetFade; }

    static constexpr int32_t kLow = 0;
    static constexpr int32_t kMiddle = 1;
    static constexpr int32_t kHigh = 2;

private:
    Player* TargetPlayer() const;
    CameraDataSpan SettingsSpan(const CombatCameraSettings* settings) const;
    void Load(const CombatCameraSettings* settings);
    void LoadSetup(CombatFramingSetup& setup, const CombatSetupSettings* record, const CameraDataSpan& span);
    void ApplyRequestCode(const CombatCameraSettings* settings);
    void ApplyOverride(const CameraRequestEntry& entry, const CameraDataSpan& span);
    void TakeRequestDistances();
    void ResetComponents(const CombatCameraSettings* settings);
    void BeginReset(const CombatCameraSettings* settings);
    void Place(const CombatCameraSettings* settings, const qel::Vector4& at);
    // The other setup (low for a negative blend, else high) and its weight.
    const CombatFramingSetup& Other(float& w) const;
    qel::Vector4 BlendedPivot() const;
    qel::Vector4 BlendedLook() const;
    float Blended(float CombatFramingSetup::*field) const;
    void BuildFrame();
    void PushBlendInput(const CombatBlendCurve* curve, float m);
    void Fade(const CombatCameraSettings* settings);
    void WriteFade(float fade);

    qel::InstanceHandle m_target;
    int32_t m_settingsId = -1;
    int32_t m_requestCode = -1;
    qel::Matrix4 m_frame = qel::kMatrix4Identity;
    qel::Vector4 m_frameAngles;
    float m_orbitDistance = 0.0f;
    float m_inclination = 1.5707964f;
    float m_azimuth = 1.5707964f;
    qel::Vector4 m_lookDirection{1.0f, 0.0f, 0.0f, 0.0f};
    float m_maximumDistance = 0.0f;
    TenSampleAverage m_blendAverage;
    float m_blendCap = 1.0f;
    CombatFramingSetup m_setups[3];
    CameraAngleLimit m_pitchLimit, m_yawLimit;
    CameraCollision m_collision;
    LookTuningBlend m_lookTuning;
    CameraLookInput m_lookInput;
    CameraFocusSet m_focusSet;
    CombatTargetFocus m_targetFocus;
    const CombatBlendCurve* m_blendCurve = nullptr;
    float m_distanceSpeed = 0.0f;
    float m_targetFade = 1.0f;
};
