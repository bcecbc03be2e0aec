#include "data/stream/unit_scene.h"

#include <vector>

#include "core/debug/debug_channels.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_groups.h"
#include "data/stream/stream_relocation.h"
#include "data/stream/stream_unit.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_cells.h"
#include "render/scene/world_scene.h"

namespace {
constexpr uint32_t kLightFlagBits[16] = {0x8,    0x4,    0x2,   0x1,   0x1000, 0x2000, 0x4000, 0x8000,
                                         0x10,   0x20,   0x40,  0x80,  0x100,  0x200,  0x400,  0x800};
}  // namespace

uint32_t LightFlagWord(const uint8_t block[16], const uint8_t shared[3]) {
    uint32_t word = 0;
    for (int i = 0; i < 16; ++i) {
        if (block[i] != 0) word |= kLightFlagBits[i];
    }
    if (shared[0] != 0) word |= 0x1000000u;
    if (shared[1] != 0) word |= 0x2000000u;
    if (shared[2] != 0) word |= 0x80000000u;
    return word;
}

void ApplyLightRecord(SceneLight* light, const LevelLight& record, StreamUnit* unit) {
    if (record.colourEnable != 0) {
        for (int k = 0; k < 3; ++k) light->colour[k] = record.colour[k] * (1.0f / 255.0f);
        light->colour[3] = 1.0f;
    }
    if (record.intensityEnable != 0) light->intensity = record.intensity;
    for (int k = 0; k < 3; ++k) light->radius[k] = record.radius[k];
    light->falloff = record.falloff;
    for (int m = 0; m < 2; ++m) {
        light->attenuationMode[m] = record.attenuationMode[m];
        for (int k = 0; k < 3; ++k) light->attenuation[m][k] = record.attenuation[m][k];
    }
    light->group = record.group;
    light->flagWords[0] = LightFlagWord(record.castFlags, record.sharedFlags);
    light->flagWords[1] = LightFlagWord(record.castFlags + 16, record.sharedFlags);
    light->fade = record.fadeEnable != 0 ? record.fade : 0.0f;
    SceneCellGroup* group = unit ? unit->cellGroup : nullptr;
    light->inGlobalCell = record.resourceKind == kLightResourcePlaced || record.ownCell != 0;
    light->cellGroup = light->inGlobalCell ? nullptr : group;
    light->modes[0] = record.modeBytes[0] != 0 ? 2 : (record.modeBytes[1] != 0 ? 1 : 0);
    light->modes[1] = record.resourceKind != 0 ? record.resourceAttenuation : 0;
    light->draw = record.draw;
    if (record.sort != 0) light->sort = record.sort;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) light->matrix[r][c] = record.matrix[r][c];
    // A light placed by its resource keeps that placement.
    if (record.resourceKind != kLightResourcePlaced && group != nullptr) {
        for (int k = 0; k < 3; ++k) light->matrix[3][k] += group->offset[k];
    }
}

