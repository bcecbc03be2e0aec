/*
 * Takes a fixed table of unit slots through their life: free, loading, loaded, freeing and free
 * again. A load request fills a slot and queues the file; the load callback measures the level
 * section, and STREAM_UnitLoaded checks it, puts its data in place and connects the unit to the
 * other systems. STREAM_DumpUnit undoes those connections while the level data is still there, and
 * STREAM_FreeUnitResources later lets the file go and frees the slot. Other systems are reached
 * through hooks that may be null. gGT.currentUnitId names the main unit; overlays hang on a parent
 * unit.
 */
#include "data/stream/stream_unit.h"
#include "data/stream/level_scene_block.h"
#include "data/stream/stream_signals.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/fields/vector_field.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/multi_file_system.h"
#include "data/res/resolve_object.h"
#include "data/res/resolve_section.h"
#include "data/stream/intro_deps_manager.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_groups.h"
#include "data/stream/stream_relocation.h"
#include "data/stream/unit_dump_queue.h"
#include "data/stream/unit_effect_groups.h"
#include "data/stream/unit_scene.h"
#include "data/res/section_span.h"
#include "input/input_devices.h"
#include "instance/record/game_notifier.h"
#include "instance/markup/markup_manager.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/level_keyed_registry.h"
#include "physics/physics_world.h"
#include "data/objects/object_tracker.h"
#include "render/layer/fx_instance.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"

