// The water wave clock and the watch of points that may enter water: a point
// registered above a water volume fires event 121 on its watcher when it goes
// below the surface. Game thread.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;

// The clock wraps here so that shader time stays precise.
constexpr float kWaterClockWrap = 345600.0f;
constexpr int32_t kWaterEntryEvent = 121;
constexpr uint32_t kWaterVolumeWaves = 0x2;

float WATER_GetClock();
void WATER_ResetClock(float seconds = 0.0f);

struct WaterEntryWatch {
    qel::Vector3 point;
    Instance* volume = nullptr;   // the water volume at the point
    Instance* water = nullptr;            // the volume's instance, or null
    bool armed = false;
    Instance* watcher = nullptr;
    qel::InstanceHandle watcherHandle;
    qel::InstanceHandle waterHandle;
    uint32_t volumeFlags = 0;             // kWaterVolumeWaves
};

// Watches `point` for `watcher` when a water volume lies there (the markup
// query); the entry starts disarmed, so a point already under water fires only
// after it has been above. False when no volume was found.
bool WATER_WatchEntry(Instance* watcher, const qel::Vector3& point, Instance* waterInstance = nullptr,
                      uint32_t volumeFlags = 0);
int32_t WATER_GetEntryWatchCount();
const WaterEntryWatch* WATER_GetEntryWatches();
void WATER_ClearEntryWatches();

// Advances the wave clock by t seconds (wrapping) and runs the entry watch.
void WATER_UpdateClock(float t);
void WATER_UpdateEntryWatch();
