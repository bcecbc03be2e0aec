// The debug cameras: the cheat camera (mode 10), the free camera (mode 5),
// its object-debug form (mode 9 of the table, which answers as the free
// camera) and the model-view camera (mode 6). Least forms: they keep their
// target and settings and stay where they are put.
#pragma once
#include <cstdint>

#include "camera/camera.h"

class CheatCamera : public HeldCamera<BaseDebugCamera> {
public:
    int32_t GetMode() const override { return kCameraModeCheat; }
};

class FreeCamera : public HeldCamera<BaseDebugCamera> {
public:
    int32_t GetMode() const override { return kCameraModeFree; }
    // The attached sub-mode: the free camera rides along with its target.
    bool IsAttached() const { return m_attached; }
    void SetAttached(bool on) { m_attached = on; }

private:
    bool m_attached = false;
};

class ObjectDebugCamera : public FreeCamera {};

class ModelViewCamera : public HeldCamera<BaseDebugCamera> {
public:
    // Placed at its viewing distance each frame (CAMERA_PlaceModelViewCamera).
    void Update() override;
    int32_t GetMode() const override { return kCameraModeModelView; }
    float ViewingDistance() const { return m_distance; }
    void SetViewingDistance(float distance) { m_distance = distance; }

private:
    float m_distance = 0.0f;
};