namespace {

// Slots never move, so a slot's address can serve as the load callback's user data, and its index
// plus one as a portal's link.
StreamUnit s_streamUnits[kStreamUnitSlotCount];
// Set by STREAM_LoadUnit and read when a load ends, where it holds back the requestObjects and
// queueSavedInstances hooks.
bool s_setupOff = false;
StreamUnitHooks s_unitHooks;
// Compared with each unit's wantedStamp: a unit whose stamp differs is dropped by
// STREAM_DumpUnwantedUnits, unless it is detached.
int32_t s_passCounter = 0;
bool s_dumpInProgress = false;
bool s_worldChanged = false;
StreamCorruptHandler s_corruptHandler = nullptr;

constexpr float kDetachedOffset[3] = {32000.0f, 32000.0f, -32000.0f};

void CopyName(char (&dst)[120], const char* name) {
    std::snprintf(dst, sizeof dst, "%s", name ? name : "");
}

void SetMainLevelName(const char* name) { std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", name); }

// A slot in the freeing state does not count as free: it holds its file until
// STREAM_FreeUnitResources has run, so a table full of dumped units gives null here.
StreamUnit* FirstFreeSlot() {
    for (StreamUnit& unit : s_streamUnits) {
        if (unit.loadState == kStreamUnitFree) return &unit;
    }
    return nullptr;
}

// Leaves resource and loadBuffer alone, so callers release them first or set them afresh.
void ClearSlot(StreamUnit* unit) {
    unit->loadState = kStreamUnitFree;
    unit->flags = 0;
    unit->overlayHold = 0;
    unit->level = nullptr;
    unit->levelSize = 0;
    unit->parent = nullptr;
    unit->cellGroup = nullptr;
    unit->scriptObject = nullptr;
}

void ReleaseLoadBuffer(StreamUnit* unit) {
    if (unit->loadBuffer != nullptr) qel::GetDefaultAllocator()->Free(unit->loadBuffer);
    unit->loadBuffer = nullptr;
}

// Bytes of the section holding the level record: the data size its section
// record gives, never more than the handler holds at its data pointer. The
// handler's own size is the allocator's block, which outside sanitizer builds is
// rounded up past what the file wrote (a handler's resource size may also count
// a header that lies before the data, as data-table items do).
uint32_t LevelSectionSize(ResolveObject* resource, const void* level) {
    if (resource == nullptr || level == nullptr) return 0;
    // Looks for the entry whose base pointer is the level. No such entry, or one whose data starts
    // somewhere other than its base, gives 0, and CheckLevel then refuses the unit.
    for (const ResolveTableEntry& entry : resource->GetResourceTable()) {
        ResolveSection* handler = GetSectionHandler(entry.type);
        if (handler == nullptr || entry.handle == kResHandleNone || entry.handle == kResHandleNew) continue;
        if (handler->GetBaseResourcePointer(entry.handle) != level) continue;
        if (handler->GetResourceDataPointer(entry.handle) != level) return 0;
        return std::min(entry.dataSize, handler->GetResourceDataSize(entry.handle));
    }
    return 0;
}

// A level that cannot be right: the handler (by default the fatal path with the
// message); when it returns, the slot is given up as if it had never loaded.
void RejectUnit(StreamUnit* unit, const char* message) {
    // Called while the slot is still filled, so the name is valid. The message may sit in the
    // caller's local buffer, so a handler that wants to keep it has to copy it.
    if (s_corruptHandler != nullptr) {
        s_corruptHandler(unit->name, message);
    } else {
        ShowFatalErrorAndExit(message);
    }
    // From here on the slot is given up and unit->level becomes null, so a caller must stop work
    // on the unit.
    ReleaseResolveObjectRef(&unit->resource);
    ReleaseLoadBuffer(unit);
    ClearSlot(unit);
    s_setupOff = false;
    if (UnitDumpQueue* queue = STREAM_GetUnitDumpQueue()) queue->loadingUnitId = -1;
}

// Stands between the file's data and the code that follows the record's counts and references. The
// order matters: four bytes must be there before the version is read, and the version must match
// before LevelRecord_Check relies on the layout. Whenever this returns false, RejectUnit has
// already given up the slot.
bool CheckLevel(StreamUnit* unit) {
    char message[512];
    if (unit->level == nullptr || unit->levelSize < sizeof(uint32_t)) {
        std::snprintf(message, sizeof message, "Unit %s is corrupt: no level record", unit->name);
        RejectUnit(unit, message);
        return false;
    }
    // The version word comes first, before anything of the record is used or moved.
    if (unit->level->version != kLevelRecordVersion) {
        std::snprintf(message, sizeof message, "Wrong version number (%X) for unit %s, code is at version %x.\n",
                      unit->level->version, unit->name, kLevelRecordVersion);
        RejectUnit(unit, message);
        return false;
    }
    std::string why;
    if (!LevelRecord_Check(unit->level, unit->levelSize, &why)) {
        std::snprintf(message, sizeof message, "Unit %s is corrupt: %s", unit->name, why.c_str());
        RejectUnit(unit, message);
        return false;
    }
    // A probe set that fails its check counts as absent; the unit loads.
    const char* probeWhy = nullptr;
    if (!LevelSceneBlock_CheckProbeSet(SectionSpan(unit->level, unit->levelSize), unit->level->sceneBlock, &probeWhy)) {
        QEL_DPRINTF(g_dcStream, "Unit %s: ambient probe set ignored: %s\n", unit->name, probeWhy);
        unit->level->sceneBlock->dataWord = 0;
    }
    // Names of neighbours are cut at their field; links are the game's to write.
    for (uint32_t i = 0; i < unit->level->portals.count; ++i) {
        LevelPortal& portal = unit->level->portals.first.Get()[i];
        portal.unitName[sizeof portal.unitName - 1] = '\0';
        portal.link = 0;
    }
    // So are the effect groups' carrier words: a file's would name some other
    // instance slot, or none at all.
    for (uint32_t i = 0; i < unit->level->pointGroups.count; ++i) {
        LevelPointGroup& group = unit->level->pointGroups.first.Get()[i];
        group.carrier = 0;
        group.carrierSerial = 0;
    }
    return true;
}

void SubtractBaseOffset(float v[], const float base[4]) {
    for (int k = 0; k < 3; ++k) v[k] -= base[k];
}

void OnMainUnitLoaded(void* base, void* userData, void*, ResolveObject* object) {
    auto* unit = static_cast<StreamUnit*>(userData);
    // QueueLoad gave the loader the address of unit->level, so it may be filled already; base is
    // used when it is not.
    if (unit->level == nullptr) unit->level = static_cast<LevelRecord*>(base);
    unit->levelSize = LevelSectionSize(object, unit->level);
    // The id is read ahead of CheckLevel, so the section must at least reach the shortest record
    // size. A shorter one is left to CheckLevel.
    if (unit->level != nullptr && unit->levelSize >= kLevelRecordShortestSize) {
        unit->unitId = unit->level->unitId;
        // Must come before STREAM_UnitLoaded, which compares the two ids to set the main flag and
        // to avoid hooking the main unit to itself.
        gGT.currentUnitId = unit->unitId;
    }
    // Input held while the level loaded must not act in it.
    INPUT_ClearAllControllers();
    STREAM_UnitLoaded(unit);
    // The main unit's own environment starts at full weight.
    if (unit->loadState == kStreamUnitLoaded) STREAM_ActivateLevelAreaBlend(unit->level, unit->unitId, -1.0f);
}

void OnStreamedUnitLoaded(void* base, void* userData, void*, ResolveObject* object) {
    auto* unit = static_cast<StreamUnit*>(userData);
    if (unit->level == nullptr) unit->level = static_cast<LevelRecord*>(base);
    unit->levelSize = LevelSectionSize(object, unit->level);
    // Replaces the id taken from the portal, or an overlay's -1, with the one in the record.
    if (unit->level != nullptr && unit->levelSize >= kLevelRecordShortestSize) unit->unitId = unit->level->unitId;
    STREAM_UnitLoaded(unit);
    if (unit->loadState == kStreamUnitLoaded && unit->unitId == gGT.currentUnitId) SetMainLevelName(unit->name);
}

// Queues the read of a slot's file; a file that cannot be requested frees the slot.
bool QueueLoad(StreamUnit* unit, ResolveCallback callback) {
    char path[512];
    STREAM_MakeResPath(path, sizeof path, unit->name);
    unit->resource = ResolveObject::Load(path, callback, unit, nullptr, reinterpret_cast<void**>(&unit->level), 2);
    if (unit->resource != nullptr) {
        // A file still held (by a dumped slot waiting to be freed) is shared and
        // complete: no read runs, so its load ends here.
        if (!unit->resource->IsLoading()) callback(unit->level, unit, nullptr, unit->resource);
        // True says only that the request was accepted. The callback may already have run and
        // rejected the unit, so loadState tells how the slot stands.
        return true;
    }
    QEL_DPRINTF(g_dcStream, "Unit file %s could not be read\n", path);
    ClearSlot(unit);
    return false;
}

// Adds one region for the whole unit and one for each cell whose record has field elements of its
// own. They are registered under the unit id, by which STREAM_DumpUnit removes them again.
void RegisterEnvironment(StreamUnit* unit) {
    LevelRecord* level = unit->level;
    const qel::VectorFieldDef* environment = level->settings.environment.Get();
    if (environment != nullptr && environment->elementCount != 0) {
        qel::gVectorFieldSet.AddRegion(unit->unitId, qel::kVectorFieldUnit, environment, nullptr, nullptr, nullptr);
    }
    if (unit->cellGroup == nullptr) return;
    for (uint32_t i = 0; i < unit->cellGroup->GetCellCount(); ++i) {
        const LevelCell* record = STREAM_CellRecord(unit->cellGroup->GetCell(i));
        if (record == nullptr) continue;
        const qel::VectorFieldDef* def = record->environment.Get();
        if (def != nullptr && def->elementCount != 0)
            qel::gVectorFieldSet.AddRegion(unit->unitId, qel::kVectorFieldCell, def, nullptr, record, nullptr);
    }
}


// The unit's collision meshes become its slot's mesh group in the physics
// world (the level check has bounded every array and link they name).
void SetUnitMeshGroup(StreamUnit* unit) {
    // The slot index is the group number, the same one STREAM_DumpUnit clears. Meshes past
    // maxMeshesPerGroup are left out, and a unit without meshes passes a count of 0.
    MultibodySystemImpl* world = PeekMultibodySystem();
    if (world == nullptr) return;
    const LevelCollisionMeshBlock* block = unit->level->collisionMeshes.Get();
    const CollisionMesh* meshes[MultibodySystemImpl::maxMeshesPerGroup];
    int32_t count = 0;
    for (uint32_t i = 0; block != nullptr && i < block->count && count < MultibodySystemImpl::maxMeshesPerGroup; ++i)
        meshes[count++] = &block->meshes[i].mesh;
    world->SetMeshGroup(STREAM_GetUnitSlotIndex(unit), meshes, count);
}

// Ignores case: "night_Dock" ends with "dock". A suffix longer than the text fails the length test
// first, which keeps text + n - m inside the string.
bool EndsWith(const char* text, const char* suffix) {
    const size_t n = std::strlen(text), m = std::strlen(suffix);
    return m <= n && strcasecmp(text + n - m, suffix) == 0;
}

// Overlays are tied to a unit by name: a marked request whose name ends with the unit's name is
// loaded with that unit as parent. A request that already has a unit is passed over; one that
// fails keeps a null unit, so a later load can try it again.
void StartOverlayRequests(StreamUnit* unit) {
    UnitDumpQueue* queue = STREAM_GetUnitDumpQueue();
    if (queue == nullptr) return;
    for (UnitOverlayList* list : queue->lists) {
        for (UnitOverlayRequest& request : list->requests) {
            if ((request.flags & kOverlayRequestStart) == 0 || request.unit != nullptr) continue;
            if (!EndsWith(request.name.c_str(), unit->name)) continue;
            request.unit = STREAM_LoadOverlayUnit(request.name.c_str(), unit);
            if (request.unit != nullptr && (request.flags & kOverlayRequestClearHold) != 0) request.unit->overlayHold = 0;
        }
    }
}

}  // namespace

StreamUnit* STREAM_GetUnitSlot(int32_t index) {
    return (index >= 0 && index < kStreamUnitSlotCount) ? &s_streamUnits[index] : nullptr;
}

// Counts the bytes from an address to the end of the level section it lies in. In a section at
// 0x1000 of 0x200 bytes, the address 0x1180 gives 0x80. An address in no section gives 0.
uint32_t STREAM_LevelBytesFrom(const void* at) {
    const auto* p = static_cast<const uint8_t*>(at);
    for (const StreamUnit& unit : s_streamUnits) {
        if (unit.level == nullptr || unit.levelSize == 0) continue;
        const auto* begin = reinterpret_cast<const uint8_t*>(unit.level);
        if (p < begin || p >= begin + unit.levelSize) continue;
        return static_cast<uint32_t>(begin + unit.levelSize - p);
    }
    return 0;
}

// Adding 1 to the result gives a portal link value, so the -1 for a pointer outside the table
// turns into 0, no link.
int32_t STREAM_GetUnitSlotIndex(const StreamUnit* unit) {
    if (unit < s_streamUnits || unit >= s_streamUnits + kStreamUnitSlotCount) return -1;
    return static_cast<int32_t>(unit - s_streamUnits);
}

// Sees loaded units only: one that is still loading or already being dumped is not found, even if
// its id matches.
StreamUnit* STREAM_GetStreamUnitWithID(int32_t id) {
    for (StreamUnit& unit : s_streamUnits) {
        if (unit.loadState == kStreamUnitLoaded && unit.unitId == id) return &unit;
    }
    return nullptr;
}

LevelRecord* STREAM_GetLevelWithID(int32_t id) {
    StreamUnit* unit = STREAM_GetStreamUnitWithID(id);
    return unit ? unit->level : nullptr;
}

float STREAM_SampleUnitHeightField(const void*, const qel::Vector3&) { return kNoHeightField; }

StreamUnit* STREAM_GetStreamUnitByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (StreamUnit& unit : s_streamUnits) {
        if (unit.InUse() && strcasecmp(unit.name, name) == 0) return &unit;
    }
    return nullptr;
}

