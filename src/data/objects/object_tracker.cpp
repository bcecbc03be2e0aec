#include "data/objects/object_tracker.h"

#include <string>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/fatal/fatal_error.h"
#include "core/memory/allocator.h"
#include "core/debug/debug_channels.h"
#include "data/objects/object_list.h"
#include "data/res/container_format.h"
#include "data/res/resolve_object.h"
#include "data/res/section_span.h"

namespace {

ObjectTrackerEntry s_tracker[kObjectTrackerSize];
ObjectTrackerHooks s_hooks;
ObjectSection* s_objectSection = nullptr;
bool s_objectsReleased = false;

struct WellKnownObject {
    const char* name;
    void* data;
};
WellKnownObject s_wellKnown[kWellKnownObjectCount] = {
    {"waterfx", nullptr},           {"rainfx", nullptr},
    {"particle", nullptr},          {"bullet_hit", nullptr},
    {"bullet_hit_shotgun", nullptr}, {"fx_grapple_bling", nullptr},
    {"generalbank", nullptr},       {"handgun_rbweapon", nullptr},
    {"handgun_rbweapon_upa", nullptr}, {"handgun_rbweapon_upb", nullptr},
    {"handgun_rbweapon_upc", nullptr}, {"handgun_revolver", nullptr},
    {"shotgun_rbweapon", nullptr},  {"autorifle_rbweapon", nullptr},
    {"rpg_rbweapon", nullptr},      {"grenadelauncher_rbweapon", nullptr},
    {"smgmpfive_rbweapon", nullptr}, {"g_grenade_thrower", nullptr},
    {"g_binoculars", nullptr},      {"g_flare", nullptr},
    {"g_glowstick", nullptr},       {"g_healthpack", nullptr},
    {"magnetic_grapple", nullptr},  {"g_personal_light", nullptr},
    {"g_parachute", nullptr},
};

bool InUse(const ObjectTrackerEntry& e) { return e.state != kObjectStateFree; }

int32_t FindInUse(int32_t id) {
    for (int32_t i = 0; i < kObjectTrackerSize; ++i)
        if (InUse(s_tracker[i]) && s_tracker[i].objectId == id) return i;
    return -1;
}

int32_t TakeFree() {
    for (int32_t i = 0; i < kObjectTrackerSize; ++i)
        if (!InUse(s_tracker[i])) return i;
    DumpObjectTracker();
    FatalError("Out of objecttracker space!");
}

void SetTableIndex(int32_t id, int32_t index) {
    qel::ObjectTable& table = OBJLIST_GetTable();
    if (id > 0 && id <= table.highestId) table.entries[static_cast<size_t>(id)].trackerIndex = index;
}

// Definitions arrive in their own file; a file's completion needs nothing here.
void ObjectFileLoaded(void*, void*, void*, ResolveObject*) {}

}  // namespace

void SetObjectTrackerHooks(const ObjectTrackerHooks& hooks) { s_hooks = hooks; }

int32_t ObjectTracker_FindInUse(int32_t id) { return FindInUse(id); }

bool ObjectTracker_ObjectsReleased() { return s_objectsReleased; }
void ObjectTracker_SetObjectsReleased(bool released) { s_objectsReleased = released; }

ObjectTrackerEntry* ObjectTracker_GetEntry(int32_t index) {
    return (index >= 0 && index < kObjectTrackerSize) ? &s_tracker[index] : nullptr;
}

void ObjectTracker_Clear() {
    for (ObjectTrackerEntry& e : s_tracker) e = ObjectTrackerEntry{};
}

void ObjectTracker_Relink() {
    for (int32_t i = 0; i < kObjectTrackerSize; ++i) {
        ObjectTrackerEntry& e = s_tracker[i];
        if (!InUse(e)) continue;
        e.name = OBJLIST_GetTextName(e.objectId);
        if (e.objectData) SetTableIndex(e.objectId, i);
    }
}

bool ObjectTracker_AddRequirer(int32_t index, int32_t requirer) {
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    if (!e || e->requirerCount >= kObjectMaxRequirers) return false;
    for (int16_t k = 0; k < e->requirerCount; ++k)
        if (e->requirers[k] == requirer) return false;
    e->requirers[e->requirerCount++] = static_cast<int16_t>(requirer);
    return true;
}

