/*
 * Creates the script objects of the scenarios listed in the database and loads, activates and
 * dumps their overlay units. Constructing the manager object starts the database load, whose
 * callback checks each item and builds a record joining the script object to its overlay list.
 * Natives called by scripts find that record through the object and change its state, and events
 * are raised on the transitions. The overlay list is shared with the dump queue, which can drop
 * it, so the steps test for a null list. Shutdown unlinks objects from records before deleting the
 * records.
 */
#include "data/stream/scenario_manager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/debug/debug_channels.h"
#include "data/fs/multi_file_system.h"
#include "data/res/dtp_data_section.h"
#include "data/res/resolve_object.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_dump_queue.h"
#include "data/stream/scenario_ref.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "data/stream/scenario_data.h"
#include "script/script_manager.h"
#include "script/script_section.h"
#include "script/script_type.h"

namespace qel {

namespace {

ScriptEventCache s_scenarioEvents;
ScriptEventCache s_managerEvents;

// The script side of the manager record; the streaming side is the dump queue.
struct ManagerState {
    GCHandle manager;
    // Points into the loaded data, where ScenarioManager_FindScenario reads the ids again. Being
    // non-null also marks that a database was already accepted.
    const void* database = nullptr;
    // Index i belongs to id i of the database. A skipped scenario leaves a null here, so loops
    // over the records must test for it.
    std::vector<ScenarioRecord*> scenarios;
    ResolveObject* resolve = nullptr;  // used only while no dump queue holds it
};
ManagerState* s_state = nullptr;

ManagerState& State() {
    if (!s_state) s_state = new ManagerState();
    return *s_state;
}

int32_t CurrentUnit() {
    const UnitDumpQueue* queue = STREAM_GetUnitDumpQueue();
    return queue ? queue->loadingUnitId : -1;
}

// Ignores case. For "overlay_dock" and "dock" the lengths are 12 and 4, so the comparison starts
// at index 8 and matches; a suffix longer than the name never does.
bool NameEndsWith(const std::string& name, const char* suffix) {
    const size_t n = name.size(), m = std::strlen(suffix);
    return m <= n && strcasecmp(name.c_str() + n - m, suffix) == 0;
}

// A list the queue drops (a flush) is forgotten by its scenario.
void ListDropped(UnitOverlayList* list) {
    if (!s_state) return;
    // The record itself stays. With a null list, Scenario_LoadUnits does nothing, while activating
    // and deactivating still change the state but touch no entries.
    for (ScenarioRecord* r : s_state->scenarios)
        if (r && r->list == list) r->list = nullptr;
}

// The entries of a scenario item, checked against the item: the table and
// every name must lie inside it, each name terminated there. False (with the
// reason) when the scenario must be skipped.
bool ReadEntries(const ScenarioDataRecord* data, uint32_t size, std::vector<UnitOverlayRequest>* out,
                 const char** why) {
    const auto* base = reinterpret_cast<const uint8_t*>(data);
    // The sum is taken in 64 bits so a large count cannot wrap. With the item at 1000 and size 64,
    // two 12-byte entries at 1040 give 40 + 24 = 64 and just fit; at 1044 they are refused.
    auto inside = [&](uint32_t offset, uint64_t bytes) {
        const uint32_t start = ArenaOffsetOf(base);
        return offset >= start && uint64_t{offset} - start + bytes <= size;
    };
    if (size < sizeof(ScenarioDataRecord)) return (*why = "too short"), false;
    if (data->count == 0) return true;
    if (!inside(data->entries.Offset(), uint64_t{data->count} * sizeof(ScenarioUnitEntry)))
        return (*why = "unit entries outside the data"), false;
    // The entries are read as words: a table off their alignment is damage.
    if (data->entries.Offset() % alignof(ScenarioUnitEntry) != 0) return (*why = "unit entries not aligned"), false;
    const ScenarioUnitEntry* entries = data->entries.Get();
    for (uint32_t i = 0; i < data->count; ++i) {
        const uint32_t at = entries[i].name.Offset();
        // At least one byte must lie inside before the name is read; the terminator search is then
        // limited to the bytes left in the item.
        if (!inside(at, 1)) return (*why = "unit name outside the data"), false;
        const char* name = entries[i].name.Get();
        const size_t room = size - (at - ArenaOffsetOf(base));
        if (!std::memchr(name, 0, room)) return (*why = "unit name not terminated"), false;
        UnitOverlayRequest request;
        request.flags = static_cast<uint8_t>(entries[i].flags & (kScenarioEntryActive | kScenarioEntryRequested));
        request.name = name;
        // Entries before a bad one stay in the output, so a caller must ignore the list when the
        // result is false.
        out->push_back(std::move(request));
    }
    return true;
}

void DatabaseCallback(void* basePointer, void*, void*, ResolveObject* object) {
    uint32_t size = 0;
    // With no resource in the table the size stays 0, and ScenarioManager_DatabaseLoaded then
    // creates no scenarios.
    if (object && !object->GetResourceTable().empty())
        size = DTP_GetLoadedDataSize(static_cast<uint32_t>(object->GetResourceTable()[0].handle));
    ScenarioManager_DatabaseLoaded(basePointer, size);
}

// The cast is unchecked, so these natives may run only on NsScenario objects. A null result means
// the object has no record, and the natives below handle that.
ScenarioRecord* RecordOf(ScriptObject* self) { return self ? static_cast<NsScenario*>(self)->m_record : nullptr; }

void LoadUnitsNative(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) { Scenario_LoadUnits(RecordOf(self)); }
void ActivateNative(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    // The event follows a real change only: activating an already active scenario returns false
    // and raises nothing.
    if (Scenario_Activate(RecordOf(self))) RaiseScriptEvent(self, s_scenarioEvents, 9, 0, nullptr);
}
void DeactivateNative(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (Scenario_Deactivate(RecordOf(self))) RaiseScriptEvent(self, s_scenarioEvents, 10, 0, nullptr);
}
void StartNative(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    ScenarioRecord* r = RecordOf(self);
    if (!r) return;
    // Set before the events, so a handler that asks IsStarted already gets true. The scenario
    // hears of it first, then the manager.
    r->started = 1;
    RaiseScriptEvent(self, s_scenarioEvents, 11, 0, nullptr);
    if (ScriptObject* manager = ScenarioManager_GetManager()) {
        // The argument is an object reference word.
        const uint32_t args[1] = {ArenaOffsetOf(self)};
        RaiseScriptEvent(manager, s_managerEvents, 0, 1, args);
    }
}
void FinishNative(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    ScenarioRecord* r = RecordOf(self);
    if (!r) return;
    r->finished = 1;
    RaiseScriptEvent(self, s_scenarioEvents, 12, 0, nullptr);
}
void NoOperation(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
void IsActivated(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const ScenarioRecord* r = RecordOf(self);
    ResultB(result, r && r->activated);
}
void IsStarted(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const ScenarioRecord* r = RecordOf(self);
    ResultB(result, r && r->started);
}
void IsFinished(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const ScenarioRecord* r = RecordOf(self);
    ResultB(result, r && r->finished);
}

const std::vector<std::pair<uint32_t, uint32_t>>& ScenarioNatives() {
    // The static local registers each function once; later Bind calls reuse the same registered
    // values.
    static const std::vector<std::pair<uint32_t, uint32_t>> rows = [] {
        std::vector<std::pair<uint32_t, uint32_t>> n;
        auto add = [&](uint32_t row, ImmediateNative f) { n.emplace_back(row, RegisterNativeFunction(f)); };
        add(0, LoadUnitsNative);
        add(1, ActivateNative);
        add(2, DeactivateNative);
        add(3, StartNative);
        add(4, FinishNative);
        add(5, NoOperation);
        add(6, IsActivated);
        add(7, IsStarted);
        add(8, IsFinished);
        return n;
    }();
    return rows;
}

}  // namespace

bool Scenario_ReadEntries(const ScenarioDataRecord* data, uint32_t size, std::vector<UnitOverlayRequest>* out,
                          const char** why) {
    return ReadEntries(data, size, out, why);
}

// --- objects ---------------------------------------------------------------------

NsScenario::~NsScenario() {
    // The record may refer to another object by now, so its handle is released only if it still
    // points here.
    if (m_record && m_record->object.Get() == this) m_record->object.Release();
    m_record = nullptr;
}

NsScenarioManager::NsScenarioManager(ScriptType* type) : NsGameBase(type) {
    QEL_DPRINTF(g_dcScriptLog, "ScenarioManager: %d\n", type ? type->GetScriptId() : 0);
    ManagerState& state = State();
    // Only the first manager is recorded and loads the database. A further one remains a plain
    // script object without effect on the state.
    if (state.manager.Get()) {
        QEL_DPRINTF(g_dcScriptLog, "More than one ScenarioManager script.\n");
        return;
    }
    // Stored before the load, because the callback starts scenario objects, and StartNative looks
    // the manager up to tell it.
    state.manager.Assign(this);
    const std::string path = std::string(GetResolveDataRoot()) + kScenarioDatabaseName + ".res";
    qel::FileSystem* fs = GetMultiFileSystem();
    if (!fs || !fs->FileExists(path.c_str())) return;
    ResolveObject* resolve = ResolveObject::Load(path.c_str(), &DatabaseCallback, nullptr, nullptr, nullptr, 2);
    // Exactly one place holds the reference: the queue if there is one, otherwise the state.
    // Shutdown releases only the one in the state, and whatever was held before is released before
    // being replaced.
    if (UnitDumpQueue* queue = STREAM_GetUnitDumpQueue()) {
        ReleaseResolveObjectRef(&queue->resource);
        queue->resource = resolve;
    } else {
        ReleaseResolveObjectRef(&state.resolve);
        state.resolve = resolve;
    }
    fs->Synchronize();
}

bool NsScenarioType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNatives(ScenarioNatives());
    s_scenarioEvents.Cache(type, {9, 10, 11, 12});
    return true;
}
const ScriptEventCache& NsScenarioType::Events() { return s_scenarioEvents; }

bool NsScenarioManagerType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    s_managerEvents.Cache(type, {0});
    return true;
}
const ScriptEventCache& NsScenarioManagerType::Events() { return s_managerEvents; }