// More than a lookup: a loaded unit is also put to use. With a portal it is hooked to the main
// unit; without one it becomes the main unit, and the level name and current id change with it. A
// unit found in the table but not yet loaded is returned untouched.
StreamUnit* STREAM_FindUnitByName(const char* name, LevelPortal* portal) {
    StreamUnit* unit = STREAM_GetStreamUnitByName(name);
    if (unit == nullptr || unit->loadState != kStreamUnitLoaded) return unit;
    unit->wantedStamp = 0;
    if (portal != nullptr) {
        StreamUnit* mainUnit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
        if (unit != mainUnit) STREAM_HookUnitSignals(unit, mainUnit);
    } else {
        SetMainLevelName(unit->name);
        gGT.currentUnitId = unit->unitId;
    }
    return unit;
}

// Adds no separator, so the data root has to bring its own: root "data/" and name "dock" give
// "data/dock.res". A path longer than the buffer is cut.
void STREAM_MakeResPath(char* buffer, uint32_t size, const char* name) {
    std::snprintf(buffer, size, "%s%s.res", GetResolveDataRoot(), name ? name : "");
}

// A null portal asks for the main unit, any other for the neighbour behind that portal. A unit
// already in the table is returned without a new read.
StreamUnit* STREAM_LoadUnit(const char* name, LevelPortal* portal, bool setup) {
    s_setupOff = !setup;
    const int32_t id = portal ? static_cast<int32_t>(portal->unitId) : -1;
    if (StreamUnit* found = STREAM_FindUnitByName(name, portal)) return found;
    StreamUnit* unit = FirstFreeSlot();
    if (unit == nullptr) {
        QEL_DPRINTF(g_dcStream, "STREAM_LoadUnit(%s): no free unit slot\n", name);
        return nullptr;
    }
    ClearSlot(unit);
    unit->loadState = kStreamUnitLoading;
    CopyName(unit->name, name);
    unit->unitId = id;
    unit->wantedStamp = 0;
    unit->loadBuffer = nullptr;
    if (portal != nullptr) {
        portal->link = 0;
        return QueueLoad(unit, &OnStreamedUnitLoaded) ? unit : nullptr;
    }
    SetMainLevelName(unit->name);
    // Still -1 here, as there is no portal to give an id; OnMainUnitLoaded puts in the one from
    // the file.
    gGT.currentUnitId = unit->unitId;
    return QueueLoad(unit, &OnMainUnitLoaded) ? unit : nullptr;
}