uint32_t ObjectTracker_GetFlags(int32_t index) {
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    if (!e || !e->objectData) return 0;
    const uint32_t size = e->dataSize;
    if (size < sizeof(ObjectDefinition)) return 0;
    const auto* def = static_cast<const ObjectDefinition*>(e->objectData);
    if (!SectionSpan(def, size).Holds(def->block.Offset(), 1, sizeof(ObjectDefinitionBlock), 4)) return 0;
    return def->block.IsNull() ? 0 : def->block->flags2;
}

namespace {

// The definition block of a loaded entry, when its section holds one.
ObjectDefinitionBlock* DefinitionBlock(ObjectTrackerEntry& e) {
    if (!e.objectData || e.dataSize < sizeof(ObjectDefinition)) return nullptr;
    auto* def = static_cast<ObjectDefinition*>(e.objectData);
    if (def->block.IsNull()) return nullptr;
    if (!SectionSpan(def, e.dataSize).Holds(def->block.Offset(), 1, sizeof(ObjectDefinitionBlock), 4)) return nullptr;
    return def->block.Get();
}

bool IsLiveResolveObject(const ResolveObject* object) {
    for (const ResolveObject* o = FirstResolveObject(); o; o = o->GetNext())
        if (o == object) return true;
    return false;
}

}  // namespace

namespace {
// The tracker's own entry behind a pointer instances keep, or null for one
// that lies elsewhere (fixtures) or is free.
ObjectTrackerEntry* TrackedEntry(const ObjectTrackerEntry* entry) {
    const auto at = reinterpret_cast<uintptr_t>(entry);
    const auto begin = reinterpret_cast<uintptr_t>(&s_tracker[0]);
    if (entry == nullptr || at < begin || at >= begin + sizeof s_tracker) return nullptr;
    if ((at - begin) % sizeof(ObjectTrackerEntry) != 0) return nullptr;
    ObjectTrackerEntry& e = s_tracker[(at - begin) / sizeof(ObjectTrackerEntry)];
    return InUse(e) ? &e : nullptr;
}
}  // namespace

void ObjectTracker_AddUser(const ObjectTrackerEntry* entry) {
    ObjectTrackerEntry* e = TrackedEntry(entry);
    if (e != nullptr && e->resolveObject != nullptr) e->resolveObject->AddRef();
}

void ObjectTracker_ReleaseUser(const ObjectTrackerEntry* entry) {
    ObjectTrackerEntry* e = TrackedEntry(entry);
    if (e == nullptr || e->resolveObject == nullptr) return;
    // The exit's release drops every reference a file still has: a user torn
    // down after it finds its file gone.
    if (!IsLiveResolveObject(e->resolveObject)) {
        e->resolveObject = nullptr;
        return;
    }
    ReleaseResolveObjectRef(&e->resolveObject);
}

void ReleaseTrackedObjects() {
    for (ObjectTrackerEntry& e : s_tracker) {
        if (!InUse(e)) continue;
        if (ObjectDefinitionBlock* block = DefinitionBlock(e)) {
            block->flags2 &= ~kObjectFlagKept;
            if (block->flags2 & kObjectFlagFreeAtExit) e.state = kObjectStateFreeing;
        }
        // One file can bring the sections of several objects, and a file that
        // goes releases the files it depends on: an entry may still name a file
        // another entry's release already took away.
        while (e.resolveObject) {
            if (!IsLiveResolveObject(e.resolveObject)) {
                e.resolveObject = nullptr;
                break;
            }
            ReleaseResolveObjectRef(&e.resolveObject);
        }
    }
}

const char* ObjectClassName(uint32_t flags, const char* ownName) {
    if (flags & 2u) return "physical";
    if (flags & 4u) return "enemy";
    if (flags & 1u) return "player";
    return ownName;
}

