/*
 * Keeps the list of stream groups in step with the cell a position falls in.
 * STREAM_UpdateStreamGroups finds the cell, unmarks the list, lets STREAM_RequestCellStreamGroups
 * mark or add the groups the cell names, then dumps the entries left unmarked. A request lists its
 * entry before reading the file, and the finished read comes back through the registered
 * StreamingCallback; when that is the CSPCallback, the entry's loaded flag is set. The CSPCallback
 * also forgets the current cell when a unit streams in or the cell's own unit leaves, so the next
 * update chooses again.
 */
#include "data/stream/stream_groups.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/debug/debug_channels.h"
#include "data/res/resolve_object.h"
#include "data/res/resolve_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"

namespace {

std::vector<StreamGroupEntry> s_groups;
const LevelCell* s_currentCell = nullptr;
int32_t s_currentCellKey = -1;
LevelStreamGroup* s_currentCellGroup = nullptr;
bool s_frozen = false;
CSPCallback s_cspCallback;
StreamingCallback* s_callback = nullptr;
StreamZoneEntry s_zones[kStreamZoneCount] = {};

int32_t FindEntry(const LevelStreamGroup* group) {
    for (size_t i = 0; i < s_groups.size(); ++i) {
        if (s_groups[i].group == group) return static_cast<int32_t>(i);
    }
    return -1;
}

void ClearCurrentCell() {
    s_currentCell = nullptr;
    s_currentCellKey = -1;
    s_currentCellGroup = nullptr;
}

LevelStreamGroup* GroupOf(const LevelRecord* level, int32_t index) {
    if (level == nullptr || index < 0 || static_cast<uint32_t>(index) >= level->streamGroups.count) return nullptr;
    return level->streamGroups.first.Get() + index;
}

// The group arrives as the userData that LoadStreamGroupFile gave to Load. The notice goes to
// whichever callback is registered at this moment.
void OnStreamGroupFileLoaded(void* /*base*/, void* userData, void* /*context*/, ResolveObject* /*object*/) {
    if (StreamingCallback* cb = STREAM_GetStreamingCallback()) cb->StreamGroupLoaded(static_cast<LevelStreamGroup*>(userData));
}

void StreamGroupFilePath(const LevelStreamGroup* group, char* out, size_t size) {
    char name[sizeof group->name + 1];
    std::memcpy(name, group->name, sizeof group->name);
    name[sizeof group->name] = '\0';
    std::snprintf(out, size, "%sStreamGroups\\%s.res", GetResolveDataRoot(), name);
}

// Starts reading a listed group's file; its entry keeps the file. An entry
// that holds its file already, or a group without a name, reads nothing.
void LoadStreamGroupFile(LevelStreamGroup* group) {
    const int32_t i = FindEntry(group);
    if (i < 0 || s_groups[i].resource != nullptr || group->name[0] == '\0') return;
    char path[512];
    StreamGroupFilePath(group, path, sizeof path);
    ResolveObject* resource = ResolveObject::Load(path, &OnStreamGroupFileLoaded, group, nullptr, nullptr, 2);
    s_groups[i].resource = resource;
    // A null handle means no read is under way and no loaded notice will follow; the flag lets
    // STREAM_FailedStreamGroupFile report the file.
    s_groups[i].failed = resource == nullptr;
    if (resource == nullptr) QEL_DPRINTF(g_dcStream, "Unable to stream streamgroup file %s\n", path);
}

// Releases an entry's file and tells the callback the group is gone.
void ReleaseGroup(LevelStreamGroup* group, ResolveObject* resource) {
    ReleaseResolveObjectRef(&resource);
    if (StreamingCallback* cb = STREAM_GetStreamingCallback()) cb->StreamGroupDumped(group);
}

// The unit whose level holds this cell (the cell lies in its cell array).
StreamUnit* UnitOfCell(const LevelCell* cell) {
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) {
        StreamUnit* u = STREAM_GetUnitSlot(i);
        if (u->loadState != kStreamUnitLoaded || u->level == nullptr) continue;
        const LevelCell* first = u->level->cells.first.Get();
        if (first != nullptr && cell >= first && cell < first + u->level->cells.count) return u;
    }
    return nullptr;
}

}  // namespace

CSPCallback* GetCSPCallback() { return &s_cspCallback; }
void STREAM_SetStreamingCallback(StreamingCallback* callback) { s_callback = callback; }
StreamingCallback* STREAM_GetStreamingCallback() { return s_callback; }

// A new unit can make cross references resolvable that were skipped while it was absent, so the
// current cell is forgotten and the next update requests its groups again.
void CSPCallback::UnitStreamedIn(StreamUnit*) { ClearCurrentCell(); }

