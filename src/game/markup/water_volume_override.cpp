#include "game/markup/water_volume_override.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "data/res/section_span.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/instance.h"
#include "game/markup/enemy_occupancy_map.h"
#include "instance/markup_manager.h"
#include "objects/water_volume.h"
#include "physics/multibody_system.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_water_surface.h"
#include "render/layer/fx_instance.h"
#include "render/layer/render_callbacks.h"

namespace {

constexpr float kLevelSettleGap = 0.1f;
constexpr float kLevelRatePerSecond = 30.0f;
constexpr float kWaveCycle = 188.4955644607544f;   // 60 pi
constexpr uint32_t kGeometryFlags = 4;
constexpr int32_t kGeometryClass = 2;
constexpr int32_t kKillEffectsMode = 1025;

int32_t s_texturedVolumes = 0;

template <class T>
T Load(const uint8_t* payload, uint32_t offset) {
    T v;
    std::memcpy(&v, payload + offset, sizeof v);
    return v;
}

qel::Vector3 Vec4At(const uint8_t* payload, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    return qel::Vector3(Load<float>(payload, x), Load<float>(payload, y), Load<float>(payload, z),
                        Load<float>(payload, w));
}

qel::Vector3 BoxSize(const MarkupRecord& r) {
    return qel::Vector3(std::fabs(r.maxOffset[0] - r.minOffset[0]), std::fabs(r.maxOffset[1] - r.minOffset[1]),
                        std::fabs(r.maxOffset[2] - r.minOffset[2]));
}

qel::Vector3 Centre(const MarkupRecord& r) { return qel::Vector3(r.centre[0], r.centre[1], r.centre[2]); }

// The first time: level, physics box and occupancy from the markup box.
void FirstSetup(Instance* instance, WaterVolumeData* data, const uint8_t* payload) {
    data->settings = payload;
    VQMarkupManager* markup = GetMarkupManager();
    data->markupBox = markup != nullptr ? markup->FindInstanceItem(instance, kMarkupKindWaterVolume) : nullptr;
    const MarkupRecord* record = MarkupItem::GetShapeRecord(data->markupBox);
    if (record != nullptr) {
        const float bottom = record->centre[2] + record->minOffset[2];
        const float top = record->centre[2] + record->maxOffset[2];
        if (bottom != data->bottom) {
            const float shift = bottom - data->bottom;
            // A level that had (nearly) reached its target keeps following it.
            if (data->targetLevel - data->currentLevel <= kLevelSettleGap) data->targetLevel += shift;
            data->currentLevel += shift;
            data->bottom = bottom;
        }
        if (top != data->top) data->top = top;
        if (data->bottom > data->currentLevel) data->currentLevel = data->targetLevel = data->top;
        data->levelRate = (data->targetLevel - data->currentLevel) * kLevelRatePerSecond;

        const qel::Vector3 size = BoxSize(*record);
        if (Geometry* geometry = GetMultibodySystem().CreateGeometry()) {
            void* memory = qel::GetDefaultAllocator()->Alloc(sizeof(GeometryUserRecord), qel::kMemTagMisc);
            geometry->SetFlags(kGeometryFlags);
            if (memory != nullptr) geometry->SetUserData(new (memory) GeometryUserRecord{instance, nullptr});
            geometry->SetCollisionClass(kGeometryClass);
            geometry->InitBox(size, Centre(*record));
            data->geometry = geometry;
        }
        data->rippleTuning[0] = 4.5600001612911e-05f;
        data->rippleTuning[1] = 0.5f;
        data->rippleTuning[2] = 0.01f;
        data->rippleSlots[0] = data->rippleSlots[1] = -1;
        for (float& f : data->flow) f = 0.0f;
        data->flowFlags = 0;
        if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) {
            const qel::Vector3 c = Centre(*record);
            const qel::Vector3 half(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
            map->AddInstanceRecordFor(instance, qel::Vector3(c.x - half.x, c.y - half.y, c.z - half.z),
                                      qel::Vector3(c.x + half.x, c.y + half.y, c.z + half.z));
        }
    }
    FX_KillInstanceEffects(instance, kKillEffectsMode);
}

// The position of the level marker with this number in the instance's unit;
// zero when there is none (or the unit's markers lie outside its data).
qel::Vector3 MarkerPosition(const Instance* instance, int16_t number) {
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    if (unit == nullptr || unit->level == nullptr || unit->level->markerBlock.IsNull()) return {};
    const SectionSpan span(unit->level, unit->levelSize);
    if (!span.Holds(unit->level->markerBlock.Offset(), 1, sizeof(LevelMarkerBlock), 4)) return {};
    const LevelMarkerBlock& block = *unit->level->markerBlock;
    if (!span.Holds(block.markers.Offset(), block.markerCount, sizeof(LevelMarker), 4)) {
        QEL_DPRINTF(g_dcInstance, "Water volume of intro %u: markers outside unit %s\n", instance->introUniqueID,
                    unit->name);
        return {};
    }
    const LevelMarker* markers = block.markers.Get();
    for (uint32_t i = 0; i < block.markerCount; ++i)
        if (markers[i].number == number)
            return qel::Vector3(markers[i].position[0], markers[i].position[1], markers[i].position[2]);
    return {};
}

}  // namespace

