/*
 * Prepares an object once its data is in memory: it checks the definition, fills a runtime record
 * at the object's tracker index, rewrites stored ids in place and requests the objects it needs.
 * The tracker drives this through the hooks set by STREAM_InstallObjectHooks, for loading, release
 * and dependency queries. OBJECT_GetRuntime hands a record out only once its models have passed
 * their check. "globalaniminfo" is shared by all loads: run tables are built only while it is
 * loaded, and its animation list fills a global map. The later getters read the prepared data by
 * index and return null, an empty list or -1 when there is nothing to give.
 */
#include "data/objects/object_loaded.h"

#include "anim/expr_evaluator.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <string>

#include "anim/anim_request.h"
#include "anim/animation_section.h"
#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/memory/arena.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/objects/shared_resources.h"
#include "data/objects/stream_objects.h"
#include "data/res/resolve_section.h"
#include "instance/record/game_notifier.h"
#include "instance/record/instance.h"
#include "instance/model/point_mass.h"
#include "render/backend/model.h"

namespace {

// Parallel to the tracker: record i belongs to tracker entry i, and `valid` decides whether it may
// be handed out.
ObjectRuntime s_runtime[kObjectTrackerSize];
ObjectClassLookup s_classLookup = nullptr;
// Stands in for empty model slots of any object, so nothing specific to one object may be written
// into it.
ObjectModelHeader s_defaultModel{kObjectModelVersion, 0, 1, 0};
bool s_anyLoaded = false;
// The bank's tracker entry, forgotten again in ObjectReleased when that entry is released.
ObjectTrackerEntry* s_globalAnimInfo = nullptr;
bool s_animMapFilled = false;
std::vector<int32_t> s_animIdMap;
// The largest number of runs in one table since the hooks were installed, without the end mark.
// Releasing objects does not lower it.
int32_t s_maxRuns = 0;

void DefaultFailure(const char* message) { ShowFatalErrorAndExit(message); }
// An installed handler may return, so code that calls Fail still has to undo its work and leave.
ObjectLoadFailureHandler s_failure = &DefaultFailure;

void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Fail(const char* format, ...) {
    char message[kFatalErrorMaxLength + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    s_failure(message);
}

// Prefers the tracker's own name, then the text list, then a fixed placeholder, so messages always
// get a non-null string.
const char* NameOf(const ObjectTrackerEntry& e) {
    if (e.name) return e.name;
    const char* listed = OBJLIST_GetTextName(e.objectId);
    return listed ? listed : "(unnamed)";
}

// Steps 1 and 3: the runtime record and the pair table.
void FillRuntime(ObjectRuntime& rt, ObjectDefinition* def, int32_t index) {
    // Drops what an earlier object left at this index; run tables and dependency ids are appended
    // later and must start empty.
    rt = ObjectRuntime{};
    rt.trackerIndex = index;
    rt.definition = def;
    rt.familyData = def->familyData.Get();
    rt.models.resize(static_cast<size_t>(def->modelCount));
    for (int16_t m = 0; m < def->modelCount; ++m) rt.models[static_cast<size_t>(m)] = def->models.Get()[m].Get();
    rt.anims = def->anims.Get();
    rt.animCount = def->animCount;
    rt.sharedRows = def->sharedRefs.Get();
    rt.sharedRowCount = static_cast<int32_t>(def->sharedRefCount);
    rt.events = def->events.Get();
    rt.dependencies = def->dependencies.Get();
    for (int i = 0; i < 2; ++i) {
        // Out-of-range or not-a-number scales become 0 rather than undefined conversions.
        const float v = def->scaleValues[i];
        // The limit lies below 2147483647, so the cast fits: 3.7 becomes 3, while 3.0e9 becomes 0.
        rt.scale[i] = (std::isfinite(v) && std::fabs(v) < 2.0e9f) ? static_cast<int32_t>(v) : 0;
    }
    for (int i = 0; i < 3; ++i) rt.options[i] = def->options[i];
    rt.value16 = def->value16;
    rt.value32 = def->value32;
    rt.pairs.assign(def->pairCount, ObjectPairRecord{});
    for (uint32_t p = 0; p < def->pairCount; ++p) {
        rt.pairs[p].first = def->pairs.Get()[p].first;
        rt.pairs[p].second = def->pairs.Get()[p].second;
    }
}

// Step 2: "globalaniminfo" held from the first load on, the run tables and the
// global animation-id map once it is loaded.
void BuildRunTables(ObjectRuntime& rt, const ObjectDefinition* def) {
    if (!s_anyLoaded) {
        // Set before the request, so a load running inside it would not ask for the bank a second
        // time.
        s_anyLoaded = true;
        // Data without that bank (tests, tools) simply has no run tables.
        if (OBJLIST_FindObjectId("globalaniminfo") != 0) s_globalAnimInfo = STREAM_RequestObjectByName("globalaniminfo");
    }
    // Run tables are made only during an object's own load, so an object that loads before the
    // bank is ready goes without them.
    if (!s_globalAnimInfo || s_globalAnimInfo->state != kObjectStateLoaded || def->remapCount == 0) return;
    if (!s_animMapFilled) {
        // Subtracting entry 0 turns the entry pointer into its tracker index. If the bank has no
        // valid record yet, the map stays unfilled and a later load with remaps tries again.
        const ObjectRuntime* info = OBJECT_GetRuntime(static_cast<int32_t>(s_globalAnimInfo - ObjectTracker_GetEntry(0)));
        if (info) {
            s_animMapFilled = true;
            s_animIdMap.clear();
            // A valid bank has been through ResolveAnimations, so these are animation table slots,
            // or -1 for animations that were not found, and no longer the stored ids.
            for (int32_t a = 0; a < info->animCount; ++a) s_animIdMap.push_back(info->anims[a].animId);
        }
    }
    // An empty first slot is still null here because CheckModels puts in the default model later;
    // the count is then 0 and each table holds just its end mark.
    const ObjectModelHeader* first = rt.models.empty() ? nullptr : rt.models[0];
    const int32_t count = first ? first->animCount : 0;
    for (uint32_t r = 0; r < def->remapCount; ++r) {
        const ObjectAnimRemapList& list = def->remaps.Get()[r];
        std::vector<float> values(static_cast<size_t>(count > 0 ? count : 0), 0.0f);
        // Ranges include both ends, a later range overwrites an earlier one, and animations
        // outside every range keep 0.
        for (uint32_t e = 0; e < list.count; ++e) {
            const ObjectAnimRemapEntry& run = list.entries.Get()[e];
            for (int32_t a = run.first; a <= run.last; ++a) values[static_cast<size_t>(a)] = run.value;
        }
        std::vector<ObjectAnimRun> runs;
        // Joins neighbours of equal value into one run. With 5 animations and the range 1..2 set
        // to 2.0, the runs are 0..0 at 0, 1..2 at 2.0 and 3..4 at 0.
        for (int32_t a = 0; a < count; ++a) {
            if (!runs.empty() && runs.back().value == values[static_cast<size_t>(a)] && runs.back().last == a - 1)
                runs.back().last = a;
            else
                runs.push_back({values[static_cast<size_t>(a)], a, a});
        }
        if (static_cast<int32_t>(runs.size()) > s_maxRuns) s_maxRuns = static_cast<int32_t>(runs.size());
        // The run with first and last at -1 marks the end of the table; it is added after the
        // maximum is taken so that it is not counted.
        runs.push_back({0.0f, -1, -1});
        rt.runTables.push_back(std::move(runs));
    }
}

// The animation list: stored section ids become animation table slots; an
// event list that does not start inside the object is dropped.
void ResolveAnimations(ObjectDefinition* def, uint32_t size) {
    // Must run once per loaded copy: an entry whose `loaded` is already set gets slot -1, so a
    // second pass would undo the slots found by the first.
    ObjectAnimEntry* entries = def->anims.Get();
    if (entries == nullptr) return;
    const uint64_t begin = qel::ArenaOffsetOf(def);
    for (int16_t a = 0; a < def->animCount; ++a) {
        ObjectAnimEntry& entry = entries[a];
        const int32_t slot = entry.loaded != 0 ? -1 : AnimationTable::Find(entry.animId);
        entry.animId = static_cast<int16_t>(slot);
        entry.loaded = slot >= 0 ? 1 : 0;
        const uint64_t at = entry.events.Offset();
        // At least 4 bytes must remain from the start of the list: in a 100-byte object an offset
        // of 96 stays and 97 is dropped. Testing `at < begin` first keeps the subtraction from
        // wrapping.
        if (at != 0 && (at < begin || at - begin + 4 > size)) entry.events = qel::Ref32<uint8_t>();
    }
}

// Step 6: duplicated slots and model versions; empty slots take the default.
// Each model slot's segment table as a skeleton: parents at or past their own
// bone hang on the root.
void BuildSkeletons(ObjectRuntime& rt) {
    rt.skeletonSegments.assign(rt.models.size(), {});
    rt.skeletons.assign(rt.models.size(), Model{});
    for (size_t m = 0; m < rt.models.size(); ++m) {
        const ObjectModelSegmentTable* table = ObjectModel_GetSegments(rt.models[m]);
        if (table == nullptr || table->segments.IsNull()) continue;
        std::vector<ModelSegment>& segments = rt.skeletonSegments[m];
        const ObjectModelSegment* stored = table->segments.Get();
        for (uint32_t b = 0; b < table->segmentCount; ++b) {
            ModelSegment s;
            s.localTranslation = qel::Vector3(stored[b].offset[0], stored[b].offset[1], stored[b].offset[2], 0.0f);
            // A kept parent has a lower index than its child, so one forward pass meets parents
            // first and no cycle can form. Bone 3 with stored parent 3 or 5 gets -1.
            s.parent = (stored[b].parent >= 0 && static_cast<uint32_t>(stored[b].parent) < b) ? stored[b].parent : -1;
            segments.push_back(s);
        }
        rt.skeletons[m].segmentCount = static_cast<int32_t>(segments.size());
        // The skeleton borrows the list's storage, so the pointer is taken after the last
        // push_back, and the list must not grow afterwards.
        rt.skeletons[m].segments = segments.data();
    }
}

bool CheckModels(ObjectRuntime& rt, const ObjectDefinition* def, const char* name) {
    const qel::Ref32<ObjectModelHeader>* slots = def->models.Get();
    for (int32_t a = 0; a < def->modelCount; ++a) {
        for (int32_t b = a + 1; b < def->modelCount; ++b) {
            // Compares the stored slots and leaves out empty ones, since several empty slots may
            // share the default model without being duplicates.
            if (!slots[a].IsNull() && slots[a] == slots[b]) {
                Fail("FATAL ERROR: object '%s' is has duplicated models in slot %d and %d", name, a, b);
                return false;
            }
        }
    }
    // The loop variable is a reference, so the default goes into the runtime's list while the
    // definition keeps its null slot.
    for (ObjectModelHeader*& model : rt.models) {
        if (!model) model = &s_defaultModel;
        if (model->version != kObjectModelVersion) {
            Fail("FATAL ERROR: model version (%X) for object '%s' does not match the game version (%X)!\n",
                 model->version, name, kObjectModelVersion);
            return false;
        }
    }
    return true;
}

// Records vary in length: 4 words plus 2 for each unit in the top four bits of the first word. One
// starting with 0x3005 takes 4 + 2 * 3 = 10 words. A null list counts as 0.
int32_t CountEvents(const uint16_t* words) {
    if (!words) return 0;
    int32_t count = 0;
    for (uint32_t i = 0; words[i] != kObjectEventEnd; i += 4u + 2u * (words[i] >> 12u)) ++count;
    return count;
}

// Step 11: every object id the tables hold, cut to 13 bits.
void CutIds(ObjectDefinition* def, uint32_t size) {
    // The earlier steps write into the definition, so each table is checked
    // against the object's bytes again right before it is written through.
    const uint64_t begin = qel::ArenaOffsetOf(def);
    for (ObjectIdRecordTable& table : def->idTables) {
        if (table.count == 0 || table.records.IsNull()) continue;
        const uint64_t at = table.records.Offset();
        const uint64_t bytes = uint64_t{table.count} * table.stride;
        // The order of the tests matters: a stride of at least 2 keeps `stride - 2` from wrapping,
        // and the two tests on `at` do the same for the remaining size. With stride 8 the id may
        // start at offset 6 at most.
        if (table.stride < 2 || table.idOffset > table.stride - 2u || at < begin || at - begin > size ||
            bytes > size - (at - begin)) {
            QEL_DPRINTF(g_dcStream, "Object id table outside its object; its ids are left as they are\n");
            continue;
        }
        uint8_t* records = table.records.Get();
        for (uint16_t r = 0; r < table.count; ++r) {
            uint16_t id;
            uint8_t* at = records + size_t{r} * table.stride + table.idOffset;
            // Copied bytewise because stride and offset may place the id at an odd address.
            std::memcpy(&id, at, 2);
            id &= kObjectIdMask;
            std::memcpy(at, &id, 2);
        }
    }
    for (uint32_t r = 0; r < def->idRecord46Count; ++r) {
        uint32_t& word = def->idRecords46.Get()[r].words[0];
        // The id sits in the low half of the word; the upper 16 bits pass through unchanged.
        word = (word & 0xFFFF0000u) | (word & kObjectIdMask);
    }
    for (uint32_t l = 0; l < def->idListCount; ++l) {
        ObjectIdList& list = def->idLists.Get()[l];
        for (uint16_t i = 0; i < list.count; ++i) list.ids.Get()[i] &= kObjectIdMask;
    }
}

void ObjectReleased(int32_t index) {
    ObjectRuntime* rt = OBJECT_GetRuntime(index);
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    // The notifier is told before the record is reset, so it can still get the runtime data for
    // this index.
    if (e) GetGameNotifier()->OnObjectReleased(e->objectData, index);
    // `s_anyLoaded` stays set, so the bank is not requested again until the hooks are installed
    // anew.
    if (e && e == s_globalAnimInfo) {
        s_globalAnimInfo = nullptr;
        s_animMapFilled = false;
        s_animIdMap.clear();
    }
    if (rt) *rt = ObjectRuntime{};
}

// A loaded object answers from the ids saved during its load. Otherwise the definition is checked
// first, because the walk below follows its pointer and runs until a 0 id.
void NeededObjects(const void* data, uint32_t size, std::vector<int32_t>* ids) {
    for (const ObjectRuntime& rt : s_runtime) {
        if (!rt.valid || rt.definition != data) continue;
        for (uint16_t id : rt.dependencyIds) ids->push_back(id);
        return;
    }
    const auto* def = static_cast<const ObjectDefinition*>(data);
    std::string why;
    if (!ObjectDefinition_Check(def, size, &why) || def->dependencies.IsNull()) return;
    for (const uint16_t* id = def->dependencies.Get(); *id != 0; ++id) ids->push_back(*id);
}

}  // namespace

ObjectRuntime* OBJECT_GetRuntime(int32_t index) {
    if (index < 0 || index >= kObjectTrackerSize || !s_runtime[index].valid) return nullptr;
    return &s_runtime[index];
}

ObjectModelHeader* OBJECT_GetDefaultModel() { return &s_defaultModel; }
int32_t OBJECT_GetMaxAnimRuns() { return s_maxRuns; }
const void* OBJECT_GetGlobalAnimInfo() {
    return s_globalAnimInfo != nullptr && s_globalAnimInfo->state == kObjectStateLoaded ? s_globalAnimInfo->objectData
                                                                                        : nullptr;
}

const std::vector<int32_t>& OBJECT_GetGlobalAnimIdMap() { return s_animIdMap; }

// Must run once per loaded copy, since it rewrites the definition in place: shared references
// become rows and animation ids become slots, and a second pass would treat those results as ids.
// The numbers at the right name the steps; 3 is done together with 1.
void OBJECT_Loaded(int32_t index) {
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    if (!e || !e->objectData) return;
    auto* def = static_cast<ObjectDefinition*>(e->objectData);
    const uint32_t size = e->dataSize;
    std::string why;
    // Comes before any count or pointer of the definition is used; on failure the runtime record
    // is not touched.
    if (!ObjectDefinition_Check(def, size, &why)) {
        Fail("Object %s is corrupt: %s", NameOf(*e), why.c_str());
        return;
    }
    ObjectRuntime& rt = s_runtime[index];
    FillRuntime(rt, def, index);                                   // 1, 3
    // The walks over words ended by a mark run before any step writes into the
    // definition: a crafted definition may let the written words overlap them.
    const int32_t eventCount = CountEvents(rt.events);
    if (rt.dependencies)
        for (const uint16_t* id = rt.dependencies; *id != 0; ++id) rt.dependencyIds.push_back(*id);
    BuildRunTables(rt, def);                                       // 2
    ResolveAnimations(def, size);
    if (ObjectDefinitionBlock* block = def->block.Get()) {         // 4
        if (def->slot != -1)
            block->flags2 |= kObjectFlagHasSlot;
        else
            block->flags2 &= ~kObjectFlagHasSlot;
    }
    ObjectTracker_MarkLoaded(index);                               // 5
    rt.name = e->name;
    if (!CheckModels(rt, def, NameOf(*e))) {                       // 6
        // The entry was already marked as loaded, so its state is set back to loading, and the
        // record is reset so as not to keep pointers into the rejected object.
        rt = ObjectRuntime{};
        e->state = kObjectStateLoading;
        return;
    }
    // Has to follow CheckModels, which replaces null models with the default.
    BuildSkeletons(rt);
    // Set before the requests and the notification below, so that OBJECT_GetRuntime already
    // answers for this object during them.
    rt.valid = true;
    if (s_classLookup != nullptr) {
        const ObjectDefinitionBlock* block = def->block.Get();
        rt.classIndex = s_classLookup(ObjectClassName(block != nullptr ? block->flags : 0u, NameOf(*e)));
    }
    // The point-constraint sets are pinned to the first model's bones once, here.
    if (def->pointSetCount != 0)
        PointMassSet_BindDefinition(*def, MODEL_FromObjectModel(rt.models.empty() ? nullptr : rt.models[0]));
    for (int32_t i = 0; i < rt.sharedRowCount; ++i) {              // 7
        // Going through uint16_t avoids sign extension: a stored -2 is looked up as 65534. A 0
        // means no reference and stays 0.
        int16_t& ref = rt.sharedRows[i];
        if (ref != 0) ref = static_cast<int16_t>(SharedResource_FindRow(static_cast<uint16_t>(ref)));
    }
    // The default model is left out because a flag set on it would show up in every object that
    // uses it.
    if (def->secondResourceCount == 0 && !rt.models.empty() && rt.models[0] != &s_defaultModel)  // 8
        rt.models[0]->flags |= kObjectModelFlagNoSecondList;
    rt.eventCount = eventCount;                                    // 9
    for (uint16_t id : rt.dependencyIds) {                         // 10
        // Naming itself would hold its own file forever: the release path
        // dumps every needed object but its own id.
        if (id == static_cast<uint16_t>(e->objectId)) continue;
        ObjectTrackerEntry* needed = STREAM_RequestObjectEntry(id);
        // Records this object as a requirer of the needed one, both given as tracker indices.
        if (needed) ObjectTracker_AddRequirer(static_cast<int32_t>(needed - ObjectTracker_GetEntry(0)), index);
    }
    CutIds(def, size);                                             // 11
    ObjectTracker_StoreWellKnown(index);                           // 12
    // Comes last, so the listener sees the definition with its ids resolved and cut.
    GetGameNotifier()->OnObjectLoaded(e->objectData, index);
}

// `entry` is a position in the object's list; the entry's animId is by now a slot in the animation
// table, valid only while `loaded` is set.
const AnimationData* OBJECT_GetAnim(const ObjectDefinition* object, int32_t entry) {
    if (object == nullptr || entry < 0 || entry >= object->animCount || object->anims.IsNull()) return nullptr;
    const ObjectAnimEntry& e = object->anims.Get()[entry];
    return e.loaded != 0 ? AnimationTable::GetData(e.animId) : nullptr;
}

// Returns the list together with the end of the object's data, so a reader knows where to stop; a
// list starting outside the object gives an empty result.
AnimEventList OBJECT_GetAnimEvents(const ObjectDefinition* object, uint32_t objectSize, int32_t entry) {
    if (object == nullptr || entry < 0 || entry >= object->animCount || object->anims.IsNull()) return {};
    const ObjectAnimEntry& e = object->anims.Get()[entry];
    const auto* begin = reinterpret_cast<const uint8_t*>(object);
    const uint8_t* list = e.events.Get();
    if (list == nullptr || list < begin || list >= begin + objectSize) return {};
    return AnimEventList{list, begin + objectSize};
}

// Searches the tracker for the entry holding this data because the size needed for the bounds is
// kept there. An object not in the tracker gives an empty list.
AnimEventList OBJECT_GetLoadedAnimEvents(const ObjectDefinition* object, int32_t entry) {
    if (object == nullptr) return {};
    for (int32_t i = 0; i < kObjectTrackerSize; ++i) {
        const ObjectTrackerEntry* e = ObjectTracker_GetEntry(i);
        if (e != nullptr && e->objectData == object) return OBJECT_GetAnimEvents(object, e->dataSize, entry);
    }
    return {};
}

namespace {
// The instance's object data when it holds a whole definition.
const ObjectDefinition* InstanceDefinition(const Instance* instance) {
    const ObjectTrackerEntry* e = instance != nullptr ? instance->object : nullptr;
    // Data smaller than the definition struct counts as no definition, as its later fields would
    // lie past the end.
    if (e == nullptr || e->objectData == nullptr || e->dataSize < sizeof(ObjectDefinition)) return nullptr;
    return static_cast<const ObjectDefinition*>(e->objectData);
}

const ObjectAnimProcessorBlock* ProcessorBlock(const ObjectDefinition* object) {
    const ObjectDefinitionBlock* block = object != nullptr ? object->block.Get() : nullptr;
    return block != nullptr ? block->animProcessor.Get() : nullptr;
}
}  // namespace

// A null `animObject` means the instance's own object; passing one takes the requests from that
// object instead.
const AnimRequest* OBJECT_GetAnimRequest(const Instance* instance, const ObjectDefinition* animObject, int32_t index) {
    if (animObject == nullptr) animObject = InstanceDefinition(instance);
    const ObjectAnimProcessorBlock* b = ProcessorBlock(animObject);
    if (b == nullptr || index < 0 || index >= b->requestCount) return nullptr;
    return &b->requests.Get()[index];
}

const AnimProgramHeader* OBJECT_GetAnimProgram(const Instance* instance, const ObjectDefinition* animObject,
                                               int32_t index) {
    if (animObject == nullptr) animObject = InstanceDefinition(instance);
    const ObjectAnimProcessorBlock* b = ProcessorBlock(animObject);
    if (b == nullptr || b->programs.IsNull() || index < 0) return nullptr;
    const uint32_t* table = b->programs.Get();
    // The first word of the table is its count and the entries follow it, so index 2 needs a count
    // of at least 3. The cast relies on negative indices having been refused above.
    if (static_cast<uint32_t>(index) >= table[0]) return nullptr;
    return reinterpret_cast<const AnimProgramEntry*>(table + 1)[index].header.Get();
}

// Uses the instance's own object, with no way to pass another as the request and program getters
// allow.
const AnimBoneRange* OBJECT_GetAnimRangeList(const Instance* instance, int32_t index) {
    const ObjectAnimProcessorBlock* b = ProcessorBlock(InstanceDefinition(instance));
    if (b == nullptr || index < 0 || index >= b->rangeListCount) return nullptr;
    return b->rangeLists.Get()[index].Get();
}

const Model* OBJECT_GetSkeleton(int32_t trackerIndex, int32_t modelIndex) {
    const ObjectRuntime* rt = OBJECT_GetRuntime(trackerIndex);
    if (rt == nullptr || !rt->valid || modelIndex < 0 || static_cast<size_t>(modelIndex) >= rt->skeletons.size())
        return nullptr;
    const Model& m = rt->skeletons[static_cast<size_t>(modelIndex)];
    // A model without segments gives null, so a returned skeleton has at least one bone.
    return m.segmentCount > 0 ? &m : nullptr;
}

// Takes effect for objects loaded afterwards; those already loaded keep their class index.
void OBJECT_SetClassLookup(ObjectClassLookup lookup) { s_classLookup = lookup; }

int32_t OBJECT_GetClassIndex(int32_t trackerIndex) {
    const ObjectRuntime* rt = OBJECT_GetRuntime(trackerIndex);
    return rt != nullptr ? rt->classIndex : -1;
}

void STREAM_InstallObjectHooks() {
    // Lets the next load request the animation bank again and starts the run maximum over; runtime
    // records, class lookup and failure handler are left alone.
    s_anyLoaded = false;
    s_globalAnimInfo = nullptr;
    s_animMapFilled = false;
    s_animIdMap.clear();
    s_maxRuns = 0;
    ObjectTrackerHooks hooks;
    hooks.objectLoaded = &OBJECT_Loaded;
    hooks.objectReleased = &ObjectReleased;
    hooks.neededObjects = &NeededObjects;
    SetObjectTrackerHooks(hooks);
}

void SetObjectLoadFailureHandler(ObjectLoadFailureHandler handler) {
    // Null brings back the default handler, so `s_failure` can be called without a test.
    s_failure = handler ? handler : &DefaultFailure;
}

void ObjectPairRecord_Clear(ObjectPairRecord* record) {
    // Zeroes 17 bytes from the start of the record, a fixed number that does not follow the
    // struct's size.
    if (record != nullptr) std::memset(record, 0, 17);
}
