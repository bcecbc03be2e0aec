/*
 * Gives a loaded unit its scene entities and water surfaces, and takes them away again before its
 * level data goes. The level records themselves hold the result: each unit object and placed
 * object has a slot for its entity, filled at set-up and emptied at release, so a filled slot
 * means the record is already drawn. Streaming reaches the two main functions through its
 * game-unit hooks. Release also drops the unit's listed stream groups, which needs the level data,
 * and for terrain the cell group, still in place.
 */
#include "render/layer/unit_render.h"

#include <cstring>

#include "core/memory/ref32.h"
#include "data/res/resolve_object.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_groups.h"
#include "data/stream/stream_signals.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "render/layer/render_layer.h"
#include "render/layer/static_model_drawables.h"
#include "render/layer/water_pass.h"
#include "render/layer/water_surfaces.h"
#include "render/scene/cell_group_data.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/world_scene.h"

namespace {

constexpr int32_t kStaticLightingMode = 2;

// Gives null and a count of 0 when the scene block, its header or its object array is absent, so
// callers can loop on the result without checks of their own.
qel::GroupObjectData* PlacedObjects(const LevelRecord* level, uint32_t& count) {
    count = 0;
    const qel::CellGroupData* block = level->sceneBlock.Get();
    const qel::CellGroupHeader* header = block != nullptr ? block->header.Get() : nullptr;
    qel::GroupObjectData* objects = block != nullptr ? block->objects.Get() : nullptr;
    if (header == nullptr || objects == nullptr) return nullptr;
    count = header->objectCount;
    return objects;
}

// The entity of a drawable; the drawable goes when there is no entity for it.
qel::SceneEntity* Place(qel::Scene* scene, qel::IDrawable* drawable, const qel::Matrix4& matrix,
                        qel::SceneCellGroup* group) {
    qel::SceneEntity* entity = scene->CreateEntity();
    if (entity == nullptr) {
        drawable->Release();
        return nullptr;
    }
    // From here the entity holds the drawable, so the caller must not release it on either path.
    // Enabling comes last, once the lighting mode, matrix and home group are set.
    entity->SetLightingMode(kStaticLightingMode);
    entity->SetDrawable(drawable);
    entity->SetMatrix(matrix);
    if (group != nullptr) entity->SetHomeCellGroup(group);
    entity->SetEnabled(true);
    return entity;
}

// A world scene replaced while the unit was in took its entities with it:
// only an entity the current scene still holds is released.
void ReleaseEntity(qel::Scene* scene, qel::Ref32<void>& slot) {
    auto* entity = static_cast<qel::SceneEntity*>(slot.Get());
    // The slot is emptied whether or not the scene still holds the entity, so no stale pointer
    // stays in the record and a later set-up can fill it again.
    slot = nullptr;
    if (entity == nullptr) return;
    // Only the pointer value is compared until a match is found; the entity may already be gone
    // with its old scene, so it must not be read before that.
    for (int32_t i = 0; i < scene->m_entities.Count(); ++i) {
        if (scene->m_entities[i] != entity) continue;
        entity->Release();
        return;
    }
}

// The loaded unit whose level holds the stream group record.
const StreamUnit* UnitOfStreamGroup(const LevelStreamGroup* group) {
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) {
        const StreamUnit* unit = STREAM_GetUnitSlot(i);
        if (unit == nullptr || !unit->InUse() || unit->level == nullptr) continue;
        const LevelStreamGroup* first = unit->level->streamGroups.first.Get();
        // The test is by address: a record belongs to the level whose array it lies in. With a
        // count of 3, first + 2 is inside and first + 3 is not.
        if (first != nullptr && group >= first && group < first + unit->level->streamGroups.count) return unit;
    }
    return nullptr;
}

// The level's listed stream groups: their records go with the level data,
// so none stays listed, whatever else the unit had.
void ReleaseStreamGroups(LevelRecord* level) {
    LevelStreamGroup* links = level->streamGroups.first.Get();
    for (uint32_t i = 0; links != nullptr && i < level->streamGroups.count; ++i)
        if (STREAM_FindStreamGroupIndex(&links[i]) >= 0) STREAM_ReleaseRuntimeTerrainLink(&links[i]);
}

bool HasWaterSurfaces(const StreamUnit* unit) {
    for (const qel::WaterSurfaceListEntry& entry : qel::WATER_SurfaceList())
        if (entry.unit == unit) return true;
    return false;
}

}  // namespace

void STREAM_InitUnitRender(StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr) return;
    // A unit that loads starts the water look afresh.
    qel::WATER_GetViewState().nearWater = false;
    if (unit->IsOverlay()) return;
    if (!HasWaterSurfaces(unit)) qel::WATER_AddUnitSurfaces(unit);
    qel::Scene* scene = SCENE_GetWorldScene();
    if (scene == nullptr) return;
    LevelRecord* level = unit->level;
    LevelUnitObject* objects = level->unitObjects.first.Get();
    for (uint32_t i = 0; objects != nullptr && i < level->unitObjects.count; ++i) {
        LevelUnitObject& record = objects[i];
        // A record with a filled slot is skipped, so a second call for the same unit makes no
        // duplicate entities and only fills slots that are still empty.
        if (record.renderModelId == 0 || !record.entity.IsNull()) continue;
        auto* drawable = new qel::UnitObjectDrawable(&record);
        // Whether the model is there is known only once the drawable is built, so a drawable
        // without one is released here and the slot stays null.
        if (drawable->GetModelInstance() == nullptr) {
            drawable->Release();
            continue;
        }
        qel::Matrix4 matrix;
        std::memcpy(&matrix, record.matrix, sizeof matrix);
        record.entity = qel::Ref32<void>(Place(scene, drawable, matrix, unit->cellGroup));
    }
    uint32_t count = 0;
    qel::GroupObjectData* placed = PlacedObjects(level, count);
    for (uint32_t i = 0; placed != nullptr && i < count; ++i) {
        qel::GroupObjectData& record = placed[i];
        // Here the model can be looked up from the record, so no drawable is built for a placed
        // object that has none.
        if (qel::PlacedObjectRenderModel(&record) == nullptr || !record.entry.IsNull()) continue;
        auto* drawable = new qel::IMFObjectDrawable(&record);
        record.entry = qel::Ref32<void>(Place(scene, drawable, drawable->GetTransform(), unit->cellGroup));
    }
}

