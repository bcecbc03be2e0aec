/*
 * Connects a streamed unit to the world scene and takes it out again. PreStreamIn builds the
 * unit's cell group, portal cells and lights from the level record and keeps them on a
 * CellGroupUserData attached to the group. PostStreamIn then marks the unit as streamed in and
 * tells the render hook and the streaming callback, and StreamOutUnit undoes the work. The lookups
 * read that same record, so they give null, zero or false where there is no cell group. The sun
 * light view is gathered from the viewer's unit and the units behind its portals.
 */
#include "data/stream/unit_scene.h"

#include <vector>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_groups.h"
#include "data/stream/stream_relocation.h"
#include "data/stream/stream_signals.h"
#include "data/stream/stream_unit.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/backend/pc_light.h"
#include "render/layer/dynamic_light.h"
#include "render/scene/scene_light.h"
#include "render/scene/world_scene.h"

namespace {
SunLightViewerFn s_sunLightViewer = nullptr;

// Entry i is the bit that byte i of a flag block sets; the sixteen entries are distinct and fill
// the low 16 bits.
constexpr uint32_t kLightFlagBits[16] = {0x8,    0x4,    0x2,   0x1,   0x1000, 0x2000, 0x4000, 0x8000,
                                         0x10,   0x20,   0x40,  0x80,  0x100,  0x200,  0x400,  0x800};
}  // namespace

// Any non-zero byte counts as set. With block[0], block[4] and shared[2] set, the word is 0x8 |
// 0x1000 | 0x80000000 = 0x80001008.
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

void ApplyLightRecord(UnitLight& unitLight, const LevelLight& record, StreamUnit* unit) {
    qel::SceneLight* light = unitLight.light;
    if (light == nullptr) return;
    qel::IRenderLight* renderLight = light->GetRenderLight();
    // A colour or intensity that is not enabled leaves the render light's own value. Channels are
    // scaled down by 255: 51 becomes 0.2.
    if (record.colourEnable != 0 && renderLight != nullptr) {
        float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int k = 0; k < 3; ++k) colour[k] = record.colour[k] * (1.0f / 255.0f);
        renderLight->SetColor(colour);
    }
    if (record.intensityEnable != 0 && renderLight != nullptr) renderLight->SetIntensity(record.intensity);
    for (int k = 0; k < 3; ++k) unitLight.radius[k] = record.radius[k];
    unitLight.falloff = record.falloff;
    for (int m = 0; m < 2; ++m) {
        unitLight.attenuationMode[m] = record.attenuationMode[m];
        for (int k = 0; k < 3; ++k) unitLight.attenuation[m][k] = record.attenuation[m][k];
    }
    unitLight.group = record.group;
    // castFlags holds two blocks of 16 bytes, the first for mask A and the second for mask B; the
    // three shared flags go into both.
    light->SetMaskA(LightFlagWord(record.castFlags, record.sharedFlags));
    light->SetMaskB(LightFlagWord(record.castFlags + 16, record.sharedFlags));
    unitLight.fade = record.fadeEnable != 0 ? record.fade : 0.0f;
    qel::SceneCellGroup* group = unit ? unit->cellGroup : nullptr;
    // A light placed by its resource or with its own cell is homed in the scene's group 0, the
    // others in the unit's group.
    const bool inGlobalCell = record.resourceKind == kLightResourcePlaced || record.ownCell != 0;
    light->SetHomeCellGroup(inGlobalCell ? light->GetScene()->GetCellGroup(0) : group);
    // Level lights are static: they walk from their cell once placed,
    // rather than being lit by each pass.
    light->SetLightingMode(0);
    light->SetCellMode(record.modeBytes[0] != 0 ? qel::kLightCellModeStartCell
                                                : (record.modeBytes[1] != 0 ? qel::kLightCellModeOwnGroup
                                                                            : qel::kLightCellModeFree));
    unitLight.attenuationWord = record.resourceKind != 0 ? record.resourceAttenuation : 0;
    unitLight.draw = record.draw;
    // A sort of 0 keeps the value the unit light already has.
    if (record.sort != 0) unitLight.sort = record.sort;
    qel::Matrix4 matrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix.m[r][c] = record.matrix[r][c];
    // A light placed by its resource keeps that placement.
    if (record.resourceKind != kLightResourcePlaced && group != nullptr) {
        // Row 3 of the matrix is the translation, so a record at x = 10 in a unit moved by 100
        // ends at x = 110.
        const qel::Vector4& offset = *group->GetOffset();
        for (int k = 0; k < 3; ++k) matrix.m[3][k] += (&offset.x)[k];
    }
    light->SetMatrix(matrix);
}

