#include "ui/named_object_list.h"

#include <memory>
#include <vector>

#include "script/garbage_collector.h"
#include "script/script_object.h"

namespace {
std::unique_ptr<NamedObjectList> s_list;
}  // namespace

void NamedObjectList::Add(const char* name, qel::ScriptObject* object, uint64_t createdMs, float value) {
    Entry& entry = m_entries.emplace_back();
    entry.name = name != nullptr ? name : "";
    entry.createdMs = createdMs;
    entry.value = value;
    entry.object.Assign(object);
}

void NamedObjectList::Clear() {
    m_entries.clear();
    qel::GC_RequestFullCollection(true);
}

void NamedObjectList::StopAll() {
    // A stopping object may run script that changes this list: stop a copy.
    std::vector<qel::GCRoot> held;
    held.reserve(m_entries.size());
    for (const Entry& entry : m_entries) {
        qel::GCObject* object = entry.object.Get();
        if (object == nullptr) continue;
        qel::ShadeGCObject(object);
        held.emplace_back(object);
    }
    for (qel::GCRoot& root : held) root.Get<qel::ScriptObject>()->StopObject();
    m_entries.clear();
}

NamedObjectList& GetNamedObjectList() {
    if (!s_list) s_list = std::make_unique<NamedObjectList>();
    return *s_list;
}

NamedObjectList* FindNamedObjectList() { return s_list.get(); }

void DestroyNamedObjectList() {
    if (!s_list) return;
    s_list->StopAll();
    s_list.reset();
}
