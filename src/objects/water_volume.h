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
    qel::Vector3 current;             // the flow's velocity, the same everywhere in the volume
};

constexpr int32_t kWaterQuerySurfaceHeight = 236;
constexpr int32_t kMaxWaterDisturbances = 128;
// Markup kind of water volumes.
constexpr uint32_t kMarkupKindWaterVolume = 0x100000;

class Geometry;
struct MarkupItem;
namespace qel {
class IRippleMap;
struct RenderCallbackRecord;
}

// Bits of a water volume's flag word (its intro's settings).
constexpr uint32_t kWaterFlagColours = 0x2;
constexpr uint32_t kWaterFlagSurface = 0x4;
constexpr uint32_t kWaterFlagTextures = 0x8;

// What the water-volume family keeps of a volume instance, in internal units;
// the family sets it up when the instance is placed, its intro's overrides
// fill the rest (game/markup/water_volume_override.h).
struct WaterVolumeData {
    float bottom = 0.0f;
    float top = 0.0f;
    float currentLevel = 0.0f;
    float targetLevel = 0.0f;
    float levelRate = 0.0f;             // per second, toward the target
    const uint8_t* settings = nullptr;  // the intro's water settings
    MarkupItem* markupBox = nullptr;    // the instance's water box (type 10)
    Geometry* geometry = nullptr;       // the volume's physics box, made once
    qel::IRippleMap* surface = nullptr;
    qel::RenderCallbackRecord* renderCallback = nullptr;
    float rippleTuning[3] = {};
    int16_t rippleSlots[2] = {-1, -1};
    float flow[3] = {};
    uint32_t flowFlags = 0;
    uint8_t startEmpty = 0;             // the level starts below the bottom
    int16_t markerA = 0;                // level marker numbers of the unit
    int16_t markerB = 0;
    qel::Vector3 markerPositionA;
    qel::Vector3 markerPositionB;
    float current[2] = {};              // the water's current
    int16_t waveSlot = -1;
    int16_t soundSetting = 0;
    float waveRate = 0.0f;              // radians per second; 0: still
    float waveHeight = 0.0f;
    float waveLength = 0.0f;
    uint32_t flags = 0;                 // kWaterFlag...
    uint32_t clearedWord = 0;
    uint16_t setting14 = 0;
    float colourScale = 0.0f;
    qel::Vector3 colours[4];            // with kWaterFlagColours
    qel::Vector3 runColours[2];         // set while the game runs
    bool counted = false;               // counted among the textured volumes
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
// The velocity of the water's current at a point (zero without a volume).
qel::Vector3 WaterVolumeGetCurrent(const WaterVolume* volume, const qel::Vector3& point);

struct WaterDisturbance {
    qel::Vector3 position;
    float radius;
};
// Adds a sphere to this frame's list (ignored when full).
void WaterDisturbanceList_Add(const qel::Vector3& position, float radius);
int32_t WaterDisturbanceList_Count();
const WaterDisturbance* WaterDisturbanceList_Get();
void WaterDisturbanceList_Clear();
