// A reference to a stream unit by identifier, with a copy of the unit's name
// (kept while the unit is not loaded) and a script handle. Every live UnitRef is
// listed in one global list.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/linked_list.h"
#include "script/gc_handle.h"

namespace qel {

class UnitRef {
public:
    UnitRef();
    UnitRef(const UnitRef&) = delete;
    UnitRef& operator=(const UnitRef&) = delete;
    // Leaves the global list, drops the script handle and frees the name copy.
    ~UnitRef();

    // Stores the identifier; when that unit is loaded, the name copy is replaced
    // by a fresh copy of its name, else the old name stays.
    void SetUnit(int32_t id);

    int32_t GetUnitID() const { return m_unitId; }
    // Null until a loaded unit has been named.
    const char* GetName() const { return m_name; }
    GCHandle& ScriptHandle() { return m_scriptHandle; }

    // Every live unit reference, in order of creation.
    static const LinkedList<UnitRef*>& GetUnitRefs();

private:
    int32_t m_unitId = -1;
    char* m_name = nullptr;
    GCHandle m_scriptHandle;
};

}  // namespace qel