// --- the database and the steps ------------------------------------------------

void ScenarioManager_DatabaseLoaded(const void* database, uint32_t size) {
    ManagerState& state = State();
    // A null pointer falls back to the database stored earlier; if there is none, the call ends
    // below.
    if (database) {
        if (state.database) {
            QEL_DPRINTF(g_dcScriptLog, "More than one ScenarioManager script.\n");
            return;
        }
        state.database = database;
    }
    if (!state.database || size < sizeof(ScenarioDatabaseHeader)) return;
    const auto* words = static_cast<const uint8_t*>(state.database);
    uint32_t count;
    std::memcpy(&count, words, 4);
    if (count == 0) return;
    // Three scenarios need 3 * 4 + 4 = 16 bytes. In 32 bits a count of 0x40000000 would wrap to 4
    // and pass, hence the wider type.
    if (uint64_t{count} * 4 + 4 > size) {
        QEL_DPRINTF(g_dcScriptLog, "Scenario database: %u scenarios do not fit its %u bytes\n", count, size);
        return;
    }
    state.scenarios.assign(count, nullptr);
    ScriptManager* manager = GetScriptManager();
    UnitDumpQueue* queue = STREAM_GetUnitDumpQueue();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id;
        std::memcpy(&id, words + 4 + 4 * i, 4);
        const auto* data = static_cast<const ScenarioDataRecord*>(DTP_GetLoadedData(id));
        const uint32_t dataSize = DTP_GetLoadedDataSize(id);
        // The class id is the first word, so 4 bytes are enough to look up the type; ReadEntries
        // checks the rest of the item before an object is created.
        ScriptType* type = data && dataSize >= 4 ? ScriptSection::FindScriptType(data->classId) : nullptr;
        if (!data || !type) {
            QEL_DPRINTF(g_dcScriptLog, "Could not find Global Scenario script.\n");
            continue;
        }
        std::vector<UnitOverlayRequest> entries;
        const char* why = "";
        if (!ReadEntries(data, dataSize, &entries, &why)) {
            QEL_DPRINTF(g_dcScriptLog, "Scenario %u skipped: %s\n", id, why);
            continue;
        }
        ScriptObject* object = manager ? manager->CreateObject(type->GetPackageId(), type->GetScriptId()) : nullptr;
        auto* scenario = dynamic_cast<NsScenario*>(object);
        if (!object) continue;
        QEL_DPRINTF(g_dcScriptLog, "Initializing script '%d' from package '%d'.\n", type->GetScriptId(),
                    type->GetPackageId());
        auto* record = new ScenarioRecord();
        record->dataItemId = static_cast<int32_t>(id);
        // Without a queue no list is registered: the scenario still exists and can be activated,
        // but loads no units.
        if (queue) {
            record->list = queue->RegisterList(static_cast<int32_t>(id));
            record->list->requests = std::move(entries);
            record->list->onDropped = &ListDropped;
        }
        state.scenarios[i] = record;
        record->object.Assign(object);
        // An object of another class is still recorded and started, but has no link back to its
        // record. The link must be set before StartObject, since the script may call natives as it
        // starts.
        if (scenario) scenario->m_record = record;
        object->StartObject();
    }
}

