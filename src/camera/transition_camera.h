// The transition camera (mode 3): blends from a snapshot of the camera that
// was current into a target camera that keeps running underneath, over a
// duration chosen by the pair of camera modes. The camera manager makes it
// current for every blended switch and ends it when the blend is done.
#pragma once
#include <cstdint>

#include "camera/camera.h"
#include "instance/record/instance_handle.h"

class AnchoredCamera;
class AutoSplineCamera;
struct CameraTransitionSettings;

class TransitionCamera : public BaseDrivenCamera {
public:
    // The fixed step of one update: the blend advances by it whatever the frame time.
    static constexpr float kStep = 0.033333335f;

    void Update() override;
    void Reset() override {}
    void DrawDebug() override {}
    bool ShiftWithUnit(StreamUnit* unit, const qel::Vector3& delta) override;
    bool ShiftWithInstance(Instance* instance, const qel::Vector3& delta) override;
    void Activate(ICamera* previous) override;
    void Deactivate(ICamera*) override {}
    void SetTargetAndReset(Instance*) override {}
    void SetTarget(Instance* instance) override { m_followed.Set(instance); }
    void SetSettingsId(int32_t id) override { m_settingsId = id; }
    int32_t GetMode() const override { return kCameraModeTransition; }
    void GetFocusPosition(qel::Vector4& out) const override;
    Instance* GetTargetInstance() const override { return nullptr; }
    int32_t GetSettingsId() const override { return m_settingsId; }

    // A blend towards `to` is about to start: the target, and player 0's
    // instance as the followed one (Activate receives the camera it starts from).
    void Begin(ICamera* from, ICamera* to);
    // A blend asked for while this one runs: it starts again from the present
    // pose and field of view towards `target`, keeping the mode it came from.
    void Retarget(ICamera* target);
    // The blend's duration from mode `from` to mode `to` (first match): the
    // settings' pair entry; the anchored camera's anchor time when either is
    // mode 4; the auto-spline camera's blend-in (to 8) or blend-out (from 8)
    // time; the default duration (0 without a record). A duration that is not
    // a finite number reads as 0, so the blend still ends.
    float TransitionDuration(int32_t from, int32_t to) const;

    ICamera* Target() const { return m_target; }
    float Elapsed() const { return m_elapsed; }
    float Duration() const { return m_duration; }
    int32_t PreviousMode() const { return m_previousMode; }
    // The cameras whose data the duration reads (the manager's own).
    void SetDurationSources(const AnchoredCamera* anchored, const AutoSplineCamera* autoSpline) {
        m_anchored = anchored;
        m_autoSpline = autoSpline;
    }

private:
    qel::InstanceHandle m_followed;
    qel::Matrix4 m_startMatrix;
    float m_startFov = kCameraDefaultFov;
    int32_t m_previousMode = 0;
    qel::Vector4 m_forward;
    qel::Vector4 m_invertedUp;
    ICamera* m_target = nullptr;
    float m_elapsed = 0.0f;
    float m_duration = 0.0f;
    int32_t m_settingsId = -1;
    const AnchoredCamera* m_anchored = nullptr;
    const AutoSplineCamera* m_autoSpline = nullptr;

    // The record the duration reads: the camera's own settings id, else the
    // followed player's default transition id.
    const CameraTransitionSettings* Settings() const;
    float PairDuration(int32_t from, int32_t to) const;
};