// Tests for the file before taking a slot, so a missing overlay leaves the table as it was.
StreamUnit* STREAM_LoadOverlayUnit(const char* name, StreamUnit* parent) {
    if (StreamUnit* found = STREAM_GetStreamUnitByName(name)) return found;
    char path[512];
    STREAM_MakeResPath(path, sizeof path, name);
    qel::FileSystem* fs = GetMultiFileSystem();
    if (fs == nullptr || !fs->FileExists(path)) {
        QEL_DPRINTF(g_dcStream, "STREAM_LoadOverlayUnit(%s): %s does not exist", name, path);
        return nullptr;
    }
    StreamUnit* unit = FirstFreeSlot();
    if (unit == nullptr) {
        QEL_DPRINTF(g_dcStream, "STREAM_LoadOverlayUnit(%s): no free unit slot\n", name);
        return nullptr;
    }
    ClearSlot(unit);
    unit->loadState = kStreamUnitLoading;
    CopyName(unit->name, name);
    unit->unitId = -1;
    unit->wantedStamp = 0;
    unit->overlayHold = 1;
    unit->loadBuffer = nullptr;
    // Needed before QueueLoad, whose callback may run at once: STREAM_UnitLoaded places an overlay
    // by its parent.
    unit->parent = parent;
    QEL_DPRINTF(g_dcStream, "Streaming: %s\n", name);
    return QueueLoad(unit, &OnStreamedUnitLoaded) ? unit : nullptr;
}