void Scenario_LoadUnits(ScenarioRecord* r) {
    if (!r || r->activated || !r->list) return;
    std::vector<UnitOverlayRequest>& entries = r->list->requests;
    const int32_t current = CurrentUnit();
    for (size_t i = 0; i < entries.size(); ++i) {
        UnitOverlayRequest& e = entries[i];
        if (e.flags & kScenarioEntryActive) continue;
        e.flags |= kScenarioEntryRequested;
        // Remembers the entry by index for Scenario_Activate, even if no loaded unit matches it
        // below.
        r->requested.push_back(static_cast<int32_t>(i));
        for (int32_t s = 0; s < kStreamUnitSlotCount; ++s) {
            StreamUnit* slot = STREAM_GetUnitSlot(s);
            // Only a loaded, ordinary unit can take the overlay; the unit being loaded at this
            // moment is passed over.
            if (!slot || slot->loadState != kStreamUnitLoaded || slot->IsOverlay() || slot->unitId == current) continue;
            if (!NameEndsWith(e.name, slot->name)) continue;
            // Every matching slot is served; the last one's overlay is kept.
            e.unit = STREAM_LoadOverlayUnit(e.name.c_str(), slot);
        }
    }
}

bool Scenario_Activate(ScenarioRecord* r) {
    if (!r || r->activated) return false;
    // Loading ahead is optional: a script that activates directly gets its units requested here.
    if (r->requested.empty()) Scenario_LoadUnits(r);
    if (r->list) {
        std::vector<UnitOverlayRequest>& entries = r->list->requests;
        for (int32_t i : r->requested) {
            if (i < 0 || static_cast<size_t>(i) >= entries.size()) continue;
            // An entry that found no matching unit has nothing to release from hold, yet is marked
            // active all the same, so that deactivation resets it.
            if (entries[i].unit) entries[i].unit->overlayHold = 0;
            entries[i].flags |= kScenarioEntryActive;
        }
    }
    // Emptied so that the next activation after a deactivation requests the units afresh.
    r->requested.clear();
    r->activated = 1;
    return true;
}

