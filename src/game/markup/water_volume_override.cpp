/*
 * Turns a water volume's intro payload into the running state of its WaterVolumeData.
 * WATER_ApplyOverrides copies the payload, lets FirstSetup derive level, physics box and occupancy
 * from the markup box while the volume has no trigger geometry, then overwrites the settings. The
 * flags decide whether waves, reflection use and a ripple surface are prepared, and these in turn
 * ask for a render callback. WATER_RenderCallback later reads the same data to fill a render
 * object's constants and textures, so the data has to outlive the callback.
 */
#include "game/markup/water_volume_override.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "data/res/section_span.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "game/markup/enemy_occupancy_map.h"
#include "instance/markup/markup_manager.h"
#include "objects/water/water_volume.h"
#include "physics/multibody_system.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_water_surface.h"
#include "render/layer/fx_instance.h"
#include "render/layer/render_callbacks.h"
#include "render/layer/water_surface_registry.h"

namespace {

constexpr float kLevelSettleGap = 0.1f;
constexpr float kLevelRatePerSecond = 30.0f;
// Divided by the payload's wave period: 30 gives 2 pi and 60 gives pi, so a longer period means a
// slower wave.
constexpr float kWaveCycle = 188.4955644607544f;   // 60 pi
constexpr uint32_t kGeometryFlags = 4;
constexpr int32_t kGeometryClass = 2;
constexpr int32_t kKillEffectsMode = 1025;

// Four of the record's wave floats (indices into waveRows).
qel::Vector4 Row(const IntroWaterRecord& r, int x, int y, int z, int w) {
    return qel::Vector4(r.waveRows[x], r.waveRows[y], r.waveRows[z], r.waveRows[w]);
}

qel::Vector3 BoxSize(const MarkupRecord& r) {
    return qel::Vector3(std::fabs(r.maxOffset[0] - r.minOffset[0]), std::fabs(r.maxOffset[1] - r.minOffset[1]),
                        std::fabs(r.maxOffset[2] - r.minOffset[2]));
}

qel::Vector3 Lanes(const qel::Vector4& v) { return qel::Vector3(v.x, v.y, v.z, v.w); }

// The record's centre in the world: an item the instance owns keeps its
// record in the owner's frame.
qel::Vector3 Centre(const MarkupItem* item, const MarkupRecord& r) {
    const qel::Vector3 origin = WATER_RegionOrigin(item);
    return qel::Vector3(origin.x + r.centre[0], origin.y + r.centre[1], origin.z + r.centre[2]);
}

// The first time: level, physics box and occupancy from the markup box.
void FirstSetup(Instance* instance, WaterVolumeData* data, const uint8_t* payload) {
    // Keeps the payload's address, not a copy, so that memory has to stay valid for as long as the
    // settings are read through it.
    data->settings = payload;
    VQMarkupManager* markup = GetMarkupManager();
    data->region = markup != nullptr ? markup->FindInstanceItem(instance, kMarkupKindWaterVolume) : nullptr;
    const MarkupRecord* record = MarkupItem::GetShapeRecord(data->region);
    if (record != nullptr) {
        const float centreZ = Centre(data->region, *record).z;
        const float bottom = centreZ + record->minOffset[2];
        const float top = centreZ + record->maxOffset[2];
        // Moves the water along with its box. With baseZ 0, surfaceZ 2 and targetZ 2.05 a bottom
        // of 10 gives 10, 12 and 12.05; with targetZ 5 the gap of 3 is too wide and the target
        // stays at 5. The gap is signed, so a target below the surface counts as reached and moves
        // too.
        if (bottom != data->baseZ) {
            const float shift = bottom - data->baseZ;
            // A level that had (nearly) reached its target keeps following it.
            if (data->targetZ - data->surfaceZ <= kLevelSettleGap) data->targetZ += shift;
            data->surfaceZ += shift;
            data->baseZ = bottom;
        }
        if (top != data->topZ) data->topZ = top;
        // A surface still under the bottom is no usable level, so the volume then starts full,
        // with surface and target at the top.
        if (data->baseZ > data->surfaceZ) data->surfaceZ = data->targetZ = data->topZ;
        data->levelRate = (data->targetZ - data->surfaceZ) * kLevelRatePerSecond;

        const qel::Vector3 size = BoxSize(*record);
        if (Geometry* geometry = GetMultibodySystem().CreateGeometry()) {
            void* memory = qel::GetDefaultAllocator()->Alloc(sizeof(GeometryUserRecord), qel::kMemTagMisc);
            geometry->SetFlags(kGeometryFlags);
            if (memory != nullptr) geometry->SetUserData(new (memory) GeometryUserRecord{instance, nullptr});
            geometry->SetCollisionClass(kGeometryClass);
            geometry->InitBox(size, Centre(data->region, *record));
            // The trigger marks the setup as done. While it is null, for want of a markup record
            // or a geometry, the next WATER_ApplyOverrides runs FirstSetup again and the volume is
            // not registered.
            data->trigger = geometry;
        }
        data->density = 4.5600001612911e-05f;
        data->linearDrag = 0.5f;
        data->angularDrag = 0.01f;
        data->configId = data->framesSinceChange = -1;
        for (float& f : data->flow) f = 0.0f;
        data->flowFlags = 0;
        if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) {
            const qel::Vector3 c = Centre(data->region, *record);
            const qel::Vector3 half(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
            map->AddInstanceRecordFor(instance, qel::Vector3(c.x - half.x, c.y - half.y, c.z - half.z),
                                      qel::Vector3(c.x + half.x, c.y + half.y, c.z + half.z));
        }
    }
    FX_KillInstanceEffects(instance, kKillEffectsMode);
}

}  // namespace

