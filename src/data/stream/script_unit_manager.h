// The script unit manager: it tells the script objects of the loaded stream
// units about game events (NsUnit events 17 and 18) and keeps the listener
// list of unit references whose owners hear unit changes, level loads, the
// loading display closing and script-requested movies (NsGameBase events 18
// to 22). Also the streaming code's hooks that make and drop a unit's script
// object. Created once during the global data set-up, freed at shutdown.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct StreamUnit;

namespace qel {
class UnitRef;
}

class ScriptUnitListeners {
public:
    // Stores both ids; the owner of every listed reference hears event 18 with
    // a reference to the entered unit, then 19 with one to the left unit.
    void UnitChanged(int32_t entered, int32_t left);
    // Stores (unit, 0) and raises 20.
    void LevelLoaded(int32_t unit);
    // Stores (unit, 0) and raises 21.
    void LoadingClosed(int32_t unit);
    // Raises 22.
    void MovieDone();
    // Appends the reference and replays the stored state to its owner alone:
    // 18 and 19 when a pair is stored, else 20 with the stored unit when set.
    void AddListener(qel::UnitRef* ref);
    // A reference that goes away leaves the list (no-op when not listed).
    void RemoveListener(qel::UnitRef* ref);
    bool IsListed(const qel::UnitRef* ref) const;
    size_t Count() const { return m_refs.size(); }
    void Clear() { m_refs.clear(); }

    int32_t lastUnitA = 0;
    int32_t lastUnitB = 0;

private:
    std::vector<qel::UnitRef*> m_refs;
};

class ScriptUnitManager {
public:
    virtual ~ScriptUnitManager() = default;
};

class VQScriptUnitManager : public ScriptUnitManager {
public:
    ~VQScriptUnitManager() override { listeners.Clear(); }
    // NsUnit event 17 (code) / 18 (value) on the object of every stream unit
    // slot in state 2, in slot order.
    static void NotifyUnitsOfObject(int32_t code);
    static void NotifyUnitsOfValue(int32_t value);
    // The movie-stopped event (22) to the listed unit references' owners;
    // nothing without a manager.
    static void RaiseMovieStopped();

    ScriptUnitListeners listeners;
    int unitCount = 0;
};

// Creates the manager (once; later calls keep it) and returns it.
VQScriptUnitManager* CreateScriptUnitManager();
VQScriptUnitManager* GetScriptUnitManager();   // null before creation
void DestroyScriptUnitManager();
// The manager's listener list; null without a manager.
ScriptUnitListeners* GetScriptUnitListeners();

// NsUnit event 16 on the object of every loaded slot, in slot order: an int,
// a byte value widened to an int, a float and a flag.
void SCRIPT_BroadcastUnitEvent16(int32_t a, uint8_t b, float c, bool d);
// NsUnit event 9 with the value on the object of the current stream unit.
void SCRIPT_RaiseCurrentUnitEvent(int32_t value);

// The streaming hooks: at the end of a unit's load its script object is made
// (the default unit class), kept in the slot's root with a data reference on
// its level data, and started; at dump it is stopped, loses its slot and is
// dropped, and the data reference stops naming the level data.
void STREAM_CreateUnitScriptObject(StreamUnit* unit);
void SCRIPT_ReleaseStreamUnitObject(StreamUnit* unit);