int32_t STREAM_RequestObject(int32_t id, bool addRef) {
    const int32_t existing = FindInUse(id);
    if (existing >= 0) {
        if (addRef && s_tracker[existing].resolveObject) s_tracker[existing].resolveObject->AddRef();
        return existing;
    }
    const char* name = OBJLIST_GetTextName(id);
    if (!name) {
        QEL_DPRINTF(g_dcStream, "STREAM_RequestObject: no object with id %d in the object list\n", id);
        return -1;
    }
    const int32_t index = TakeFree();
    ObjectTrackerEntry& e = s_tracker[index];
    e = ObjectTrackerEntry{};
    e.name = name;
    e.state = kObjectStateLoading;
    e.objectId = static_cast<int16_t>(id);
    SetTableIndex(id, index);
    char path[256];
    std::snprintf(path, sizeof path, "%s%s.res", GetResolveDataRoot(), name);
    // The entry's data comes from its object section, wherever that lies in the
    // file; the first section's pointer (another type's, perhaps) is not wanted.
    ResolveObject* object = ResolveObject::Load(path, &ObjectFileLoaded, &e, nullptr, nullptr, 2);
    if (!object) {
        QEL_DPRINTF(g_dcStream, "STREAM_RequestObject: cannot read %s\n", path);
        e = ObjectTrackerEntry{};
        SetTableIndex(id, -1);
        return -1;
    }
    // A shared file may already have filled the entry through its section.
    e.resolveObject = object;
    return index;
}

ObjectTrackerEntry* STREAM_RequestObjectByName(const char* name) {
    const int32_t id = OBJLIST_FindObjectId(name);
    if (id == 0) FatalError("Unable to get ID for object: %s", name ? name : "");
    const int32_t index = STREAM_RequestObject(id, false);
    return index < 0 ? nullptr : &s_tracker[index];
}

int32_t STREAM_ReleaseObject(int32_t id) {
    const int32_t index = FindInUse(id);
    if (index < 0) return kObjectTrackerSize;
    ObjectTrackerEntry& e = s_tracker[index];
    if (!e.resolveObject) return index;
    if (e.state != kObjectStateLoading) {
        e.resolveObject->Release();  // the last one releases the section, which frees the entry
        return index;
    }
    if (e.resolveObject->Release() == 0) {
        e.resolveObject = nullptr;
        if (!e.objectData) {
            SetTableIndex(e.objectId, -1);
            e = ObjectTrackerEntry{};
        }
    }
    return index;
}

void STREAM_DumpObject(int32_t id) {
    const char* name = id <= 0 ? "object not in table, maybe the player" : OBJLIST_GetTextName(id);
    QEL_DPRINTF(g_dcStream, "STREAM_DumpObject( [ %d ] %s )\n", id, name ? name : "(unnamed)");
    STREAM_ReleaseObject(id);
}

void DumpObjectTracker() {
    int32_t total = 0;
    for (int32_t i = 0; i < kObjectTrackerSize; ++i) {
        const ObjectTrackerEntry& e = s_tracker[i];
        if (!InUse(e)) continue;
        ++total;
        if (e.state == kObjectStateLoaded && e.objectData) {
            QEL_DPRINTF(g_dcStream, "%d) object name %s ref: %d resolve: %x (ref: %d)\n", i, e.name ? e.name : "",
                        e.sectionRefs, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e.resolveObject)),
                        e.resolveObject ? e.resolveObject->GetRefCount() : 0);
        } else {
            QEL_DPRINTF(g_dcStream, "%d) status: %x\n", i, e.state);
        }
    }
    QEL_DPRINTF(g_dcStream, "\n\tTotal number: %d\n", total);
}

const char* WellKnownObjectName(int32_t row) {
    return (row >= 0 && row < kWellKnownObjectCount) ? s_wellKnown[row].name : nullptr;
}
void* WellKnownObjectData(int32_t row) {
    return (row >= 0 && row < kWellKnownObjectCount) ? s_wellKnown[row].data : nullptr;
}
void ClearWellKnownObjects() {
    for (WellKnownObject& w : s_wellKnown) w.data = nullptr;
}

// ---------------------------------------------------------------------------
// ObjectSection

int32_t ObjectSection::StartResource(uint32_t id, uint16_t, uint32_t size, bool* doNotLoad) {
    if (doNotLoad) *doNotLoad = false;
    // The tracker keeps ids as signed 16-bit values; anything else would be
    // cut to another object's id.
    if (id < 1 || id > 0x7FFF) {
        const std::string why = "object section id " + std::to_string(id) + " is outside 1..32767";
        ResolveRejectLoadingFile(why.c_str());
        if (doNotLoad) *doNotLoad = true;
        return kResHandleNew;
    }
    int32_t index = FindInUse(static_cast<int32_t>(id));
    if (index >= 0) {
        ObjectTrackerEntry& e = s_tracker[index];
        ++e.sectionRefs;
        // Arrived inside another file, or already read: not loaded twice.
        if (!e.resolveObject || e.objectData) {
            if (doNotLoad) *doNotLoad = true;
            return index;
        }
    } else {
        index = TakeFree();
        ObjectTrackerEntry& e = s_tracker[index];
        e = ObjectTrackerEntry{};
        e.sectionRefs = 1;
        e.objectId = static_cast<int16_t>(id);
        e.state = kObjectStateLoading;
    }
    s_tracker[index].objectData = GetResourceAllocator()->Alloc(size ? size : 4, qel::kMemTagMisc);
    s_tracker[index].dataSize = size;
    return index;
}

