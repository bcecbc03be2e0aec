// The vehicle camera (mode 13), which follows a ridden vehicle with a slow
// and a fast setup blended by its speed, and the scope camera (mode 14), the
// aiming view from an eye point on the player that zooms between two fields
// of view.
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

class Player;

// The player's actions that zoom the scope (held: flag 4 of their state).
inline constexpr int32_t kActionScopeZoomIn = 28;
inline constexpr int32_t kActionScopeZoomOut = 29;
// The wheel's movement of this frame in notches (the shell hands it down
// through the input layer once a frame).
float GetFrameWheelMovement();

// What draws the vehicle camera's debug sphere: centre, radius, colour
// (alpha, red, green, blue from the top byte down), rings and segments.
using CameraWireSphereHook = void (*)(const qel::Vector4& centre, float radius, uint32_t colour, int32_t rings,
                                      int32_t segments);
// Installed by a debug drawer (none: the camera draws nothing).
void CAMERA_SetWireSphereHook(CameraWireSphereHook hook);

class VehicleCamera : public BaseGameplayCamera {
public:
    VehicleCamera();

    void Update() override;
    void Reset() override;
    void Restart(ICamera* previous) override;
    // A wire sphere about the steered look point (a debug line channel).
    void DrawDebug() override;
    bool ShiftWithUnit(StreamUnit*, const qel::Vector3&) override { return false; }
    bool ShiftWithInstance(Instance* instance, const qel::Vector3& delta) override;
    void Activate(ICamera* previous) override;
    void Deactivate(ICamera*) override {}
    // The vehicle: the six tracked points and the controllers follow it.
    void SetTargetAndReset(Instance* vehicle) override;
    void SetTarget(Instance* player) override { m_target.Set(player); }
    void SetSettingsId(int32_t id) override { m_settingsId = id; }
    int32_t GetMode() const override { return kCameraModeVehicle; }
    // The vehicle's position; zero without a vehicle.
    void GetFocusPosition(qel::Vector4& out) const override;
    Instance* GetTargetInstance() const override { return m_vehicle.Get(); }
    int32_t GetSettingsId() const override { return m_settingsId; }
    void Translate(const qel::Vector3& delta) override;

    // The requests in force changed: the ride mode's placed points and
    // commands are taken again.
    void RefreshRequests();

    const VehicleCameraSettings* Settings() const;
    float SpeedBlend() const { return m_speedBlend; }
    float OverrideLevel() const { return m_overrideLevel; }
    bool OverrideActive() const { return m_overrideActive; }
    uint32_t RideMode() const { return m_rideMode; }
    float Distance() const { return m_distance; }
    qel::Vector4 SteeredLookPoint() const;
    CameraLookInput& LookInput() { return m_lookInput; }

    // One setup's components.
    struct Components {
        CameraTrackedPoint pivot, look;
        CameraAngleController yawController, pitchController;
    };
    const Components& Slow() const { return m_slow; }
    const Components& OverrideSetup() const { return m_override; }

private:
    Player* RiderPlayer() const;
    CameraDataSpan SettingsSpan(const VehicleCameraSettings* settings) const;
    void LoadSetup(Components& c, const VehicleSetupSettings& setup, const CameraDataSpan& span);
    float SpeedBlendOf(const VehicleCameraSettings* settings, float dt);
    void EnterRideMode(const VehicleCameraSettings* settings);
    void RunCommands(const VehicleCameraCommandList& list, const CameraDataSpan& span);
    qel::Vector4 Pivot() const;
    qel::Vector4 LookPoint() const;
    float VehicleYaw() const;
    void Place(const VehicleCameraSettings* settings, ICamera* previous);

    qel::InstanceHandle m_target;    // the rider
    qel::InstanceHandle m_vehicle;
    int32_t m_settingsId = -1;
    qel::Matrix4 m_frame = qel::kMatrix4Identity;
    qel::Vector4 m_lookDirection{1.0f, 0.0f, 0.0f, 0.0f};
    float m_distance = 0.0f;
    float m_overrideLevel = 0.0f;
    float m_speedBlend = 0.0f;
    TenSampleAverage m_steering;
    uint32_t m_rideMode = 0;
    Components m_slow, m_fast, m_override;
    CameraCollision m_collision;
    CameraLookInput m_lookInput;
    CameraFocusSet m_focusSet;
    float m_overrideDistance = 0.0f;
    // What the last command list set: hold steering, pivot, look, yaw and
    // pitch controllers, distance.
    bool m_holdSteering = false, m_pivotOverridden = false, m_lookOverridden = false;
    bool m_yawOverridden = false, m_pitchOverridden = false, m_distanceOverridden = false;
    bool m_overrideActive = false, m_overrideWasActive = false;
};

// The scope looks from the player's eye: no subject, no target it follows.
class ScopeCamera : public BaseGameplayCamera {
public:
    ScopeCamera() { m_lookInput.Clear(); }

    void Update() override;
    void Reset() override;
    void Restart(ICamera* previous) override;
    void DrawDebug() override {}
    bool ShiftWithUnit(StreamUnit*, const qel::Vector3&) override { return false; }
    // An instance with instance flag 8 moves the camera along.
    bool ShiftWithInstance(Instance* instance, const qel::Vector3& delta) override;
    void Activate(ICamera* previous) override;
    void Deactivate(ICamera*) override {}
    void SetTargetAndReset(Instance*) override {}
    void SetTarget(Instance* instance) override { m_target.Set(instance); }
    void SetSettingsId(int32_t id) override { m_settingsId = id; }
    int32_t GetMode() const override { return kCameraModeScope; }
    void GetFocusPosition(qel::Vector4& out) const override { out = qel::Vector4(); }
    Instance* GetTargetInstance() const override { return nullptr; }
    int32_t GetSettingsId() const override { return m_settingsId; }

    const ScopeCameraSettings* Settings() const;
    float ZoomVelocity() const { return m_zoomVelocity; }
    const qel::Vector4& ViewAngles() const { return m_viewAngles; }
    CameraLookInput& LookInput() { return m_lookInput; }
    // The turn scale at the current field of view (the curve over the zoom).
    float TurnScale(const ScopeCameraSettings* settings) const;

private:
    Player* TargetPlayer() const;
    void EyeReset(const ScopeCameraSettings* settings);
    void Finish();

    qel::InstanceHandle m_target;
    int32_t m_settingsId = -1;
    qel::Vector4 m_viewAngles;
    CameraTrackedPoint m_eye;
    CameraLookInput m_lookInput;
    float m_zoomVelocity = 0.0f;
};