void CSPCallback::UnitStreamedOut(StreamUnit* unit) {
    if (unit == nullptr) return;
    if (s_currentCell != nullptr && s_currentCellKey == unit->unitId) ClearCurrentCell();
    // Removal moves the last entry into slot i, so i advances only when nothing was removed;
    // stepping on regardless would leave the moved entry unchecked.
    for (int32_t i = 0; i < STREAM_StreamGroupCount();) {
        if (s_groups[i].key == unit->unitId) {
            STREAM_RemoveStreamGroupEntry(i);
        } else {
            ++i;
        }
    }
}

void CSPCallback::StreamGroupLoaded(LevelStreamGroup* group) {
    const int32_t i = FindEntry(group);
    if (i >= 0) s_groups[i].loaded = true;
}

void CSPCallback::StreamGroupDumped(LevelStreamGroup* group) {
    if (s_currentCell != nullptr && s_currentCellGroup == group) ClearCurrentCell();
    const int32_t i = FindEntry(group);
    if (i >= 0) STREAM_RemoveStreamGroupEntry(i);
}

int32_t STREAM_StreamGroupCount() { return static_cast<int32_t>(s_groups.size()); }

StreamGroupEntry* STREAM_StreamGroupAt(int32_t i) {
    return (i >= 0 && i < STREAM_StreamGroupCount()) ? &s_groups[i] : nullptr;
}

int32_t STREAM_FindStreamGroupIndex(const LevelStreamGroup* group) { return FindEntry(group); }

// Removing entry 0 of A, B, C leaves C, B, so an index or entry pointer held across a call may
// name another group or none.
void STREAM_RemoveStreamGroupEntry(int32_t i) {
    if (i < 0 || i >= STREAM_StreamGroupCount()) return;
    s_groups[i] = s_groups.back();
    s_groups.pop_back();
}

const LevelCell* STREAM_GetCurrentStreamingCell() { return s_currentCell; }
int32_t STREAM_GetCurrentStreamingCellKey() { return s_currentCellKey; }

void STREAM_SetCurrentStreamingCell(const LevelCell* cell) {
    if (cell == nullptr) {
        ClearCurrentCell();
        return;
    }
    s_currentCell = cell;
    StreamUnit* unit = UnitOfCell(cell);
    s_currentCellKey = unit ? unit->unitId : -1;
    s_currentCellGroup = unit ? GroupOf(unit->level, cell->streamGroup) : nullptr;
}

// Freezing stops STREAM_UpdateStreamGroups alone: direct requests still add entries, and the
// current cell is kept, so after the thaw an unchanged cell chooses nothing new.
void STREAM_FreezeStreamGroups(bool frozen) { s_frozen = frozen; }

StreamGroupEntry* STREAM_RequestStreamGroup(LevelStreamGroup* group, int32_t key) {
    if (group == nullptr || group->hasResource == 0) return nullptr;
    char name[sizeof group->name + 1];
    std::memcpy(name, group->name, sizeof group->name);
    name[sizeof group->name] = '\0';
    QEL_DPRINTF(g_dcStream, "Loading streamgroup %s\n", name);
    // A listed group is not read again and keeps the key of its first request, even when this one
    // passes another.
    const int32_t found = FindEntry(group);
    if (found >= 0) {
        s_groups[found].used = true;
        return &s_groups[found];
    }
    // Storage grows by doubling, 1, 2, 4, 8 entries, and moves when it does, so a returned entry
    // pointer holds only until the next request or removal.
    if (s_groups.size() == s_groups.capacity()) s_groups.reserve(s_groups.empty() ? 1 : s_groups.size() * 2);
    StreamGroupEntry entry;
    entry.group = group;
    entry.key = key;
    entry.used = true;
    s_groups.push_back(entry);
    // The entry must be listed first: LoadStreamGroupFile looks it up to store the handle, and the
    // loaded notice looks it up to set its flag.
    LoadStreamGroupFile(group);
    return &s_groups.back();
}

// The cell and its items index this unit's groups, though an item brings its own key. A cross
// reference indexes another unit's groups, is listed under that unit's id, and is skipped while
// that unit has no level.
void STREAM_RequestCellStreamGroups(StreamUnit* unit, const LevelCell* cell) {
    if (unit == nullptr || unit->level == nullptr || cell == nullptr) return;
    const int32_t key = unit->unitId;
    STREAM_RequestStreamGroup(GroupOf(unit->level, cell->streamGroup), key);
    const LevelCellItem* items = cell->items.Get();
    for (int32_t i = 0; items != nullptr && i < cell->itemCount; ++i) {
        STREAM_RequestStreamGroup(GroupOf(unit->level, items[i].streamGroup), items[i].key);
    }
    const LevelCellCrossRef* refs = cell->crossRefs.Get();
    for (int32_t i = 0; refs != nullptr && i < cell->crossRefCount; ++i) {
        StreamUnit* other = STREAM_GetStreamUnitWithID(refs[i].unitId);
        if (other == nullptr || other->level == nullptr) continue;
        LevelStreamGroup* group = GroupOf(other->level, refs[i].groupIndex);
        if (group == nullptr) {
            QEL_DPRINTF(g_dcStream, "Unable to stream streamgroup %d, unit %s", refs[i].groupIndex, other->name);
            continue;
        }
        STREAM_RequestStreamGroup(group, other->unitId);
    }
}

