// The per-frame pass over the 16 dynamic light slots (render/layer/dynamic_light.h):
// positions follow bones or markers, intensities follow the fades, scene lights
// are placed into their unit's cell group, and expired lights are released.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

struct GameTracker;
struct Instance;
struct InstanceDynamicLight;
struct LevelRecord;

void INSTANCE_UpdateDynamicLights(GameTracker& gt);
// Places a light without a definition: a translation to the slot position.
void DynamicLight_Place(InstanceDynamicLight& slot);
// Places a light with a definition; spot lights (kind 1) are oriented.
void DynamicLight_PlaceOriented(InstanceDynamicLight& slot);
// The instance's fade value, 0 (opaque) to 4096.
int32_t INSTANCE_GetFadeValue(const Instance* instance);

// Called with (owner, light matrix) after a spot light was placed; the render
// layer re-enables the spot in it. Null: none.
using SpotLightCallback = void (*)(Instance* owner, const qel::Matrix4& light);
extern SpotLightCallback gSpotLightCallback;

// The spot byte of a level's settings: whether players' spot lights may be
// placed in it. False without a level.
bool LEVEL_SpotLightsAllowed(const LevelRecord* level);
