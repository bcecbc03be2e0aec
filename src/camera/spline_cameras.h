// The cameras that fly a camera spline of a stream unit: the auto-spline
// camera (mode 8) and the follow-spline camera (mode 15). A spline is named
// by a 32-bit reference {unit id low 16, record index high 16}.
#pragma once
#include <cstdint>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "camera/camera_spline_player.h"
#include "core/math/quat.h"
#include "data/stream/level_record.h"
#include "instance/record/instance_handle.h"

class Player;

// The 112-byte camera spline record `index` of loaded unit `unitId`; null
// when the unit is not loaded or the index is outside its splines.
const uint8_t* CAMERA_FindSplineRecord(int32_t unitId, int32_t index);

// The auto-spline camera flies a unit's camera spline: a position player
// over its keys (the camera turned by the keys' rotations), optionally a
// look-at player it faces, the keys' and points' events and field-of-view
// blends. When the flight ends, or the camera is left first, the scripts
// hear that the spline is done, once per run.
class AutoSplineCamera : public BaseDrivenCamera, public ICameraSplineListener {
public:
    AutoSplineCamera();
    int32_t GetMode() const override { return kCameraModeAutoSpline; }
    void Update() override;
    void Reset() override;
    // The spline's name and the position player's state on the camera channel.
    void DrawDebug() override;
    // The spline's unit moved: both players' points and the camera move along.
    bool ShiftWithUnit(StreamUnit* unit, const qel::Vector3& delta) override;
    bool ShiftWithInstance(Instance*, const qel::Vector3&) override { return false; }
    // Without a settings id, the first player's default; from the transition
    // camera it keeps the blend's state, else a reset.
    void Activate(ICamera* previous) override;
    void Deactivate(ICamera*) override { FinishSpline(); }
    void SetTargetAndReset(Instance* instance) override {
        SetTarget(instance);
        Reset();
    }
    void SetTarget(Instance* instance) override { m_target.Set(instance); }
    void SetSettingsId(int32_t id) override { m_settingsId = id; }
    int32_t GetSettingsId() const override { return m_settingsId; }
    // The target's position, else zero.
    void GetFocusPosition(qel::Vector4& out) const override { out = CAMERA_PositionOf(m_target.Get()); }
    Instance* GetTargetInstance() const override { return m_target.Get(); }
    void Translate(const qel::Vector3& delta) override;

    void OnSplineStarted(CameraSplinePlayer* player) override;
    void OnSplinePointReached(CameraSplinePlayer* player, int32_t point) override;
    void OnSplineResumed(CameraSplinePlayer* player) override;
    void OnSplineFinished(CameraSplinePlayer* player) override;

    // Takes the spline of `reference` and starts it afresh; a reference that
    // does not resolve leaves the camera where it is.
    void SetSpline(uint32_t reference);
    uint32_t Spline() const { return m_spline; }
    // The current spline's record, null when it does not resolve.
    const uint8_t* CurrentSplineRecord() const;
    // Tells the scripts the spline is done, once per run.
    void FinishSpline();
    // The offset the position player adds to every point (scripts carry the
    // spline to an anchor), and the points it is measured from.
    void SetPositionPlayerOffset(const qel::Vector4& offset) { m_positionPlayer.SetOffset(offset); }
    const qel::Vector4& PositionPlayerOffset() const { return m_positionPlayer.Offset(); }
    qel::Vector4 PositionPlayerCurrentPoint() const { return m_positionPlayer.CurrentPoint(); }
    qel::Vector4 PositionPlayerStartPoint() const { return m_positionPlayer.FirstPoint(); }

    const CameraSplinePlayer& PositionPlayer() const { return m_positionPlayer; }
    const CameraSplinePlayer& LookAtPlayer() const { return m_lookAtPlayer; }
    bool HasLookAt() const { return m_hasLookAt; }
    int32_t FovBlendMode() const { return m_fovMode; }
    // The field of view of the record, in radians.
    float SplineFov() const;

private:
    const CameraSplineRecord* Record() const;
    // The events of the player's current key or point, from where they stopped.
    void RunEvents(CameraSplinePlayer* player);
    void SetPending(CameraSplinePlayer* player, int32_t point);
    bool RunPositionEvent(const CameraSplineEvent& event);
    void RunLookAtEvent(const CameraSplineEvent& event);
    void TurnToLookAt();
    void Present();
    qel::Quat KeyRotation(int32_t key) const;

    qel::InstanceHandle m_target;
    int32_t m_settingsId = -1;
    uint32_t m_spline = 0xFFFFFFFFu;
    CameraSplinePlayer m_positionPlayer;
    CameraSplinePlayer m_lookAtPlayer;
    // Pending events of each player (position, look-at): the key or point
    // whose list runs and the next event in it; read from the record each
    // time, so a unit that goes away leaves nothing dangling.
    int32_t m_pendingPoint[2] = {-1, -1};
    uint32_t m_pendingNext[2] = {0, 0};
    float m_fovTarget = 0.0f;
    float m_fovElapsed = 0.0f;
    float m_fovDuration = 0.0f;
    int32_t m_fovMode = 0;
    bool m_finishHandled = false;
    bool m_hasLookAt = false;
    // The splines entered by chain events in the current call: a chain that
    // comes back to one of them stops there.
    static constexpr int32_t kChainDepth = 16;
    uint32_t m_entered[kChainDepth] = {};
    int32_t m_enteredCount = 0;
};

// The follow-spline camera rides a unit's follow path beside the player:
// it keeps to the path point matching the player's progress, moves there by
// a limited step, turns toward the player at limited rates and lets the
// player bias the view within limits.
class FollowSplineCamera : public BaseGameplayCamera {
public:
    void Update() override;
    void Reset() override;
    // The path, segment and fraction on the camera channel.
    void DrawDebug() override;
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
    // The settings record of the id, else of the target player's default
    // (mode 15, the anchored camera's layout).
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