void WATER_ReleaseOverrideResources(WaterVolumeData* data) {
    if (data == nullptr) return;
    if (data->geometry != nullptr) {
        if (data->geometry->userData != nullptr) qel::GetDefaultAllocator()->Free(data->geometry->userData);
        data->geometry->SetUserData(nullptr);
        GetMultibodySystem().DestroyGeometry(data->geometry);
        data->geometry = nullptr;
    }
    if (data->surface != nullptr) {
        data->surface->Release();
        data->surface = nullptr;
    }
    if (data->renderCallback != nullptr) {
        qel::RENDER_RemoveCallback(data->renderCallback);
        data->renderCallback = nullptr;
    }
}

int32_t WATER_TexturedVolumeCount() { return s_texturedVolumes; }
void WATER_ResetTexturedVolumeCount() { s_texturedVolumes = 0; }

void WATER_ApplyOverrides(Instance* instance, const uint8_t* payload) {
    WaterVolumeData* data = WATER_GetVolumeData(instance);
    if (data == nullptr) return;
    if (data->geometry == nullptr) FirstSetup(instance, data, payload);

    const float level = Load<float>(payload, 48);
    if (level < 0.0f) {
        data->startEmpty = 1;
    } else if (level > 0.0f) {
        data->currentLevel = data->bottom + level;
    }
    data->targetLevel = data->currentLevel;
    data->levelRate = 0.0f;
    data->markerA = Load<int16_t>(payload, 52);
    data->markerB = Load<int16_t>(payload, 54);
    data->markerPositionA = data->markerPositionB = qel::Vector3();
    data->current[0] = Load<float>(payload, 56);
    data->current[1] = Load<float>(payload, 60);
    data->waveSlot = -1;
    data->soundSetting = Load<int16_t>(payload, 72);
    const int16_t period = Load<int16_t>(payload, 66);
    data->waveRate = period != 0 ? kWaveCycle / static_cast<float>(period) : 0.0f;
    data->waveHeight = static_cast<float>(Load<int16_t>(payload, 64));
    data->waveLength = Load<float>(payload, 68);
    data->flags = Load<uint16_t>(payload, 74);
    data->markerPositionA = MarkerPosition(instance, data->markerA);
    data->markerPositionB = MarkerPosition(instance, data->markerB);
    data->clearedWord = 0;
    data->setting14 = Load<uint16_t>(payload, 14);

    bool wantsCallback = false;
    if ((data->flags & kWaterFlagColours) != 0) {
        data->colourScale = Load<float>(payload, 104);
        data->colours[0] = Vec4At(payload, 108, 116, 124, 132);
        data->colours[1] = Vec4At(payload, 112, 120, 128, 136);
        data->colours[2] = Vec4At(payload, 140, 144, 148, 152);
        data->colours[3] = Vec4At(payload, 156, 160, 164, 168);
        wantsCallback = true;
    }
    if ((data->flags & kWaterFlagTextures) != 0 && !data->counted) {
        data->counted = true;
        ++s_texturedVolumes;
        wantsCallback = true;
    }
    const MarkupRecord* box = MarkupItem::GetShapeRecord(data->markupBox);
    if ((data->flags & kWaterFlagSurface) != 0 && data->surface == nullptr && box != nullptr) {
        const float size[4] = {box->maxOffset[0] - box->minOffset[0], box->maxOffset[1] - box->minOffset[1],
                               box->maxOffset[2] - box->minOffset[2], 0.0f};
        data->surface = qel::GetRenderDevice().CreateWaterSurface(size, Load<float>(payload, 172),
                                                                  Load<float>(payload, 176), Load<float>(payload, 180));
        wantsCallback = wantsCallback || data->surface != nullptr;
    }
    const uint32_t key = Load<uint32_t>(payload, 44);
    if (wantsCallback && data->renderCallback == nullptr && key != 0) {
        auto* record = new qel::RenderCallbackRecord{key, data, &WATER_RenderCallback};
        qel::RENDER_AppendCallback(record);
        data->renderCallback = record;
    }
}

