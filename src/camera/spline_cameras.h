// The cameras that fly a camera spline of a stream unit: the auto-spline
// camera (mode 8) and the follow-spline camera (mode 15). A spline is named
// by a 32-bit reference {unit id low 16, record index high 16}. The
// auto-spline camera is a least form: it keeps its spline and does not move
// yet.
#pragma once
#include <cstdint>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "data/stream/level_record.h"
#include "instance/record/instance_handle.h"

class Player;

// The 112-byte camera spline record `index` of loaded unit `unitId`; null
// when the unit is not loaded or the index is outside its splines.
const uint8_t* CAMERA_FindSplineRecord(int32_t unitId, int32_t index);

class AutoSplineCamera : public HeldCamera<BaseDrivenCamera> {
public:
    int32_t GetMode() const override { return kCameraModeAutoSpline; }
    // It flies its spline, following nothing.
    void SetTargetAndReset(Instance*) override {}
    void SetTarget(Instance*) override {}
    void GetFocusPosition(qel::Vector4& out) const override { out = m_position; }
    Instance* GetTargetInstance() const override { return nullptr; }

    void SetSpline(uint32_t reference) { m_spline = reference; }
    uint32_t Spline() const { return m_spline; }
    // The current spline's record, null when it does not resolve.
    const uint8_t* CurrentSplineRecord() const;
    // The offset the position player adds to every point (scripts carry the
    // spline to an anchor), and the points it is measured from: without the
    // player both are the camera's position.
    void SetPositionPlayerOffset(const qel::Vector4& offset) { m_positionOffset = offset; }
    const qel::Vector4& PositionPlayerOffset() const { return m_positionOffset; }
    qel::Vector4 PositionPlayerCurrentPoint() const { return m_position; }
    qel::Vector4 PositionPlayerStartPoint() const { return m_position; }

private:
    uint32_t m_spline = 0xFFFFFFFFu;
    qel::Vector4 m_positionOffset;
};

// The follow-spline camera rides a unit's follow path beside the player:
// it keeps to the path point matching the player's progress, moves there by
// a limited step, turns toward the player at limited rates and lets the
// player bias the view within limits.
class FollowSplineCamera : public BaseGameplayCamera {
public:
    void Update() override;
    void Reset() override;
    void DrawDebug() override {}
    // The path's unit moved: the camera moves along.
    bool ShiftWithUnit(StreamUnit* unit, const qel::Vector3& delta) override;
    bool ShiftWithInstance(Instance*, const qel::Vector3&) override { return false; }
    // From a blend it keeps the state the blend left; else a reset.
    void Activate(ICamera* previous) override;
    void Deactivate(ICamera*) override {}
    void SetTargetAndReset(Instance*) override {}
    void SetTarget(Instance* instance) override { m_target.Set(instance); }
    void SetSettingsId(int32_t id) override { m_settingsId = id; }
    int32_t GetMode() const override { return kCameraModeFollowSpline; }
    void GetFocusPosition(qel::Vector4& out) const override { out = CAMERA_PositionOf(m_target.Get()); }
    Instance* GetTargetInstance() const override { return m_target.Get(); }
    int32_t GetSettingsId() const override { return m_settingsId; }

    void SetSpline(uint32_t reference) { m_spline = reference; }
    uint32_t Spline() const { return m_spline; }
    // The path record of the reference, null when it does not resolve.
    const CameraFollowPathRecord* CurrentPath() const;
    // The settings record of the id (mode 15, the anchored camera's layout).
    const AnchoredCameraSettings* Settings() const;
    // The path parameter: segment index plus fraction.
    float Parameter() const { return m_parameter; }
    const qel::Vector4& ViewDirection() const { return m_viewDirection; }
    const qel::Vector4& Desired() const { return m_desired; }

private:
    Player* TargetPlayer() const;
    qel::Vector4 TargetPoint() const;
    // The parameter by the path's progress mode; false when it stays.
    bool ProgressParameter(const CameraFollowPathRecord& path, float& out) const;
    float NearestParameter(const CameraFollowPathRecord& path, const qel::Vector4& origin, float from) const;
    void Finish(const AnchoredCameraSettings* settings);

    qel::InstanceHandle m_target;
    int32_t m_settingsId = -1;
    uint32_t m_spline = 0xFFFFFFFFu;
    qel::Vector4 m_desired;
    qel::Vector4 m_viewDirection{0.0f, 1.0f, 0.0f, 0.0f};
    float m_parameter = 0.0f;
    float m_smoothYaw = 0.0f, m_smoothPitch = 0.0f;
};

// The follow-spline settings on `size` bytes at `data`: mode 15 and the whole
// record.
const AnchoredCameraSettings* CAMERA_CheckFollowSplineSettings(const void* data, uint32_t size);
