// The anchored camera (mode 4): stands at a camera anchor of a stream unit's
// level data, named by a 32-bit anchor id {unit id low 16, index high 16}.
// Least form: it keeps the anchor it is given and the state the camera
// manager's leave test reads; it does not move yet.
#pragma once
#include <cstdint>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "instance/record/instance_handle.h"

class AnchoredCamera : public BaseGameplayCamera {
public:
    // Only the time since its reset advances (frame time / 30).
    void Update() override;
    void Reset() override;
    void DrawDebug() override {}
    bool ShiftWithUnit(StreamUnit*, const qel::Vector3&) override { return false; }
    bool ShiftWithInstance(Instance* instance, const qel::Vector3& delta) override;
    // Without a settings id of its own it takes player 0's default one; then
    // it starts afresh, unless a blend leads into it.
    void Activate(ICamera* previous) override;
    void Deactivate(ICamera*) override {}
    void SetTargetAndReset(Instance* instance) override { m_focus.Set(instance); }
    void SetTarget(Instance* instance) override { m_target.Set(instance); }
    void SetSettingsId(int32_t id) override { m_settingsId = id; }
    int32_t GetMode() const override { return kCameraModeAnchored; }
    void GetFocusPosition(qel::Vector4& out) const override;
    Instance* GetTargetInstance() const override { return m_focus.Get(); }
    int32_t GetSettingsId() const override { return m_settingsId; }

    // Unit id from the low 16 bits, anchor index from the high 16; a changed
    // id asks for a reset.
    void SetAnchorId(uint32_t id);
    uint32_t AnchorId() const;
    // The anchor record, or null when its unit is not loaded or the index is
    // outside the unit's anchors.
    const CameraAnchorRecord* CurrentAnchor() const;

    // What the leave test measures.
    const qel::Vector4& FocusStartPosition() const { return m_focusStart; }
    const qel::Vector4& StartDirection() const { return m_startDirection; }
    const qel::Vector4& LookDirection() const { return m_lookDirection; }
    float Elapsed() const { return m_elapsed; }
    Instance* Focus() const { return m_focus.Get(); }

private:
    int16_t m_anchorUnit = -1;
    int16_t m_anchorIndex = -1;
    int32_t m_settingsId = -1;
    qel::InstanceHandle m_target;
    qel::InstanceHandle m_focus;
    qel::Vector4 m_lookDirection;
    qel::Vector4 m_focusStart;
    qel::Vector4 m_startDirection;
    float m_elapsed = 0.0f;
    bool m_resetPending = false;
};

// The anchor record `index` of loaded unit `unitId`. The level data carries
// no anchor list yet: no anchor resolves.
const CameraAnchorRecord* CAMERA_FindAnchor(int32_t unitId, int32_t index);

// The manager's leave test for the anchored camera on `anchor` (null: false):
// any enabled limit exceeded: movement (0x20), distance (0x40), angle (0x80),
// time (second flag byte, bit 0).
bool AnchoredCameraShouldLeave(const AnchoredCamera& camera, const CameraAnchorRecord* anchor);
