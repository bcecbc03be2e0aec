// Camera-shake data arrives as data-table items of sub-type 50; this handler is
// entered in the resource-type table when a player's camera shakes are set up.
// Running slots keep a pointer to their shake data, so when an item is built
// (again) or goes away every slot that plays it is freed.
#pragma once
#include "data/res/resolve_section.h"

class CameraShakeResourceTypeHandler : public qel::ResourceTypeHandler {
public:
    void EntryLoaded(int32_t id) override;
    void EntryGoingAway(int32_t id) override;
};

constexpr uint32_t kCameraShakeResourceType = 50;

// Enters `handler` at sub-type 50.
void RegisterCameraShakeResourceType(CameraShakeResourceTypeHandler* handler);
