// The cinematic camera (mode 7): no behaviour of its own; the cinematic
// playback positions, turns and zooms it every frame. The camera manager makes
// it current with ActivateCinematicCamera and leaves it with
// DeactivateCinematicCamera.
#pragma once
#include <cstdint>

#include "camera/camera.h"

class CinematicCamera : public HeldCamera<BaseDrivenCamera> {
public:
    int32_t GetMode() const override { return kCameraModeCinematic; }
    // It follows nothing and reads no settings.
    void SetTargetAndReset(Instance*) override {}
    void SetTarget(Instance*) override {}
    void SetSettingsId(int32_t) override {}
    void GetFocusPosition(qel::Vector4& out) const override { out = qel::Vector4(); }
    Instance* GetTargetInstance() const override { return nullptr; }
    int32_t GetSettingsId() const override { return -1; }
    // The base translation, then the eye point by the same delta.
    void Translate(const qel::Vector3& delta) override;

    // -1 until the manager activates the camera; 0 is the only mode it plays.
    int32_t CinematicMode() const { return m_cinematicMode; }
    void SetCinematicMode(int32_t mode) { m_cinematicMode = mode; }

private:
    int32_t m_cinematicMode = -1;
};
