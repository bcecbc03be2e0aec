/*
 * Keeps three file-wide stores: the registered box volumes, a table from instances to their water
 * data, and a fixed array of disturbances. A caller finds a volume by a point and hands it to the
 * query functions, which read its fields. The first two stores hold pointers they do not own, so a
 * volume or record has to be withdrawn before it is freed.
 */
#include "objects/water_volume.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<WaterVolume*> s_volumes;
WaterDisturbance s_disturbances[kMaxWaterDisturbances];
int32_t s_disturbanceCount = 0;
struct VolumeDataEntry {
    const Instance* instance;
    WaterVolumeData* data;
};
std::vector<VolumeDataEntry> s_volumeData;
}  // namespace

void WATER_SetVolumeData(const Instance* instance, WaterVolumeData* data) {
    for (size_t i = 0; i < s_volumeData.size(); ++i) {
        if (s_volumeData[i].instance != instance) continue;
        if (data != nullptr) {
            s_volumeData[i].data = data;
        } else {
            // The last entry fills the gap, so removal does not keep the table's order; lookups go
            // by instance and do not depend on it.
            s_volumeData[i] = s_volumeData.back();
            s_volumeData.pop_back();
        }
        return;
    }
    if (instance != nullptr && data != nullptr) s_volumeData.push_back(VolumeDataEntry{instance, data});
}

WaterVolumeData* WATER_GetVolumeData(const Instance* instance) {
    for (const VolumeDataEntry& e : s_volumeData)
        if (e.instance == instance) return e.data;
    return nullptr;
}

void WATER_RegisterVolume(WaterVolume* volume) {
    if (volume && std::find(s_volumes.begin(), s_volumes.end(), volume) == s_volumes.end()) s_volumes.push_back(volume);
}

void WATER_UnregisterVolume(WaterVolume* volume) {
    s_volumes.erase(std::remove(s_volumes.begin(), s_volumes.end(), volume), s_volumes.end());
}

WaterVolume* MARKUP_FindWaterVolume(const qel::Vector3& p) {
    for (WaterVolume* v : s_volumes) {
        // Edges count as inside and z is not tested, so a point far above the box still matches.
        // Where boxes overlap, the one registered first wins.
        if (p.x >= v->boxMin.x && p.x <= v->boxMax.x && p.y >= v->boxMin.y && p.y <= v->boxMax.y) return v;
    }
    return nullptr;
}

float WaterVolumeQuery(const WaterVolume* volume, int32_t query) {
    if (!volume || query != kWaterQuerySurfaceHeight) return 0.0f;
    return volume->surfaceHeight;
}

float WaterVolumeGetWaveHeight(const WaterVolume* volume, const qel::Vector3&) {
    return volume ? volume->waveHeight : 0.0f;
}

qel::Vector3 WaterVolumeGetCurrent(const WaterVolume* volume, const qel::Vector3&) {
    return volume ? volume->current : qel::Vector3();
}

void WaterDisturbanceList_Add(const qel::Vector3& position, float radius) {
    if (s_disturbanceCount >= kMaxWaterDisturbances) return;
    s_disturbances[s_disturbanceCount++] = WaterDisturbance{position, radius};
}

int32_t WaterDisturbanceList_Count() { return s_disturbanceCount; }
const WaterDisturbance* WaterDisturbanceList_Get() { return s_disturbances; }
// Only the count is reset; old entries stay in the array, so readers must stop at the count.
void WaterDisturbanceList_Clear() { s_disturbanceCount = 0; }
