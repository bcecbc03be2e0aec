/*
 * Keeps every live UnitRef in one global list and gives each its own allocated copy of the unit
 * name. Each constructor adds the object to the list and the destructor takes it out, while
 * SetName is the one place that frees a name.
 */
#include "data/stream/unit_ref.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "data/stream/stream_unit.h"

namespace qel {

namespace {
LinkedList<UnitRef*>& UnitRefList() {
    // Built by the first reference, so it outlives every static UnitRef.
    static LinkedList<UnitRef*> s_list;
    return s_list;
}

char* CopyName(const char* name) {
    if (name == nullptr) return nullptr;
    const size_t n = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(GetDefaultAllocator()->Alloc(n, kMemTagMisc));
    std::memcpy(copy, name, n);
    return copy;
}
}  // namespace

const LinkedList<UnitRef*>& UnitRef::GetUnitRefs() { return UnitRefList(); }

UnitRef::UnitRef() { UnitRefList().PushBack(this); }

UnitRef::UnitRef(const UnitRef& other)
    : m_unitId(other.m_unitId), m_name(CopyName(other.GetName())), m_scriptHandle(other.m_scriptHandle) {
    UnitRefList().PushBack(this);
}

UnitRef& UnitRef::operator=(const UnitRef& other) {
    if (this == &other) return *this;
    m_unitId = other.m_unitId;
    SetName(other.GetName());
    m_scriptHandle = other.m_scriptHandle;
    return *this;
}

UnitRef::~UnitRef() {
    UnitRefList().Remove(this);
    m_scriptHandle.Release();
    SetName(nullptr);
}

// The new copy is made before the old one is freed, so a name that points inside the old copy can
// still be read. Passing the current pointer itself changes nothing.
void UnitRef::SetName(const char* name) {
    char* old = m_name.Get();
    if (old != nullptr && old == name) return;
    m_name = Ref32<char>(CopyName(name));
    if (old != nullptr) GetDefaultAllocator()->Free(old);
}

void UnitRef::SetUnit(int32_t id) {
    m_unitId = id;
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(id);
    if (unit != nullptr) SetName(unit->name);
}

}  // namespace qel
