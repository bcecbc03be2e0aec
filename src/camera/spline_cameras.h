// The cameras that fly a camera spline of a stream unit: the auto-spline
// camera (mode 8) and the follow-spline camera (mode 15). A spline is named
// by a 32-bit reference {unit id low 16, record index high 16}. Least forms:
// they keep their spline and target and do not move yet.
#pragma once
#include <cstdint>

#include "camera/camera.h"

// The 112-byte camera spline record `index` of loaded unit `unitId`. The level
// data carries no camera spline list yet: no spline resolves.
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

private:
    uint32_t m_spline = 0xFFFFFFFFu;
};

class FollowSplineCamera : public HeldCamera<BaseGameplayCamera> {
public:
    int32_t GetMode() const override { return kCameraModeFollowSpline; }
    void SetSpline(uint32_t reference) { m_spline = reference; }
    uint32_t Spline() const { return m_spline; }

private:
    uint32_t m_spline = 0xFFFFFFFFu;
};
