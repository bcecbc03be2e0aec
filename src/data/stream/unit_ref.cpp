#include "data/stream/unit_ref.h"

#include "core/string/utf8_string.h"
#include "data/stream/stream_unit.h"

namespace qel {

namespace {
LinkedList<UnitRef*>& UnitRefList() {
    // Built by the first reference, so it outlives every static UnitRef.
    static LinkedList<UnitRef*> s_list;
    return s_list;
}
}  // namespace

const LinkedList<UnitRef*>& UnitRef::GetUnitRefs() { return UnitRefList(); }

UnitRef::UnitRef() { UnitRefList().PushBack(this); }

UnitRef::~UnitRef() {
    UnitRefList().Remove(this);
    m_scriptHandle.Release();
    StringFree(m_name);
}

void UnitRef::SetUnit(int32_t id) {
    m_unitId = id;
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(id);
    if (unit == nullptr) return;
    char* old = m_name;
    StringDuplicate(m_name, unit->name);
    StringFree(old);
}

}  // namespace qel
