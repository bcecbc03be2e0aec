/*
 * Connects level streaming to the object tracker. A unit's intros supply object ids, which become
 * tracker requests when the unit is requested and releases when it is let go; ids on the permanent
 * list are passed over both times. Cancelling works on tracker entries and also breaks the object
 * table's link to them. The permanent list is state shared by the request and release paths, so it
 * should not change between a unit's two calls.
 */
#include "data/objects/stream_objects.h"

#include "core/debug/debug_channels.h"
#include "data/objects/object_list.h"
#include "data/res/container_format.h"
#include "data/res/resolve_object.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"

namespace {

struct PermanentObjects {
    uint16_t count = 0;
    uint16_t ids[kPermanentObjectCapacity] = {};
};
PermanentObjects s_permanent;

// Gives -1 for null and for a pointer outside the tracker's array, so a foreign entry is never
// turned into an index.
int32_t IndexOf(const ObjectTrackerEntry* entry) {
    const ObjectTrackerEntry* first = ObjectTracker_GetEntry(0);
    if (!entry || entry < first || entry >= first + kObjectTrackerSize) return -1;
    return static_cast<int32_t>(entry - first);
}

// Ids of zero or less and ids above the table's highest are ignored, which keeps the write inside
// the listed range.
void SetTableIndex(int32_t id, int32_t index) {
    qel::ObjectTable& table = OBJLIST_GetTable();
    if (id > 0 && id <= table.highestId) table.entries[static_cast<size_t>(id)].trackerIndex = index;
}

}  // namespace

ObjectTrackerEntry* STREAM_RequestObjectEntry(int32_t id) {
    return ObjectTracker_GetEntry(STREAM_RequestObject(id, true));
}

ObjectTrackerEntry* STREAM_GetObjectEntry(int32_t id) { return ObjectTracker_GetEntry(STREAM_RequestObject(id, false)); }

void* STREAM_GetLoadedObjectData(int32_t id) {
    for (int32_t i = 0; i < kObjectTrackerSize; ++i) {
        const ObjectTrackerEntry* e = ObjectTracker_GetEntry(i);
        if (e->state == kObjectStateLoaded && e->objectId == id) return e->objectData;
    }
    return nullptr;
}

void STREAM_CancelObjectLoad(ObjectTrackerEntry* entry) {
    const int32_t index = IndexOf(entry);
    if (index < 0 || !entry->resolveObject) return;
    if (entry->state == kObjectStateLoading) {
        QEL_DPRINTF(g_dcStream, "Cancelling load of object: %s\n", entry->name ? entry->name : "(unnamed)");
        // The table link goes before the reference count is known, so it is cut even when other
        // references remain.
        SetTableIndex(entry->objectId, -1);
        if (entry->resolveObject->Release() == 0) {
            entry->resolveObject = nullptr;
            // An entry that already has data keeps its fields; only one without data is reset to
            // empty.
            if (!entry->objectData) *entry = ObjectTrackerEntry{};
        }
        return;
    }
    if (entry->state == kObjectStateLoaded && (ObjectTracker_GetFlags(index) & kObjectFlagKept) == 0) {
        SetTableIndex(entry->objectId, -1);
        entry->resolveObject->Release();
    }
}

int32_t STREAM_CancelPendingObjectLoads() {
    int32_t cancelled = 0;
    for (int32_t i = 0; i < kObjectTrackerSize; ++i) {
        ObjectTrackerEntry* entry = ObjectTracker_GetEntry(i);
        if (entry == nullptr || entry->state != kObjectStateLoading) continue;
        STREAM_CancelObjectLoad(entry);
        ++cancelled;
    }
    return cancelled;
}

bool STREAM_AddPermanentObject(uint16_t id) {
    // Testing for a duplicate first means a listed id succeeds even when the list is full: with 64
    // ids stored, adding one of them returns true and a new one returns false.
    if (STREAM_IsPermanentObject(id)) return true;
    if (s_permanent.count >= kPermanentObjectCapacity) return false;
    s_permanent.ids[s_permanent.count++] = id;
    return true;
}

bool STREAM_IsPermanentObject(int32_t id) {
    for (uint16_t i = 0; i < s_permanent.count; ++i)
        if (s_permanent.ids[i] == id) return true;
    return false;
}

void STREAM_ClearPermanentObjects() { s_permanent = PermanentObjects{}; }

namespace {
// Always writes the count, and gives null when there is no unit, no level record or no intros.
LevelIntro* UnitIntros(StreamUnit* unit, uint32_t* count) {
    const auto* level = unit ? static_cast<const LevelRecord*>(unit->level) : nullptr;
    *count = level ? level->intros.count : 0;
    return (level && *count) ? level->intros.first.Get() : nullptr;
}
}  // namespace

void STREAM_RequestUnitObjects(StreamUnit* unit) {
    uint32_t count = 0;
    LevelIntro* intros = UnitIntros(unit, &count);
    if (!intros) return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t id = intros[i].objectId;
        if (id != 0 && !STREAM_IsPermanentObject(id)) STREAM_RequestObject(id, true);
    }
    // A second pass, after all requests, so the marks show their outcome. It also covers permanent
    // objects, which the first pass skipped.
    for (uint32_t i = 0; i < count; ++i) {
        LevelIntro& intro = intros[i];
        if (intro.objectId == 0) continue;
        if (ObjectTracker_FindInUse(intro.objectId) < 0)
            intro.state |= kIntroStateNotTracked;
        else
            intro.state &= static_cast<uint8_t>(~kIntroStateNotTracked);
        if (intro.state & kIntroStateHandled) intro.state |= kIntroStateHandledCopy;
    }
}

// Repeated ids are not merged: three intros with one object make three requests and, here, three
// releases.
void STREAM_ReleaseUnitObjects(StreamUnit* unit) {
    uint32_t count = 0;
    LevelIntro* intros = UnitIntros(unit, &count);
    for (uint32_t i = 0; intros && i < count; ++i) {
        const uint16_t id = intros[i].objectId;
        if (id != 0 && !STREAM_IsPermanentObject(id)) STREAM_ReleaseObject(id);
    }
}

void STREAM_Init() {
    QEL_DPRINTF(g_dcStream, "STREAM_Init\n");
    // Leaving here keeps a later call from wiping unit slots and tracker entries that are in use.
    if (OBJLIST_IsBinaryLoaded()) return;
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) *STREAM_GetUnitSlot(i) = StreamUnit{};
    ObjectTracker_Clear();
    ClearWellKnownObjects();
    ReadObjectListText();
    ReadObjectListBinary();
}
