// The vehicle camera (mode 13) and the scope camera (mode 14). Least forms:
// they keep their target and settings and do not move yet.
#pragma once
#include <cstdint>

#include "camera/camera.h"

class VehicleCamera : public HeldCamera<BaseGameplayCamera> {
public:
    int32_t GetMode() const override { return kCameraModeVehicle; }
    // The requests in force changed; it reads none yet.
    void RefreshRequests() {}
};

// The scope looks from the player's eye: no subject, no target it follows.
class ScopeCamera : public HeldCamera<BaseGameplayCamera> {
public:
    int32_t GetMode() const override { return kCameraModeScope; }
    void GetFocusPosition(qel::Vector4& out) const override { out = qel::Vector4(); }
    Instance* GetTargetInstance() const override { return nullptr; }
};