namespace {

// The unit's markup records and sources become markup items; each record is
// checked against the level section first, so a bad one is skipped alone.
void AddUnitMarkup(StreamUnit* unit) {
    VQMarkupManager* markup = GetMarkupManager();
    LevelRecord* level = unit->level;
    if (markup == nullptr || level == nullptr) return;
    const SectionSpan span(level, unit->levelSize);
    const int32_t records = static_cast<int32_t>(level->markupBoxes.count);
    QEL_DPRINTF(g_dcStream, "Adding %d markup items for %s\n", records, unit->name);
    // Its lines must lie on its own collision meshes (a unit without any
    // has nothing to check them against).
    const LevelCollisionMeshBlock* block = level->collisionMeshes.Get();
    std::vector<const CollisionMesh*> meshes;
    for (uint32_t i = 0; block != nullptr && i < block->count; ++i) meshes.push_back(&block->meshes[i].mesh);
    const MarkupSurfaces surfaces{meshes.data(), static_cast<int32_t>(meshes.size())};
    markup->AddMarkupRecords(level->markupBoxes.first.Get(), records, 0xFFFFFFFFu, nullptr, &span, unit->name,
                             &surfaces);
    const int32_t sources = static_cast<int32_t>(level->markupPolylines.count);
    QEL_DPRINTF(g_dcStream, "Adding %d markup2 items for %s\n", sources, unit->name);
    for (int32_t i = 0; i < sources; ++i)
        markup->AddMarkupSource(unit, &level->markupPolylines.first.Get()[i], &span, i);
}

// Records and sources are named by their addresses in the level section, so this has to run while
// unit->level is still set.
void RemoveUnitMarkup(StreamUnit* unit) {
    VQMarkupManager* markup = GetMarkupManager();
    const LevelRecord* level = unit->level;
    if (markup == nullptr || level == nullptr) return;
    const int32_t records = static_cast<int32_t>(level->markupBoxes.count);
    markup->ForgetRecordRange(level->markupBoxes.first.Get(), level->markupBoxes.count);
    QEL_DPRINTF(g_dcStream, "Removing %d markup items for %s\n", records, unit->name);
    markup->RemoveMarkupRecords(level->markupBoxes.first.Get(), records, nullptr);
    const int32_t sources = static_cast<int32_t>(level->markupPolylines.count);
    QEL_DPRINTF(g_dcStream, "Removing %d markup2 items for %s\n", sources, unit->name);
    markup->RemoveMarkupSources(level->markupPolylines.first.Get(), sources);
}

}  // namespace

