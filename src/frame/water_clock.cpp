/*
 * Keeps a wrapping time value and a list of points compared with the water surface on each update.
 * WATER_UpdateClock advances the time first and then runs the watch. An entry is armed while the
 * surface lies below its point and fires once when the surface rises above it.
 */
#include "frame/water_clock.h"

#include <vector>

#include "instance/record/instance.h"
#include "instance/messages/instance_event_callbacks.h"
#include "objects/water/water_volume.h"

namespace {
float s_clock = 0.0f;
std::vector<WaterEntryWatch> s_watches;
}  // namespace

float WATER_GetClock() { return s_clock; }
void WATER_ResetClock(float seconds) { s_clock = seconds; }

bool WATER_WatchEntry(Instance* watcher, const qel::Vector3& point, Instance* waterInstance, uint32_t volumeFlags) {
    if (watcher == nullptr) return false;
    Instance* volume = MARKUP_FindWaterVolume(point);
    if (volume == nullptr) return false;
    WaterEntryWatch entry;
    entry.point = point;
    entry.volume = volume;
    entry.water = waterInstance;
    entry.watcher = watcher;
    entry.watcherHandle.Set(watcher);
    entry.waterHandle.Set(waterInstance);
    entry.volumeFlags = volumeFlags;
    s_watches.push_back(entry);
    return true;
}

int32_t WATER_GetEntryWatchCount() { return static_cast<int32_t>(s_watches.size()); }
// The pointer holds only until an entry is added, dropped or cleared.
const WaterEntryWatch* WATER_GetEntryWatches() { return s_watches.data(); }
void WATER_ClearEntryWatches() { s_watches.clear(); }

void WATER_UpdateClock(float t) {
    s_clock += t;
    // One subtraction is enough as long as t stays below the wrap length.
    if (s_clock > kWaterClockWrap) s_clock -= kWaterClockWrap;
    WATER_UpdateEntryWatch();
}

void WATER_UpdateEntryWatch() {
    for (size_t i = 0; i < s_watches.size();) {
        WaterEntryWatch& e = s_watches[i];
        if (e.watcherHandle.Get() != e.watcher || e.waterHandle.Get() != e.water) {
            // Order does not matter, so the last entry fills the gap. If this is the last one, it
            // is copied onto itself and popped.
            e = s_watches.back();
            s_watches.pop_back();
            continue;   // the moved entry is checked in this place
        }
        float h = WATER_QuerySurfaceHeight(e.volume);
        if ((e.volumeFlags & kWaterVolumeWaves) != 0) h += WaterVolumeGetWaveHeight(e.volume, e.point);
        // For a point at height 10, an armed entry fires at a surface of 10.5 and arms again at
        // 9.5. At exactly 10 nothing changes.
        if (h - e.point.z > 0.0f && e.armed) {
            e.armed = false;
            const qel::Vector3 at(e.point.x, e.point.y, h);
            INSTANCE_RunEventInstructions(e.watcher, nullptr, kWaterEntryEvent, 0, &at, nullptr);
            INSTANCE_RunEventCallbacks(e.watcher, kWaterEntryEvent);
        } else if (h < e.point.z) {
            e.armed = true;
        }
        ++i;
    }
}