void PreStreamIn(StreamUnit* unit) {
    // An existing cell group means the unit is already in the scene, so a repeated call does not
    // add it twice.
    if (unit == nullptr || unit->IsOverlay() || unit->cellGroup != nullptr || unit->level == nullptr) return;
    LevelRecord* level = unit->level;
    qel::Scene* scene = SCENE_GetWorldScene();
    // A unit without a scene block takes no part in the scene.
    if (scene == nullptr || level->sceneBlock.IsNull()) return;
    STREAM_RaiseStaticLightFlush();
    QEL_DPRINTF(g_dcStream, "PreStreamIn(%s)\n", unit->name);

    // The flag bits the group builds with: a unit whose one cell is always
    // visible and that has no group BSP links that cell with the exterior.
    qel::CellGroupData& data = *level->sceneBlock;
    if ((level->settings.flags & kLevelFlagAlwaysVisibleCell) != 0 && data.header->bspNodeCount == 0 &&
        data.header->cellCount != 0)
        data.cells.Get()[0]->desc->flags |= qel::kCellLinkExterior;
    scene->BeginDeferredLightRelink();
    qel::SceneCellGroup* group = scene->AddCellGroup(&data);
    auto* record = new CellGroupUserData;
    record->unit = unit;
    group->SetUserData(record);
    const LevelCell* records = level->cells.first.Get();
    // Cells and records are paired by index. When the counts differ only the shared part gets a
    // record, and STREAM_CellRecord gives null for a cell without user data.
    for (uint32_t i = 0; records != nullptr && i < level->cells.count && i < group->GetCellCount(); ++i) {
        auto* cellData = new CellUserData;
        cellData->record = &records[i];
        group->GetCell(i)->SetUserData(cellData);
    }
    // The group has to be in its final place before the portals look up their cells and
    // ApplyLightRecord reads its offset.
    group->Translate(qel::Vector4(level->baseOffset[0] * kWorldScale, level->baseOffset[1] * kWorldScale,
                                  level->baseOffset[2] * kWorldScale, 0.0f));
    group->SetName(unit->name);
    // The scene reads a group's user word as the reference to the ambient
    // probe its cells share; a unit brings none (its id is on the user data).
    group->SetUserWord(0);
    unit->cellGroup = group;

    // One entry per portal, so portal i has its cell at index i; it stays null when the portal's
    // own signal opts out or no cell is found at the position.
    record->portalCells.assign(level->portals.count, nullptr);
    for (uint32_t i = 0; i < level->portals.count; ++i) {
        const LevelPortal& portal = level->portals.first.Get()[i];
        const LevelSignal* own = STREAM_FindSignalWithID(level, portal.ownSignal);
        if (own != nullptr && (own->flags & kSignalFlagNoPortalCell) != 0) continue;
        const qel::Vector4 at(portal.position[0], portal.position[1], portal.position[2], 0.0f);
        if (qel::SceneCell* cell = scene->FindCell(at)) {
            record->portalCells[i] = cell;
        } else {
            QEL_DPRINTF(g_dcStream, "WARNING: no cell found for streamsignal (id=%d) in %s\n", portal.ownSignal,
                        unit->name);
        }
    }
    for (uint32_t i = 0; i < level->lights.count; ++i) {
        const LevelLight& light = level->lights.first.Get()[i];
        // Made from its light item; without one (none named, or not loaded)
        // the light keeps the defaults and has no render light.
        qel::ILightResource* resource = LightItem_GetResource(light.lightItem);
        if (resource == nullptr && light.lightItem != 0)
            QEL_DPRINTF(g_dcStream, "WARNING: light %u of %s: light item %04X is not loaded\n", i, unit->name,
                        light.lightItem);
        // One entry per light record, even for a light that could not be
        // made: the unit light records and the relocation address the table
        // by the record's index.
        record->lights.push_back(UnitLight{});
        qel::SceneLight* sceneLight = scene->CreateSceneLight(resource);
        if (sceneLight == nullptr) {
            QEL_DPRINTF(g_dcStream, "WARNING: no scene light for light %u of %s\n", i, unit->name);
            continue;
        }
        sceneLight->SetEnabled(false);
        record->lights.back().light = sceneLight;
        ApplyLightRecord(record->lights.back(), light, unit);
        sceneLight->SetFlags(light.firstOption != 0 ? 2 : 0, 0xFFFFFFFFu);
        // Made disabled so that applying the record links nothing; a light
        // a script has not switched off is then enabled and links (queued
        // for the flush, since the relinks are deferred).
        if (light.disabled == 0) sceneLight->SetEnabled(true);
    }
    STREAM_ClearWorldShift();
}

void PostStreamIn(StreamUnit* unit) {
    // A unit that PreStreamIn gave no cell group stops here, so neither the hook nor the callback
    // hears of it.
    if (unit == nullptr || unit->IsOverlay() || unit->cellGroup == nullptr) return;
    QEL_DPRINTF(g_dcStream, "PostStreamIn(%s)\n", unit->name);
    CellGroupUserData* record = GetUnitCellGroupRecord(unit);
    if (unit->level->cells.count == 0) record->nonOccluding = true;
    record->streamedIn = true;
    if (STREAM_GameUnitHooks().initUnitRender != nullptr) STREAM_GameUnitHooks().initUnitRender(unit);
    if (StreamingCallback* callback = STREAM_GetStreamingCallback()) callback->UnitStreamedIn(unit);
}

