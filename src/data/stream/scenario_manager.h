// Scenarios and their manager: scenario script objects made from the scenario
// database, each owning overlay units that it loads, activates and releases,
// and one NsScenarioManager object that oversees them. The manager record is
// the unit dump queue (data/stream/unit_dump_queue.h): its loading unit id is
// the current unit, its dump list the units waiting to be dumped, its
// resource the database file; each scenario's entries are one overlay list of
// it. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "data/stream/scenario_data.h"
#include "script/core_base.h"
#include "script/gc_handle.h"

struct UnitOverlayList;
struct UnitOverlayRequest;

namespace qel {

class NsScenario;

// A scenario: its item, its state bytes, its object, the entries it requested
// (indices into its overlay list, in request order).
struct ScenarioRecord {
    int32_t dataItemId = 0;
    UnitOverlayList* list = nullptr;  // owned by the dump queue
    uint8_t activated = 0;
    uint8_t started = 0;
    uint8_t finished = 0;
    GCRoot object;
    std::vector<int32_t> requested;
};

class NsScenario : public NsGameBase {
public:
    using NsGameBase::NsGameBase;
    ~NsScenario() override;
    ScenarioRecord* m_record = nullptr;
};

class NsScenarioManager : public NsGameBase {
public:
    // Registers itself as the manager ("ScenarioManager: %d\n") and asks for
    // the database; a second manager is logged and ignored.
    explicit NsScenarioManager(ScriptType* type);
};

class NsScenarioType : public NsGameBaseType {
public:
    using NsGameBaseType::NsGameBaseType;
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsScenario(type); }
};

class NsScenarioManagerType : public NsGameBaseType {
public:
    using NsGameBaseType::NsGameBaseType;
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsScenarioManager(type); }
};

// The database callback: with data, stores it (a second database is refused)
// and makes a scenario object of each listed item that checks out; a damaged
// item is skipped with a line on "ScriptLog".
void ScenarioManager_DatabaseLoaded(const void* database, uint32_t size);
// The entries of a scenario item of `size` bytes (fixed up, in the arena) as
// the database callback reads them: the table and every name inside the
// item, each name terminated there. False with the reason otherwise.
bool Scenario_ReadEntries(const ScenarioDataRecord* data, uint32_t size, std::vector<UnitOverlayRequest>* out,
                          const char** why);
// The steps, for the natives and the level change. Each answers whether it ran.
void Scenario_LoadUnits(ScenarioRecord* record);
bool Scenario_Activate(ScenarioRecord* record);
bool Scenario_Deactivate(ScenarioRecord* record);
// A level change: every activated scenario is deactivated and hears event 10.
void ScenarioManager_LevelChange();
// Shutdown: each scenario object stopped and released, its record freed; the
// database reference dropped. Run before the dump queue goes.
void ScenarioManager_Shutdown();
// The scenario records, in database order (null slots for skipped items).
const std::vector<ScenarioRecord*>& ScenarioManager_Records();
// The object of the scenario whose database id is `id` (null when it was not
// made); `listed` tells whether the database names the id at all.
ScriptObject* ScenarioManager_FindScenario(int32_t id, bool* listed);
// The registered manager object, or null.
ScriptObject* ScenarioManager_GetManager();

}  // namespace qel

// Adds the scenario classes and the scenario reference value type to the
// native class registry; call before the script manager is made.
void STREAM_RegisterScenarioClasses();