bool WATER_RenderCallback(qel::RenderObject* object, void* volumeData) {
    if (qel::RENDER_CallbacksPaused() || object == nullptr || volumeData == nullptr) return false;
    auto* data = static_cast<WaterVolumeData*>(volumeData);
    if ((data->flags & kWaterFlagColours) != 0) {
        object->constants[3] = data->colours[0];
        object->constants[4] = data->colours[1];
        object->constants[5] = data->runColours[0];
        object->constants[6] = data->runColours[1];
        return true;
    }
    if ((data->flags & kWaterFlagSurface) == 0) return true;
    const MarkupRecord* box = MarkupItem::GetShapeRecord(data->markupBox);
    if (box != nullptr) {
        const float cx = box->centre[0] + (box->minOffset[0] + box->maxOffset[0]) * 0.5f;
        const float cy = box->centre[1] + (box->minOffset[1] + box->maxOffset[1]) * 0.5f;
        const float cz = box->centre[2] + (box->minOffset[2] + box->maxOffset[2]) * 0.5f;
        const float hx = (box->maxOffset[0] - box->minOffset[0]) * 0.5f;
        const float hy = (box->maxOffset[1] - box->minOffset[1]) * 0.5f;
        // A flat box maps nothing: the constant is left as it was.
        if (hx != 0.0f && hy != 0.0f)
            object->constants[4] =
                qel::Vector3(0.5f / hx, 0.5f / hy, 0.5f - 0.5f * cx / hx, 0.5f - 0.5f * cy / hy);
        if (data->surface != nullptr) {
            object->textures[0] = data->surface->GetRippleTexture();
            // The frame's disturbances in the surface's own layout.
            qel::WaterDisturbance touches[kMaxWaterDisturbances];
            const int32_t count = WaterDisturbanceList_Count();
            const WaterDisturbance* list = WaterDisturbanceList_Get();
            for (int32_t i = 0; i < count; ++i)
                touches[i] = {list[i].position.x, list[i].position.y, list[i].position.z, list[i].radius};
            const float origin[4] = {cx, cy, cz, 0.0f};
            data->surface->AddDisturbances(touches, count, origin);
        }
    }
    if ((data->flags & kWaterFlagTextures) != 0) {
        if (qel::RenderTextureProvider* provider = qel::RENDER_GetTextureProvider()) {
            object->textures[1] = provider->FirstTexture();
            object->textures[2] = provider->SecondTexture();
        }
    }
    return true;
}