void StreamOutUnit(StreamUnit* unit) {
    if (unit == nullptr) return;
    // The callback runs first, while the cell group and lights still exist. Unlike in
    // PostStreamIn, it is also called for overlays and units without a group.
    if (StreamingCallback* callback = STREAM_GetStreamingCallback()) callback->UnitStreamedOut(unit);
    if (unit->IsOverlay() || unit->cellGroup == nullptr) {
        unit->cellGroup = nullptr;
        return;
    }
    CellGroupUserData* record = GetUnitCellGroupRecord(unit);
    // Entries of lights that could not be made are null. The lights go before the group because
    // their list sits on the record that the group's release frees.
    for (UnitLight& light : record->lights)
        if (light.light != nullptr) light.light->Release();
    record->lights.clear();
    // The render side released the unit's cross-unit links already when it
    // is installed; without it they must not outlive the cells either.
    STREAM_ReleaseCellLinks(unit->cellGroup);
    // The group's release drops the last reference on the record.
    unit->cellGroup->Release();
    unit->cellGroup = nullptr;
}

CellGroupUserData* GetUnitCellGroupRecord(const StreamUnit* unit) {
    if (unit == nullptr || unit->cellGroup == nullptr) return nullptr;
    return static_cast<CellGroupUserData*>(unit->cellGroup->GetUserData());
}

const LevelCell* STREAM_CellRecord(const qel::SceneCell* cell) {
    if (cell == nullptr || cell->GetUserData() == nullptr) return nullptr;
    return static_cast<const CellUserData*>(cell->GetUserData())->record;
}

const LevelCell* STREAM_FindCellRecord(const StreamUnit* unit, const float position[3]) {
    if (unit == nullptr || unit->cellGroup == nullptr) return nullptr;
    return STREAM_CellRecord(unit->cellGroup->FindCell(qel::Vector4(position[0], position[1], position[2], 0.0f)));
}

void STREAM_GetUnitOffset(const StreamUnit* unit, float offset[3]) {
    // Zeroed first, so a caller can add the offset without checking for a group.
    offset[0] = offset[1] = offset[2] = 0.0f;
    if (unit == nullptr || unit->cellGroup == nullptr) return;
    const qel::Vector4& o = *unit->cellGroup->GetOffset();
    offset[0] = o.x;
    offset[1] = o.y;
    offset[2] = o.z;
}

bool STREAM_GetUnitSunLight(const StreamUnit* unit, qel::SunLightRecord& out) {
    if (unit == nullptr) return false;
    // A unit with a parent answers with the parent's sun light; out is left untouched when the
    // result is false.
    const CellGroupUserData* record = GetUnitCellGroupRecord(unit->parent != nullptr ? unit->parent : unit);
    if (record == nullptr || record->sunLight.light == nullptr) return false;
    out = record->sunLight;
    return true;
}

void STREAM_SetSunLightViewer(SunLightViewerFn viewer) { s_sunLightViewer = viewer; }

StreamUnit* STREAM_GetViewerUnit() {
    int32_t unitId = -1;
    if (s_sunLightViewer == nullptr || !s_sunLightViewer(unitId)) return nullptr;
    StreamUnit* unit = STREAM_GetStreamUnitWithID(unitId);
    // Falls back to the current unit when the viewer's unit is not loaded. With no viewer
    // function, or one that returns false, there is no fallback.
    if (unit == nullptr || unit->loadState != kStreamUnitLoaded) unit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    return unit != nullptr && unit->loadState == kStreamUnitLoaded ? unit : nullptr;
}

bool STREAM_GatherSunLightView(qel::SunLightUnitView& viewer, qel::DynArray<qel::SunLightUnitView>& beyond) {
    const StreamUnit* unit = STREAM_GetViewerUnit();
    if (unit == nullptr || unit->level == nullptr) return false;
    viewer = qel::SunLightUnitView{};
    viewer.weight = unit->blendWeight;
    // Without a sun light the record keeps its default, and the view still carries the unit's
    // weight.
    STREAM_GetUnitSunLight(unit, viewer.record);
    const LevelPortal* portals = unit->level->portals.first.Get();
    for (uint32_t i = 0; portals != nullptr && i < unit->level->portals.count; ++i) {
        // The link is a slot number plus one, with 0 for none: link 3 is slot 2.
        const uint32_t link = portals[i].link;
        const StreamUnit* far = link != 0 ? STREAM_GetUnitSlot(static_cast<int32_t>(link) - 1) : nullptr;
        // A NaN weight fails the > 0 test and is skipped like a zero one.
        if (far == nullptr || far->level == nullptr || far->loadState != kStreamUnitLoaded ||
            (far->flags & kStreamUnitSetUp) == 0 || !(far->blendWeight > 0.0f))
            continue;
        qel::SunLightUnitView view;
        view.weight = far->blendWeight;
        STREAM_GetUnitSunLight(far, view.record);
        // Views are added to what beyond already holds, one per portal, so a unit behind two
        // portals appears twice.
        beyond.Append(view);
    }
    return true;
}