void WATER_ReleaseOverrideResources(WaterVolumeData* data) { WATER_ReleaseVolumeResources(data); }

int32_t WATER_TexturedVolumeCount() { return WaterReflection_UserCount(); }
void WATER_ResetTexturedVolumeCount() { WaterReflection_ResetUsers(); }

void WATER_ApplyOverrides(Instance* instance, const uint8_t* payload) {
    WaterVolumeData* data = WATER_GetVolumeData(instance);
    if (data == nullptr) return;
    if (data->trigger == nullptr) FirstSetup(instance, data, payload);

    IntroWaterRecord record;
    // Copied bytewise because a plain byte pointer promises no alignment. The full record size is
    // read without a check, so the caller must supply at least kWaterOverridePayloadBytes.
    std::memcpy(&record, payload, sizeof record);
    const float level = record.level;
    // A negative level leaves the surface alone and sets pushMode, zero leaves the surface where
    // it is, and a positive one is counted from the bottom: baseZ 10 and level 1.5 give 11.5. This
    // is why FirstSetup has to set baseZ first.
    if (level < 0.0f) {
        data->pushMode = 1;
    } else if (level > 0.0f) {
        data->surfaceZ = data->baseZ + level;
    }
    data->targetZ = data->surfaceZ;
    data->levelRate = 0.0f;
    data->markerA = record.markerA;
    data->markerB = record.markerB;
    data->markerAPos = data->markerBPos = qel::Vector4();
    data->currentStrength = record.currentStrength;
    data->currentRadius = record.currentRadius;
    data->configId = -1;
    data->linkedSurfaceIntroId = record.linkedSurface;
    const int16_t period = record.wavePeriod;
    data->waveRate = period != 0 ? kWaveCycle / static_cast<float>(period) : 0.0f;
    data->waveHeight = static_cast<float>(record.waveHeight);
    data->waveLength = record.waveLength;
    data->flags = record.flags;
    WATER_FindUnitMarker(instance, data->markerA, data->markerAPos);
    WATER_FindUnitMarker(instance, data->markerB, data->markerBPos);
    data->clearedWord = 0;
    data->setting14 = record.setting14;
    data->priority = record.priority;
    data->tieBreak = record.tieBreak;

    bool wantsCallback = false;
    if ((data->flags & kWaterFlagWaves) != 0) {
        data->waveAmplitude = record.waveAmplitude;
        // The first eight floats are x and y pairs, one pair per wave: wave 2 has waveRows[4] and
        // waveRows[5]. Splitting them into an x and a y vector puts one wave in each lane, in step
        // with the weights and speeds below.
        data->waveNumberX = Row(record, 0, 2, 4, 6);
        data->waveNumberY = Row(record, 1, 3, 5, 7);
        data->waveWeights = Row(record, 8, 9, 10, 11);
        data->waveSpeeds = Row(record, 12, 13, 14, 15);
        wantsCallback = true;
    }
    if ((data->flags & kWaterFlagReflection) != 0 && !data->reflectionUser) {
        WaterReflection_AddUser(data);
        wantsCallback = true;
    }
    const MarkupRecord* box = MarkupItem::GetShapeRecord(data->region);
    // The ripple surface is made once; a later override keeps the existing one with its first size
    // and settings. A failed creation asks for no callback by itself and is tried again at the
    // next override.
    if ((data->flags & kWaterFlagFlowMap) != 0 && data->surfaceResource == nullptr && box != nullptr) {
        const float size[4] = {box->maxOffset[0] - box->minOffset[0], box->maxOffset[1] - box->minOffset[1],
                               box->maxOffset[2] - box->minOffset[2], 0.0f};
        data->surfaceResource = qel::GetRenderDevice().CreateWaterSurface(size, record.surfaceSettings[0],
                                                                  record.surfaceSettings[1], record.surfaceSettings[2]);
        wantsCallback = wantsCallback || data->surfaceResource != nullptr;
    }
    // Read out here because `record` inside the block below names the new callback record and
    // hides the payload copy. A key of 0 means no callback.
    const uint32_t key = record.callbackKey;
    if (wantsCallback && data->renderCallback == nullptr && key != 0) {
        auto* record = new qel::RenderCallbackRecord{key, data, &WATER_RenderCallback};
        qel::RENDER_AppendCallback(record);
        data->renderCallback = record;
    }
    // A configured volume answers the markup's water queries, and its surface
    // has an entry in the render's registry that follows the level.
    if (data->trigger != nullptr) {
        WATER_RegisterVolume(instance);
        const uint32_t surfaceKey = WATER_SurfaceKey(instance->streamUnitID);
        if (box != nullptr && qel::RENDER_WaterSurfaces().Find(surfaceKey, instance->introUniqueID) == nullptr) {
            qel::WaterSurfaceEntry entry;
            entry.key = surfaceKey;
            entry.instanceId = instance->introUniqueID;
            const qel::Vector3 c = Centre(data->region, *box);
            entry.boxMin = qel::Vector3(c.x + box->minOffset[0], c.y + box->minOffset[1], c.z + box->minOffset[2]);
            // The entry ends at the water surface but no higher than the box: with topZ 14 a
            // surface of 11.5 gives 11.5, and one of 16 gives 14.
            entry.boxMax = qel::Vector3(c.x + box->maxOffset[0], c.y + box->maxOffset[1],
                                        std::min(data->topZ, data->surfaceZ));
            entry.surface = data->surfaceResource;
            qel::RENDER_WaterSurfaces().Insert(entry);
        }
    }
}