bool Scenario_Deactivate(ScenarioRecord* r) {
    if (!r || r->activated != 1) return false;
    UnitDumpQueue* queue = STREAM_GetUnitDumpQueue();
    if (r->list) {
        for (UnitOverlayRequest& e : r->list->requests) {
            if (!(e.flags & kScenarioEntryActive)) continue;
            // Both bits must go: Scenario_LoadUnits skips active entries, so a bit left set would
            // keep the overlay from loading next time. Flags 0x3 become 0.
            e.flags &= static_cast<uint8_t>(~(kScenarioEntryActive | kScenarioEntryRequested));
            // Only a unit that is still a loaded overlay is queued for dumping. The pointer is
            // cleared either way, so the entry does not keep a unit that is going away.
            if (e.unit && e.unit->loadState == kStreamUnitLoaded && e.unit->IsOverlay() && queue)
                queue->QueueDump(e.unit);
            e.unit = nullptr;
        }
    }
    r->activated = 0;
    return true;
}

void ScenarioManager_LevelChange() {
    if (!s_state) return;
    for (ScenarioRecord* r : s_state->scenarios) {
        if (!r || !r->activated) continue;
        // Raises the same event as DeactivateNative, so scripts see a level change as a normal
        // deactivation. Records and objects are kept and can be activated again.
        if (Scenario_Deactivate(r)) RaiseScriptEvent(r->object.Get<ScriptObject>(), s_scenarioEvents, 10, 0, nullptr);
    }
}