void STREAM_UpdateStreamGroups(StreamUnit* unit, const float position[3]) {
    if (unit == nullptr || s_frozen || unit->cellGroup == nullptr || unit->level == nullptr) return;
    const LevelCell* cell = STREAM_FindCellRecord(unit, position);
    if (cell == nullptr || cell == s_currentCell) return;
    const LevelStreamGroup* own = GroupOf(unit->level, cell->streamGroup);
    char groupName[49] = "default";
    if (own != nullptr) {
        std::memcpy(groupName, own->name, 48);
        groupName[48] = '\0';
    }
    char cellName[17];
    std::memcpy(cellName, cell->name, 16);
    cellName[16] = '\0';
    QEL_DPRINTF(g_dcStream, "New streaming set [player pos:(%f, %f, %f), unit:%s, cell:%s, streamgroup:%s]\n",
                position[0], position[1], position[2], unit->name, cellName, groupName);
    // Mark and sweep: with A and B listed and a cell naming B and C, the requests mark B and
    // append C, giving A, B, C. The sweep drops A, C moves into slot 0 and is checked next, and C,
    // B remain. Requesting before dumping keeps B's file loaded throughout.
    for (StreamGroupEntry& e : s_groups) e.used = false;
    STREAM_SetCurrentStreamingCell(cell);
    STREAM_RequestCellStreamGroups(unit, cell);
    for (int32_t i = 0; i < STREAM_StreamGroupCount();) {
        if (s_groups[i].used) {
            ++i;
            continue;
        }
        // Group and handle are copied out since the removal overwrites the slot. The entry leaves
        // the list before the callback hears of it; otherwise CSPCallback would remove it and the
        // removal here would take out a second entry.
        LevelStreamGroup* group = s_groups[i].group;
        ResolveObject* resource = s_groups[i].resource;
        char name[49];
        std::memcpy(name, group->name, 48);
        name[48] = '\0';
        QEL_DPRINTF(g_dcStream, "Dumping streamgroup %s\n", name);
        STREAM_RemoveStreamGroupEntry(i);
        ReleaseGroup(group, resource);
    }
}

// An empty list counts as loaded. A failed entry keeps the result false as long as it is listed.
bool STREAM_AllStreamGroupsLoaded() {
    for (const StreamGroupEntry& e : s_groups) {
        if (!e.loaded) return false;
    }
    return true;
}

bool STREAM_FailedStreamGroupFile(char* out, size_t size) {
    for (const StreamGroupEntry& e : s_groups) {
        if (!e.failed || e.group == nullptr) continue;
        if (out != nullptr && size > 0) StreamGroupFilePath(e.group, out, size);
        return true;
    }
    return false;
}

StreamZoneEntry* STREAM_GetZoneTable() { return s_zones; }

// The kind is the low four bits, so flags of 0x12 count as kind 2. A match in entry 3 gives 8;
// with 31 entries the highest possible bit is 30.
uint32_t STREAM_GetCellZoneBit(int32_t unitId, const float position[3]) {
    StreamUnit* unit = STREAM_GetStreamUnitWithID(unitId);
    if (unit == nullptr || unit->cellGroup == nullptr || unit->level == nullptr) return 0;
    const LevelCell* cell = STREAM_FindCellRecord(unit, position);
    if (cell == nullptr) return 0;
    for (int32_t i = 0; i < kStreamZoneCount; ++i) {
        const StreamZoneEntry& z = s_zones[i];
        if (z.unitId == unitId && (z.flags & 0xF) == 2 && z.cell == cell) return 1u << i;
    }
    return 0;
}

// Files are released before the list is cleared, as the entries hold the handles. The registered
// callback stays registered.
void STREAM_ResetStreamGroups() {
    for (StreamGroupEntry& e : s_groups) ReleaseResolveObjectRef(&e.resource);
    s_groups.clear();
    s_groups.shrink_to_fit();
    ClearCurrentCell();
    s_frozen = false;
    for (StreamZoneEntry& z : s_zones) z = StreamZoneEntry{};
}