bool WATER_RenderCallback(qel::RenderObject* object, void* volumeData) {
    if (qel::RENDER_CallbacksPaused() || object == nullptr || volumeData == nullptr) return false;
    auto* data = static_cast<WaterVolumeData*>(volumeData);
    // Waves exclude the rest: a volume with this flag returns here without ripple or reflection
    // textures. The phases and amplitudes are the volume's current values, not ones that
    // WATER_ApplyOverrides stores.
    if ((data->flags & kWaterFlagWaves) != 0) {
        object->constants[3] = Lanes(data->waveNumberX);
        object->constants[4] = Lanes(data->waveNumberY);
        object->constants[5] = Lanes(data->wavePhases);
        object->constants[6] = Lanes(data->waveAmplitudes);
        return true;
    }
    // Without a flow map nothing is set, yet the call reports success; the reflection textures
    // below are therefore bound just for flow map volumes.
    if ((data->flags & kWaterFlagFlowMap) == 0) return true;
    const MarkupRecord* box = MarkupItem::GetShapeRecord(data->region);
    if (box != nullptr) {
        const qel::Vector3 at = Centre(data->region, *box);
        const float cx = at.x + (box->minOffset[0] + box->maxOffset[0]) * 0.5f;
        const float cy = at.y + (box->minOffset[1] + box->maxOffset[1]) * 0.5f;
        const float cz = at.z + (box->minOffset[2] + box->maxOffset[2]) * 0.5f;
        // Middle and half extents give a scale and an offset that map the box to 0..1. With cx 20
        // and hx 5 the scale is 0.1 and the offset -1.5, so x 15 gives 0 and x 25 gives 1.
        const float hx = (box->maxOffset[0] - box->minOffset[0]) * 0.5f;
        const float hy = (box->maxOffset[1] - box->minOffset[1]) * 0.5f;
        // A flat box maps nothing: the constant is left as it was.
        if (hx != 0.0f && hy != 0.0f)
            object->constants[4] =
                qel::Vector3(0.5f / hx, 0.5f / hy, 0.5f - 0.5f * cx / hx, 0.5f - 0.5f * cy / hy);
        if (data->surfaceResource != nullptr) {
            object->textures[0] = data->surfaceResource->GetRippleTexture();
            // The frame's disturbances in the surface's own layout.
            qel::WaterDisturbance touches[kMaxWaterDisturbances];
            // The count must not exceed kMaxWaterDisturbances, the size of the array filled here.
            const int32_t count = WaterDisturbanceList_Count();
            const WaterDisturbance* list = WaterDisturbanceList_Get();
            for (int32_t i = 0; i < count; ++i)
                touches[i] = {list[i].position.x, list[i].position.y, list[i].position.z, list[i].radius};
            const float origin[4] = {cx, cy, cz, 0.0f};
            data->surfaceResource->AddDisturbances(touches, count, origin);
        }
    }
    if ((data->flags & kWaterFlagReflection) != 0) {
        if (qel::RenderTextureProvider* provider = qel::RENDER_GetTextureProvider()) {
            object->textures[1] = provider->FirstTexture();
            object->textures[2] = provider->SecondTexture();
        }
    }
    return true;
}
