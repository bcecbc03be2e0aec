// A configured water volume without the physics world: an instance with the
// family's record, a box trigger that is only read (never registered) and a
// place on the volume list while the fixture lives.
#pragma once
#include <cmath>

#include "core/math/vector.h"
#include "instance/record/instance.h"
#include "objects/water/water_volume.h"
#include "physics/geometry.h"

namespace testsupport {

struct WaterVolumeFixture {
    Instance instance;
    WaterVolumeData data;
    Geometry box;

    WaterVolumeFixture(const qel::Vector3& min, const qel::Vector3& max, float surface) {
        box.worldPosition = qel::Vector3((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
        box.size = qel::Vector3(max.x - min.x, max.y - min.y, max.z - min.z);
        data.trigger = &box;
        data.baseZ = min.z;
        data.topZ = max.z;
        data.surfaceZ = data.targetZ = surface;
        instance.serial = 1;
        WATER_SetVolumeData(&instance, &data);
        WATER_RegisterVolume(&instance);
    }
    ~WaterVolumeFixture() {
        WATER_UnregisterVolume(&instance);
        WATER_SetVolumeData(&instance, nullptr);
    }
    WaterVolumeFixture(const WaterVolumeFixture&) = delete;
    WaterVolumeFixture& operator=(const WaterVolumeFixture&) = delete;

    // Waves that lower the surface everywhere by `dip` (>= 0): one flat lane
    // at its trough; 0 turns them off.
    void Dip(float dip) {
        data.flags = dip > 0.0f ? (data.flags | kWaterFlagWaves) : (data.flags & ~kWaterFlagWaves);
        data.waveNumberX = data.waveNumberY = qel::Vector4();
        data.waveAmplitudes = qel::Vector4(dip * 0.5f, 0.0f, 0.0f, 0.0f);
        data.wavePhases = qel::Vector4(-1.5707963705062866f, 0.0f, 0.0f, 0.0f);
    }
    // The same current everywhere: a stream between two markers.
    void Current(const qel::Vector3& v) {
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        data.markerA = 1;
        data.markerB = 2;
        data.markerAPos = qel::Vector4();
        data.markerBPos = speed > 0.0f ? qel::Vector4(v.x / speed, v.y / speed, v.z / speed, 0.0f) : qel::Vector4(1, 0, 0, 0);
        data.currentStrength = speed;
        data.currentRadius = 0.0f;
    }
};

}  // namespace testsupport