void PreStreamIn(StreamUnit* unit) {
    if (unit == nullptr || unit->IsOverlay() || unit->cellGroup != nullptr || unit->level == nullptr) return;
    LevelRecord* level = unit->level;
    STREAM_RaiseStaticLightFlush();
    Scene_PrepareStreamIn();
    QEL_DPRINTF(g_dcStream, "PreStreamIn(%s)\n", unit->name);

    std::vector<SceneCell> cells;
    const LevelCell* records = level->cells.first.Get();
    for (uint32_t i = 0; records != nullptr && i < level->cells.count; ++i) {
        SceneCell cell;
        for (int k = 0; k < 3; ++k) {
            cell.boxMin[k] = records[i].boxMin[k];
            cell.boxMax[k] = records[i].boxMax[k];
        }
        cell.userData = &records[i];
        cells.push_back(cell);
    }
    SceneCellGroup* group = AddCellGroup(unit->unitId, cells);
    group->firstCellAlwaysVisible =
        (level->settings.flags & kLevelFlagAlwaysVisibleCell) != 0 && level->cells.count == 0;
    unit->cellGroup = group;
    auto* record = new UnitCellGroupRecord;
    record->unit = unit;
    group->userRecord = record;
    for (int k = 0; k < 3; ++k) group->offset[k] = level->baseOffset[k] * kWorldScale;
    group->name = unit->name;
    group->settings = &level->settings;
    if (qel::Scene* scene = SCENE_GetWorldScene(); scene != nullptr && !level->sceneBlock.IsNull()) {
        scene->BeginDeferredLightRelink();
        qel::SceneCellGroup* sceneGroup = scene->AddCellGroup(level->sceneBlock.Get());
        sceneGroup->Translate(qel::Vector4(group->offset[0], group->offset[1], group->offset[2], 0.0f));
        sceneGroup->SetName(unit->name);
        group->sceneGroup = sceneGroup;
    }

    record->portalCells.assign(level->portals.count, 0);
    for (uint32_t i = 0; i < level->portals.count; ++i) {
        const LevelPortal& portal = level->portals.first.Get()[i];
        const LevelSignal* own = STREAM_FindSignalWithID(level, portal.ownSignal);
        if (own != nullptr && (own->flags & kSignalFlagNoPortalCell) != 0) continue;
        const int32_t cell = group->CellAt(portal.position);
        if (cell >= 0) {
            record->portalCells[i] = cell + 1;
        } else {
            QEL_DPRINTF(g_dcStream, "WARNING: no cell found for streamsignal (id=%d) in %s\n", portal.ownSignal,
                        unit->name);
        }
    }
    for (uint32_t i = 0; i < level->lights.count; ++i) {
        const LevelLight& light = level->lights.first.Get()[i];
        SceneLight* sceneLight = Scene_CreateLight();
        sceneLight->enabled = false;
        record->lights.push_back(sceneLight);
        ApplyLightRecord(sceneLight, light, unit);
        sceneLight->entityFlags = light.firstOption != 0 ? 2 : 0;
    }
    STREAM_ClearWorldShift();
}

void PostStreamIn(StreamUnit* unit) {
    if (unit == nullptr || unit->IsOverlay() || unit->cellGroup == nullptr) return;
    QEL_DPRINTF(g_dcStream, "PostStreamIn(%s)\n", unit->name);
    SceneCellGroup* group = unit->cellGroup;
    if (unit->level->cells.count == 0) group->nonOccluding = true;
    group->streamedIn = true;
    std::vector<ScenePortalLink>& pending = Scene_PendingPortalLinks();
    std::vector<ScenePortalLink> ready;
    for (size_t i = 0; i < pending.size();) {
        if (pending[i].a.group->streamedIn && pending[i].b.group->streamedIn) {
            ready.push_back(pending[i]);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (const ScenePortalLink& link : ready) Scene_LinkPortalCells(link.a, link.b);
    if (StreamingCallback* callback = STREAM_GetStreamingCallback()) callback->UnitStreamedIn(unit);
}

void StreamOutUnit(StreamUnit* unit) {
    if (unit == nullptr) return;
    if (StreamingCallback* callback = STREAM_GetStreamingCallback()) callback->UnitStreamedOut(unit);
    if (unit->IsOverlay() || unit->cellGroup == nullptr) {
        unit->cellGroup = nullptr;
        return;
    }
    auto* record = static_cast<UnitCellGroupRecord*>(unit->cellGroup->userRecord);
    for (SceneLight* light : record->lights) Scene_DestroyLight(light);
    delete record;
    RemoveCellGroup(unit->cellGroup);
    unit->cellGroup = nullptr;
}

UnitCellGroupRecord* GetUnitCellGroupRecord(const StreamUnit* unit) {
    if (unit == nullptr || unit->cellGroup == nullptr) return nullptr;
    return static_cast<UnitCellGroupRecord*>(unit->cellGroup->userRecord);
}