void STREAM_ReleaseUnitRender(StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr) return;
    // Done before the world scene is looked at, so the surfaces leave the list even when there is
    // no scene.
    if (!unit->IsOverlay()) qel::WATER_ReleaseUnitSurfaces(unit);
    qel::Scene* scene = SCENE_GetWorldScene();
    LevelRecord* level = unit->level;
    if (scene == nullptr) {
        ReleaseStreamGroups(level);
        return;
    }
    if (!unit->IsOverlay()) {
        LevelUnitObject* objects = level->unitObjects.first.Get();
        for (uint32_t i = 0; objects != nullptr && i < level->unitObjects.count; ++i)
            ReleaseEntity(scene, objects[i].entity);
        uint32_t count = 0;
        qel::GroupObjectData* placed = PlacedObjects(level, count);
        for (uint32_t i = 0; placed != nullptr && i < count; ++i) {
            // The slot is taken as an entity only for records of the drawn kind; the slot of any
            // other kind is left alone.
            const qel::GroupObjectModel* model = placed[i].model.Get();
            if (model != nullptr && model->kind == qel::kGroupObjectModelDrawn) ReleaseEntity(scene, placed[i].entry);
        }
    }
    // An overlay works on its parent's cells, and one without a parent has no group, which leaves
    // only its stream groups to release.
    qel::SceneCellGroup* group = unit->IsOverlay() ? (unit->parent != nullptr ? unit->parent->cellGroup : nullptr)
                                                   : unit->cellGroup;
    if (group == nullptr) {
        ReleaseStreamGroups(level);
        return;
    }
    // An overlay has no cells of its own: the links of its parent's cells
    // stay with the parent.
    if (!unit->IsOverlay()) STREAM_ReleaseCellLinks(group);
    // Runs while the unit still has its level and cell group, since releasing a link finds its
    // cells through both.
    ReleaseStreamGroups(level);
    qelRenderLayer* layer = qelRenderLayer::GetInstance();
    for (uint32_t i = 0; i < group->GetCellCount(); ++i) layer->RemoveReflectionOwner(group->GetCell(i));
}

void STREAM_ReleaseRuntimeTerrainLink(LevelStreamGroup* link) {
    const int32_t index = STREAM_FindStreamGroupIndex(link);
    if (index < 0) return;
    StreamGroupEntry* entry = STREAM_StreamGroupAt(index);
    // The file reference moves from the list entry to this local, so the entry no longer names the
    // file while the cells are cleared and the callback runs. It is given up only after both.
    ResolveObject* resource = entry->resource;
    entry->resource = nullptr;
    if (resource != nullptr && ResourceObject_IsIdle(resource)) {
        const StreamUnit* unit = UnitOfStreamGroup(link);
        qel::SceneCellGroup* group = unit != nullptr ? unit->cellGroup : nullptr;
        // Cells name their stream group by its index in the level's array, so the link's address
        // is turned into that index: a link at first + 2 gives 2, and only cells whose record says
        // 2 are cleared. The -1 goes with a null group, for which the loop does not run.
        const int32_t own = unit != nullptr ? static_cast<int32_t>(link - unit->level->streamGroups.first.Get()) : -1;
        qelRenderLayer* layer = qelRenderLayer::GetInstance();
        for (uint32_t i = 0; group != nullptr && i < group->GetCellCount(); ++i) {
            qel::SceneCell* cell = group->GetCell(i);
            const LevelCell* record = STREAM_CellRecord(cell);
            if (record == nullptr || record->streamGroup != own) continue;
            layer->RemoveReflectionOwner(cell);
            cell->ClearRuntimeTerrain();
        }
        if (StreamingCallback* callback = STREAM_GetStreamingCallback()) callback->StreamGroupDumped(link);
    }
    // Dropping a file still being read cancels the read.
    ReleaseResolveObjectRef(&resource);
    // Looked up again because the callback or the release above may have changed the list, which
    // would make the first index point at another entry or none.
    const int32_t still = STREAM_FindStreamGroupIndex(link);
    if (still >= 0) STREAM_RemoveStreamGroupEntry(still);
}

void RENDER_InstallStreamUnitHooks() {
    StreamUnitGameHooks& hooks = STREAM_GameUnitHooks();
    hooks.initUnitRender = &STREAM_InitUnitRender;
    hooks.releaseUnitRender = &STREAM_ReleaseUnitRender;
}

// Counts filled slots of unit objects only; placed objects are not included.
int32_t STREAM_CountUnitObjectEntities() {
    int32_t count = 0;
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) {
        const StreamUnit* unit = STREAM_GetUnitSlot(i);
        if (unit == nullptr || !unit->InUse() || unit->level == nullptr) continue;
        const LevelUnitObject* objects = unit->level->unitObjects.first.Get();
        for (uint32_t k = 0; objects != nullptr && k < unit->level->unitObjects.count; ++k)
            count += objects[k].entity.IsNull() ? 0 : 1;
    }
    return count;
}
