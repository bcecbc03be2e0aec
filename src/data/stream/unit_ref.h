// A reference to a stream unit by identifier, with a copy of the unit's name
// (kept while the unit is not loaded) and a script handle on its owner. It is
// the 12-byte value scripts hold as "unitref", so its layout is fixed: {int32
// id, Ref32 name, GCHandle owner}; the name copy lives in the engine arena and
// each value owns its own. Every live UnitRef is listed in one global list kept
// beside the values.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/linked_list.h"
#include "core/memory/ref32.h"
#include "script/gc_handle.h"

namespace qel {

class UnitRef {
public:
    UnitRef();
    // A copy has its own name copy (the copies are destroyed apart).
    UnitRef(const UnitRef& other);
    UnitRef& operator=(const UnitRef& other);
    // Leaves the global list, drops the script handle and frees the name copy.
    ~UnitRef();

    // Stores the identifier; when that unit is loaded, the name copy is replaced
    // by a fresh copy of its name, else the old name stays.
    void SetUnit(int32_t id);
    // Only the identifier (no name lookup).
    void SetId(int32_t id) { m_unitId = id; }
    // Replaces the name copy (null clears it).
    void SetName(const char* name);

    int32_t GetUnitID() const { return m_unitId; }
    // Null until a loaded unit has been named.
    const char* GetName() const { return m_name.Get(); }
    GCHandle& ScriptHandle() { return m_scriptHandle; }
    const GCHandle& ScriptHandle() const { return m_scriptHandle; }

    // Every live unit reference, in order of creation.
    static const LinkedList<UnitRef*>& GetUnitRefs();

private:
    int32_t m_unitId = -1;
    Ref32<char> m_name;
    GCHandle m_scriptHandle;
};
static_assert(sizeof(UnitRef) == 12 && alignof(UnitRef) == 4);

}  // namespace qel