// Turns file data into a running unit. The order carries the work: check, placement, loaded state,
// streaming in, then the hooks and notices for the finished unit. Only a slot in the loading state
// gets through, so a second call does nothing.
void STREAM_UnitLoaded(StreamUnit* unit) {
    if (unit == nullptr || unit->loadState != kStreamUnitLoading) return;
    UnitDumpQueue* queue = STREAM_GetUnitDumpQueue();
    // Names the unit whose load-end steps are running; RejectUnit and the end of this function put
    // it back to -1.
    if (queue != nullptr) queue->loadingUnitId = unit->unitId;
    if (!CheckLevel(unit)) return;
    LevelRecord* level = unit->level;

    // Placement.
    if (unit->IsOverlay()) {
        if (unit->parent->cellGroup != nullptr) {
            float parentOffset[3];
            STREAM_GetUnitOffset(unit->parent, parentOffset);
            // Negative because the base offset is subtracted further down: a parent offset of 100
            // gives a base of -100, and an intro at x 20 lands at 20 - (-100) = 120.
            for (int k = 0; k < 3; ++k) level->baseOffset[k] = -parentOffset[k];
        }
        if (unit->parent->level != nullptr) {
            for (int k = 0; k < 4; ++k) level->basePosition[k] = unit->parent->level->basePosition[k];
        }
    } else if (!level->defaultSurface.IsNull()) {
        for (uint32_t i = 0; i < level->terrainGroups.count; ++i) {
            LevelTerrainGroup& group = level->terrainGroups.first.Get()[i];
            if (group.surface.IsNull()) group.surface = level->defaultSurface;
        }
    }
    const uint32_t levelFlags = level->settings.flags;
    const float* base = level->baseOffset;
    // The unit's navigation data shares its positions: the kit takes it at
    // the unit's offset less the offset taken off them here.
    if (LevelRecord_HasNavigation(level, unit->levelSize))
        for (int k = 0; k < 3; ++k) level->navRelocation[k] = base[k];
    // Only a level with intros has positions to rebase: its placements and
    // paths are read for the intros' instances.
    if (level->intros.count > 0) {
        for (uint32_t i = 0; i < level->intros.count; ++i) {
            SubtractBaseOffset(level->intros.first.Get()[i].position, base);
            SubtractBaseOffset(level->intros.first.Get()[i].position2, base);
        }
        for (uint32_t i = 0; i < level->placements.count; ++i) {
            SubtractBaseOffset(level->placements.first.Get()[i].position, base);
            SubtractBaseOffset(level->placements.first.Get()[i].position2, base);
        }
        for (uint32_t i = 0; i < level->paths.count; ++i) {
            LevelPath& path = level->paths.first.Get()[i];
            SubtractBaseOffset(path.position, base);
            // A fresh table: whatever an earlier load of the same data left goes.
            qel::Ref32<float>* refs = path.nodeRefs.Get();
            // A node takes four floats, so reference n points at float 4 * n: node 2 starts at
            // float 8.
            for (int32_t n = 0; n < path.nodeCount; ++n) refs[n] = qel::Ref32<float>(path.nodes.Get() + 4 * n);
        }
    }

    // From here STREAM_GetStreamUnitWithID and the signal crossing queries see the unit, so the
    // check and the placement have to be done by now.
    unit->loadState = kStreamUnitLoaded;
    GetGameNotifier()->OnUnitDataLoaded(unit);
    if (!s_setupOff && s_unitHooks.requestObjects != nullptr) s_unitHooks.requestObjects(unit);

    float& height = level->heightPlane;
    // A height of 0 stands for no plane, and the level flag picks the high or the low value to
    // replace it. Any other height is relative to the base position: 50 with a base z of 1000
    // becomes 1050.
    if (height != 0.0f) {
        height += level->basePosition[2];
    } else {
        height = (levelFlags & kLevelFlagNoPlaneAbove) ? kLevelNoHeightHigh : kLevelNoHeightLow;
    }
    STREAM_AddPendingRelocation(unit);
    if (STREAM_GameUnitHooks().setUpNavigation != nullptr) STREAM_GameUnitHooks().setUpNavigation(unit);

    if (unit->IsOverlay()) {
        PreStreamIn(unit);
    } else {
        IndexLevelSignals(level);
        PreStreamIn(unit);
        StreamUnit* mainUnit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
        if (unit->unitId != gGT.currentUnitId) STREAM_HookUnitSignals(unit, mainUnit);
    }
    // The flags were cleared when the load was requested, so a detached mark found here was set
    // since then. Such a unit is moved by kDetachedOffset before PostStreamIn runs.
    if ((unit->flags & kStreamUnitDetached) != 0) STREAM_RelocateUnit(unit, kDetachedOffset);
    PostStreamIn(unit);

    for (int k = 0; k < 3; ++k) unit->settings.values[k] = level->settings.values[k];
    for (int k = 0; k < 3; ++k) unit->settings.bytes[k] = level->settings.bytes[k];
    unit->settings.bytes[3] = 0;
    unit->flags |= kStreamUnitStreamedIn;
    if (unit->unitId == gGT.currentUnitId) unit->flags |= kStreamUnitMain | kStreamUnitStreamedIn;
    if (!s_setupOff && s_unitHooks.queueSavedInstances != nullptr) s_unitHooks.queueSavedInstances(unit);
    // Unlike the hook before it, this one runs even when setup is off.
    if (s_unitHooks.applySavedUnit != nullptr) s_unitHooks.applySavedUnit(unit);
    AddUnitMarkup(unit);
    if (STREAM_GameUnitHooks().enterSoundGeometry != nullptr) STREAM_GameUnitHooks().enterSoundGeometry(unit);
    if (!unit->IsOverlay()) SetUnitMeshGroup(unit);

    // Set before the notice and the script object, so both already find the unit marked as set up.
    unit->flags |= kStreamUnitSetUp;
    GetGameNotifier()->OnUnitLoaded(unit);
    if (s_unitHooks.createScriptObject != nullptr) s_unitHooks.createScriptObject(unit);

    ReleaseLoadBuffer(unit);
    UNIT_ResetEffectGroups(unit);
    QEL_DPRINTF(g_dcStream, "Loaded unit: %s\n", unit->name);
    // Reset before the overlays start: an overlay whose file is already held ends its load inside
    // that call, and would otherwise run with this unit's setting.
    s_setupOff = false;
    if (!unit->IsOverlay()) StartOverlayRequests(unit);
    // Cleared after overlays too: no unit's load-end steps are running now.
    if (queue != nullptr) queue->loadingUnitId = -1;
    RegisterEnvironment(unit);
}