void ScenarioManager_Shutdown() {
    if (!s_state) return;
    for (ScenarioRecord* r : s_state->scenarios) {
        if (!r) continue;
        if (auto* object = r->object.Get<ScriptObject>()) {
            // Stopped while still linked, so natives called from the stop still find the record.
            // The link is cut before the release and delete, which keeps the destructor from
            // reaching a deleted record.
            object->StopObject();
            // An object a script still holds outlives its record: its natives
            // then see no record and report false.
            if (auto* scenario = dynamic_cast<NsScenario*>(object)) scenario->m_record = nullptr;
        }
        r->object.Release();
        // The list is not deleted here; clearing the callback stops a later drop from calling back
        // into this manager.
        if (r->list) r->list->onDropped = nullptr;
        delete r;
    }
    ReleaseResolveObjectRef(&s_state->resolve);
    delete s_state;
    s_state = nullptr;
}

// Creates an empty state if there is none. The reference ends with ScenarioManager_Shutdown, so it
// must not be kept across it.
const std::vector<ScenarioRecord*>& ScenarioManager_Records() { return State().scenarios; }

// The flag separates two null results: an id not in the database leaves it false, while a listed
// scenario that was skipped gives null with true. If an id occurs twice, the first entry decides.
ScriptObject* ScenarioManager_FindScenario(int32_t id, bool* listed) {
    if (listed) *listed = false;
    if (!s_state || !s_state->database) return nullptr;
    // The scenario array was sized from the database's checked count.
    const auto* words = static_cast<const uint8_t*>(s_state->database);
    for (size_t i = 0; i < s_state->scenarios.size(); ++i) {
        int32_t entry;
        std::memcpy(&entry, words + 4 + 4 * i, 4);
        if (entry != id) continue;
        if (listed) *listed = true;
        const ScenarioRecord* record = s_state->scenarios[i];
        return record ? record->object.Get<ScriptObject>() : nullptr;
    }
    return nullptr;
}

ScriptObject* ScenarioManager_GetManager() {
    return s_state ? static_cast<ScriptObject*>(s_state->manager.Get()) : nullptr;
}

}  // namespace qel

namespace {
// Each instantiation is an ordinary function with the same signature, so its address can be
// registered as the factory for a class name.
template <class T>
qel::NativeScriptType* Make(const qel::NativeTypeRow& row) {
    return new T(row.package, row.name);
}
}  // namespace

void STREAM_RegisterScenarioClasses() {
    qel::RegisterNativeClassFactory("NsScenario", &Make<qel::NsScenarioType>);
    qel::RegisterNativeClassFactory("NsScenarioManager", &Make<qel::NsScenarioManagerType>);
    qel::RegisterNativeClassFactory("NtScenarioRef", &Make<qel::NtScenarioRefScriptType>);
}