void ObjectSection::ReleaseResource(int32_t index) {
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    if (!e || !InUse(*e)) return;
    if (e->sectionRefs > 0) --e->sectionRefs;
    if (e->sectionRefs > 0) return;
    if (e->state != kObjectStateLoading) {
        for (ObjectTrackerEntry& other : s_tracker) {
            if (!InUse(other)) continue;
            auto* end = std::remove(other.requirers, other.requirers + other.requirerCount, index);
            other.requirerCount = static_cast<int16_t>(end - other.requirers);
        }
        if (s_hooks.neededObjects && e->objectData) {
            std::vector<int32_t> ids;
            s_hooks.neededObjects(e->objectData, e->dataSize, &ids);
            for (int32_t id : ids)
                if (id != e->objectId) STREAM_DumpObject(id);
        }
        for (WellKnownObject& w : s_wellKnown) {
            if (w.data && w.data == e->objectData) {
                w.data = nullptr;
                break;
            }
        }
        if (s_hooks.objectReleased) s_hooks.objectReleased(index);
    }
    s_objectsReleased = true;
    SetTableIndex(e->objectId, -1);
    GetResourceAllocator()->Free(e->objectData);
    *e = ObjectTrackerEntry{};
}

uint32_t ObjectSection::HandleResourceData(int32_t index, const void* bytes, uint32_t count, uint32_t offset) {
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    if (e && e->objectData && uint64_t{offset} + count <= GetResourceSize(index))
        std::memcpy(static_cast<uint8_t*>(e->objectData) + offset, bytes, count);
    return count;
}

void ObjectTracker_MarkLoaded(int32_t index) {
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    if (!e) return;
    e->name = OBJLIST_GetTextName(e->objectId);
    SetTableIndex(e->objectId, index);
    e->state = kObjectStateLoaded;
    QEL_DPRINTF(g_dcStream, "Loaded object: %s\n", e->name ? e->name : "(unnamed)");
}

void ObjectTracker_StoreWellKnown(int32_t index) {
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    if (!e || !e->name) return;
    for (WellKnownObject& w : s_wellKnown) {
        if (strcasecmp(w.name, e->name) != 0) continue;
        w.data = e->objectData;
        break;
    }
}

void ObjectSection::HandleResourceLoaded(int32_t index, const ResSectionRecord&) {
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    if (!e || !e->objectData) return;
    if (s_hooks.objectLoaded) {
        s_hooks.objectLoaded(index);
        return;
    }
    ObjectTracker_MarkLoaded(index);
    ObjectTracker_StoreWellKnown(index);
}

void* ObjectSection::GetBaseResourcePointer(int32_t index) {
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    return e ? e->objectData : nullptr;
}

uint32_t ObjectSection::GetResourceSize(int32_t index) {
    void* data = GetBaseResourcePointer(index);
    return data ? static_cast<uint32_t>(GetResourceAllocator()->GetBlockSize(data)) : 0;
}

int32_t ObjectSection::GetRefCount(int32_t index) {
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    return e ? e->sectionRefs : 0;
}

int32_t ObjectSection::FindResource(uint32_t id) { return FindInUse(static_cast<int32_t>(id)); }

void ObjectSection::SetResolveObject(int32_t index, ResolveObject* object) {
    if (ObjectTrackerEntry* e = ObjectTracker_GetEntry(index)) e->resolveObject = object;
}

void RegisterObjectSection() {
    if (!s_objectSection) s_objectSection = new ObjectSection;
    RegisterSectionHandler(11, s_objectSection);
}

void UnregisterObjectSection() {
    if (GetSectionHandler(11) == s_objectSection) RegisterSectionHandler(11, nullptr);
    delete s_objectSection;
    s_objectSection = nullptr;
}