void STREAM_SetUnitHooks(const StreamUnitHooks& hooks) { s_unitHooks = hooks; }

// Handed out by reference, so single members can be filled in one at a time; STREAM_SetUnitHooks
// replaces its whole set instead.
StreamUnitGameHooks& STREAM_GameUnitHooks() {
    static StreamUnitGameHooks hooks;
    return hooks;
}

// Disconnects a unit from the other systems. A loaded unit ends in the freeing state with its file
// still held, because much of what is undone here reads the level data; STREAM_FreeUnitResources
// does the rest. A unit still loading has no level set up yet, so its slot is freed on the spot.
void STREAM_DumpUnit(StreamUnit* unit, bool save) {
    if (unit == nullptr || !unit->InUse()) return;
    s_dumpInProgress = true;
    GetGameNotifier()->OnUnitAboutToBeDumped(unit);
    const uint8_t oldState = unit->loadState;
    unit->loadState = kStreamUnitFreeing;
    if (s_unitHooks.releaseScriptObject != nullptr) s_unitHooks.releaseScriptObject(unit);
    unit->scriptObject = nullptr;
    QEL_DPRINTF(g_dcStream, "Dumping unit: %s\n", unit->name);

    // Slot 3 has link 4. Portals of loaded units that name this slot go back to 0, or they would
    // point at whatever unit takes the slot later.
    const uint32_t link = static_cast<uint32_t>(STREAM_GetUnitSlotIndex(unit) + 1);
    for (StreamUnit& other : s_streamUnits) {
        if (other.loadState != kStreamUnitLoaded || other.level == nullptr) continue;
        for (uint32_t i = 0; i < other.level->portals.count; ++i) {
            LevelPortal& portal = other.level->portals.first.Get()[i];
            if (portal.link == link) portal.link = 0;
        }
    }
    STREAM_DropPendingRelocation(unit);

    // This path leaves s_worldChanged alone: the unit had not yet become part of the world.
    if (oldState == kStreamUnitLoading) {
        QEL_DPRINTF(g_dcStream, "Dumping a level that is being loaded %s\n", unit->name);
        ReleaseResolveObjectRef(&unit->resource);
        GetGameNotifier()->OnUnitDumpedWhileLoading(unit);
        ReleaseLoadBuffer(unit);
        ClearSlot(unit);
        s_dumpInProgress = false;
        return;
    }

    // Nothing may keep waiting on intro records that go with the level, and
    // the effects the level started end with it.
    if (IntroDepsManager* deps = GetIntroDepsManager()) deps->RemoveLevelIntros(unit->level);
    FX_RemoveUnitEffects(unit->unitId);
    // The instances living in the unit go with it (saved first when asked);
    // those born here but living elsewhere forget the unit's intros.
    INSTANCE_RemoveUnitInstances(unit->unitId, save);
    // The unit's instances have been dealt with by now, and the level data is still in place for
    // the hook.
    if (save && s_unitHooks.saveUnit != nullptr) s_unitHooks.saveUnit(unit);
    GetGameNotifier()->OnUnitDumped(unit);
    RemoveUnitMarkup(unit);
    if (s_unitHooks.releaseObjects != nullptr) s_unitHooks.releaseObjects(unit);
    // The unit's field regions point into its level data: they go before it does.
    qel::gVectorFieldSet.RemoveRegions(unit->unitId, nullptr);
    // The path-finding kit reads the unit's navigation images in place.
    if (STREAM_GameUnitHooks().dumpNavigation != nullptr) STREAM_GameUnitHooks().dumpNavigation(unit);
    // So do the registrations of its optional records and the level-keyed entries.
    if (STREAM_GameUnitHooks().releaseLevelRecords != nullptr)
        STREAM_GameUnitHooks().releaseLevelRecords(unit->level, unit->levelSize);
    INSTANCE_GetLevelKeyedRegistry().RemoveLevel(unit->level);
    if (STREAM_GameUnitHooks().releaseUnitRender != nullptr) STREAM_GameUnitHooks().releaseUnitRender(unit);
    if (STREAM_GameUnitHooks().releaseSoundGeometry != nullptr) STREAM_GameUnitHooks().releaseSoundGeometry(unit);
    StreamOutUnit(unit);
    if (!unit->IsOverlay() && PeekMultibodySystem() != nullptr)
        PeekMultibodySystem()->ClearMeshGroup(STREAM_GetUnitSlotIndex(unit));
    // Particles and effects of objects released meanwhile go now.
    if (ObjectTracker_ObjectsReleased()) {
        RemoveOrphanedEffects();
        ObjectTracker_SetObjectsReleased(false);
    }
    s_worldChanged = true;
    s_dumpInProgress = false;
}

