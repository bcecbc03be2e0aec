// Holders that keep one well-known script object for native code, and the
// notification lists that pass an event to each object they hold. Main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/gc_handle.h"

namespace qel {

class ScriptObject;

// Holds its object strongly, so the collector keeps it while it is held. Clear
// holders before the collector is released.
struct ScriptObjectHolder {
    ScriptObject* object = nullptr;
    GCRoot root;

    void Set(ScriptObject* o);
    void Clear();
};

// A list of holders that receive one event together (for example the unit-ready
// event with the main unit's id). The word is the list's own tag.
class ScriptNotificationList {
public:
    explicit ScriptNotificationList(uint16_t word = 0) : m_word(word) {}
    void Add(ScriptObjectHolder* holder);
    void Remove(ScriptObjectHolder* holder);
    void Clear() { m_holders.clear(); }
    size_t Size() const { return m_holders.size(); }
    uint16_t Word() const { return m_word; }
    // The main unit id handed over once the level has loaded and initialised.
    void SetUnitId(int32_t id) { m_unitId = id; }
    int32_t UnitId() const { return m_unitId; }

private:
    std::vector<ScriptObjectHolder*> m_holders;
    uint16_t m_word;
    int32_t m_unitId = -1;
};

}  // namespace qel
