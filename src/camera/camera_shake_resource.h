// Camera-shake data arrives as data-table items of sub-type 50; this handler is
// entered in the resource-type table when a player's camera shakes are set up.
// Its least form has no slots to clear yet.
#pragma once
#include "data/res/resolve_section.h"

class CameraShakeResourceTypeHandler : public qel::ResourceTypeHandler {};

constexpr uint32_t kCameraShakeResourceType = 50;

// Enters `handler` at sub-type 50.
void RegisterCameraShakeResourceType(CameraShakeResourceTypeHandler* handler);
