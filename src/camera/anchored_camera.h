// The anchored camera (mode 4): stands at a camera anchor of a stream unit's
// level data, named by a 32-bit anchor id {unit id low 16, index high 16}.
// It keeps the anchor's view or looks at a focus instance, may turn after
// the focus at limited rates, and may let the player look around within
// limits, springing back when the stick is let go.
#pragma once
#include <cstdint>

#include "camera/camera.h"
#include "camera/camera_effect.h"
#include "camera/camera_settings.h"
#include "instance/record/instance_handle.h"

class Player;

class AnchoredCamera : public BaseGameplayCamera {
public:
    // Without an anchor record the camera keeps its pose (only the time
    // since its reset advances).
    void Update() override;
    void Reset() override;
    // The focus's name and each enabled limit with what it measures, on the
    // camera channel.
    void DrawDebug() override;
    // The anchor's unit moved: the camera moves along.
    bool ShiftWithUnit(StreamUnit* unit, const qel::Vector3& delta) override;
    bool ShiftWithInstance(Instance* instance, const qel::Vector3& delta) override;
    // Without a settings id of its own it takes player 0's default one; then
    // it starts afresh, unless a blend leads into it.
    void Activate(ICamera* previous) override;
    // Its camera effect, if any, is dropped.
    void Deactivate(ICamera*) override { m_effect = nullptr; }
    void SetTargetAndReset(Instance* instance) override { m_focus.Set(instance); }
    // The field of view with player 0's effect slots' offsets, within 0.1
    // and 3.041593.
    float GetFov() const override;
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
    const qel::Vector4& RestDirection() const { return m_restDirection; }

    // The settings in force: the id's, else the target player's default.
    const AnchoredCameraSettings* Settings() const;
    bool IsReturning() const { return m_returnRequest; }
    void RequestReturn() { m_returnRequest = true; }
    void CancelReturn() { m_returnRequest = false; }
    bool GetScriptFlag() const { return m_scriptFlag; }
    void SetScriptFlag() { m_scriptFlag = true; }
    void ClearScriptFlag() { m_scriptFlag = false; }
    // A camera effect started for this camera (dropped once it ends).
    void SetEffect(const CameraEffectSlot* slot) { m_effect = slot; }

private:
    Player* TargetPlayer() const;
    // The focus frame: the focus instance's rotation at its focus point.
    qel::Matrix4 FocusFrame() const;
    qel::Vector4 FocusPoint() const;
    void Track(const AnchoredCameraSettings* settings, float dt);
    void FreeLook(const AnchoredCameraSettings* settings, const CameraAnchorRecord& anchor, float dt);
    // The focus start, the elapsed time, the smoothing, the start and rest
    // directions (the look direction) and the flags, as a reset leaves them.
    void StartClocks();

    int16_t m_anchorUnit = -1;
    int16_t m_anchorIndex = -1;
    int32_t m_settingsId = -1;
    qel::InstanceHandle m_target;
    qel::InstanceHandle m_focus;
    qel::Vector4 m_lookDirection;
    qel::Vector4 m_focusStart;
    qel::Vector4 m_startDirection;
    qel::Vector4 m_restDirection;
    float m_elapsed = 0.0f;
    float m_smoothX = 0.0f, m_smoothY = 0.0f;
    const CameraEffectSlot* m_effect = nullptr;
    bool m_resetPending = false;
    bool m_returnRequest = false;
    bool m_scriptFlag = false;
};

// The free look's stick: the player's right stick (a remote player's
// replicated aim axes; none without an input slot), mapped to the square,
// through response curve `curve`, turned by the inversion options.
void CAMERA_FreeLookStick(const Player* player, int32_t curve, float& x, float& y);

// The per-player entry point: the anchor id of the player's anchored camera.
void CAMERA_SetPlayerAnchorId(Player* player, uint32_t id);

// The anchor record `index` of loaded unit `unitId`: null when the unit is
// not loaded or the index is outside its anchors.
const CameraAnchorRecord* CAMERA_FindAnchor(int32_t unitId, int32_t index);

// The manager's leave test for the anchored camera on `anchor` (null: false):
// any enabled limit exceeded: movement (0x20), distance (0x40), angle (0x80),
// time (second flag byte, bit 0).
bool AnchoredCameraShouldLeave(const AnchoredCamera& camera, const CameraAnchorRecord* anchor);