// Overlays are found by their parent pointer, which still matches after the parent's dump because
// it is a slot address. When the unit is itself an overlay, only that one goes.
void STREAM_DumpUnitAndOverlays(StreamUnit* unit) {
    if (unit == nullptr) return;
    STREAM_DumpUnit(unit, true);
    if (unit->IsOverlay()) return;
    for (int32_t i = kStreamUnitSlotCount - 1; i >= 0; --i) {
        if (s_streamUnits[i].parent == unit) STREAM_DumpUnit(&s_streamUnits[i], true);
    }
}

// The second half of a dump. Until it runs, dumped units keep their slots, and a new load of the
// same file can share the one still held.
void STREAM_FreeUnitResources() {
    for (StreamUnit& unit : s_streamUnits) {
        if (unit.loadState != kStreamUnitFreeing) continue;
        QEL_DPRINTF(g_dcStream, "Freeing unit %s resources\n", unit.name);
        ReleaseResolveObjectRef(&unit.resource);
        ClearSlot(&unit);
    }
}

void STREAM_DumpAllLevels(StreamUnit* keep, bool save) {
    QEL_DPRINTF(g_dcStream, "STREAM_DumpAllLevels(..)\n");
    if (UnitDumpQueue* queue = STREAM_GetUnitDumpQueue()) {
        for (UnitOverlayList* list : queue->lists) {
            if (list != nullptr && list->dirty) {
                // Lowered before the call, so a list that is marked dirty again inside onFlushed
                // keeps the mark.
                list->dirty = false;
                if (list->onFlushed) list->onFlushed(list);
            }
        }
        DumpQueuedUnits();
    }
    for (StreamUnit& unit : s_streamUnits) {
        if (unit.InUse() && (keep == nullptr || unit.parent != keep)) STREAM_DumpUnit(&unit, true);
    }
    RemoveOrphanedEffects();
    GetGameNotifier()->OnAllUnitsDumped(keep, save);
}

// Overlays follow their parent: the id stamps the unit itself and also the units whose parent has
// that id.
void STREAM_MarkUnitWanted(int32_t id) {
    for (StreamUnit& unit : s_streamUnits) {
        if (!unit.InUse()) continue;
        if (unit.unitId == id || (unit.parent != nullptr && unit.parent->unitId == id)) unit.wantedStamp = s_passCounter;
    }
}

// Expects STREAM_NewPass first, then STREAM_MarkUnitWanted for each unit to keep. At pass 7 a unit
// stamped 7 stays and one stamped 6 goes. Detached units stay whatever their stamp.
void STREAM_DumpUnwantedUnits() {
    for (int32_t i = kStreamUnitSlotCount - 1; i >= 0; --i) {
        StreamUnit& unit = s_streamUnits[i];
        if (!unit.InUse() || (unit.flags & kStreamUnitDetached) != 0) continue;
        if (unit.wantedStamp != s_passCounter) STREAM_DumpUnit(&unit, true);
    }
    RemoveOrphanedEffects();
}

// Lets the file go only while it is still being read; a finished one is kept. The slot's state is
// not changed here.
void STREAM_AbortAreaLoad(const char* name) {
    if (name == nullptr) return;
    for (StreamUnit& unit : s_streamUnits) {
        if (!unit.InUse() || strcasecmp(unit.name, name) != 0) continue;
        if (unit.resource != nullptr && unit.resource->IsLoading()) ReleaseResolveObjectRef(&unit.resource);
    }
}

int32_t STREAM_GetPassCounter() { return s_passCounter; }
void STREAM_NewPass() { ++s_passCounter; }
bool STREAM_IsDumpInProgress() { return s_dumpInProgress; }
void STREAM_RaiseWorldChange() { s_worldChanged = true; }
// Reading also lowers the mark, so a raised change is reported to one caller only.
bool STREAM_TakeWorldChange() {
    const bool raised = s_worldChanged;
    s_worldChanged = false;
    return raised;
}
void STREAM_SetCorruptHandler(StreamCorruptHandler handler) { s_corruptHandler = handler; }

// Overwrites the slots without releasing files or buffers, so units have to be dumped and freed
// beforehand. The hooks and the corrupt handler stay installed.
void STREAM_ResetUnitTable() {
    for (StreamUnit& unit : s_streamUnits) unit = StreamUnit{};
    s_setupOff = false;
    s_passCounter = 0;
    s_dumpInProgress = false;
    s_worldChanged = false;
}
