// Water volumes as the effects and weather code ask them: a volume around a
// point, its surface height and wave height, and the per-frame list of water
// disturbances. Least form of the water-volume family: volumes are boxes with a
// flat surface, registered by whoever places them.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct WaterVolume {
    qel::Vector3 boxMin;
    qel::Vector3 boxMax;
    float surfaceHeight = 0.0f;
    float waveHeight = 0.0f;          // 0: waves off
};

constexpr int32_t kWaterQuerySurfaceHeight = 236;
constexpr int32_t kMaxWaterDisturbances = 128;
// Markup kind of water volumes.
constexpr uint32_t kMarkupKindWaterVolume = 0x100000;

// What the water-volume family keeps of a volume instance's level, in internal
// units; the family sets it up when the instance is placed.
struct WaterVolumeData {
    float bottom = 0.0f;
    float top = 0.0f;
    float currentLevel = 0.0f;
    float targetLevel = 0.0f;
};
struct Instance;
// The instance's water-volume data, or null; null data detaches it.
void WATER_SetVolumeData(const Instance* instance, WaterVolumeData* data);
WaterVolumeData* WATER_GetVolumeData(const Instance* instance);

void WATER_RegisterVolume(WaterVolume* volume);
void WATER_UnregisterVolume(WaterVolume* volume);
// The markup manager's answer for kind kMarkupKindWaterVolume: the first
// registered volume whose box holds the point horizontally, or null.
WaterVolume* MARKUP_FindWaterVolume(const qel::Vector3& point);

// Query 236 gives the surface height; other queries answer 0.
float WaterVolumeQuery(const WaterVolume* volume, int32_t query);
float WaterVolumeGetWaveHeight(const WaterVolume* volume, const qel::Vector3& point);

struct WaterDisturbance {
    qel::Vector3 position;
    float radius;
};
// Adds a sphere to this frame's list (ignored when full).
void WaterDisturbanceList_Add(const qel::Vector3& position, float radius);
int32_t WaterDisturbanceList_Count();
const WaterDisturbance* WaterDisturbanceList_Get();
void WaterDisturbanceList_Clear();
