/*
 * Keeps script objects alive under a name by holding a root in each entry, and takes them out
 * again by name, by arena offset or all together. Stopping an object or calling its screen event
 * can run script that edits this same list, so the methods below hold the object themselves and do
 * not trust an iterator across such a call.
 */
#include "ui/named_object_list.h"

#include <iterator>
#include <memory>
#include <vector>

#include "core/memory/arena.h"
#include "script/garbage_collector.h"
#include "script/script_object.h"

namespace {
std::unique_ptr<NamedObjectList> s_list;
}  // namespace

void NamedObjectList::Add(const char* name, qel::ScriptObject* object, uint64_t createdMs, float value) {
    // Names are not checked for duplicates: a second entry of one name stays hidden from Find
    // until the first is removed. A null name is stored as "", which Find("") matches.
    Entry& entry = m_entries.emplace_back();
    entry.name = name != nullptr ? name : "";
    entry.createdMs = createdMs;
    entry.value = value;
    entry.object.Assign(object);
}

qel::ScriptObject* NamedObjectList::Find(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const Entry& entry : m_entries)
        if (entry.name == name) return entry.object.Get<qel::ScriptObject>();
    return nullptr;
}

void NamedObjectList::Remove(std::list<Entry>::iterator it) {
    // Held while it stops: the stop may run script that changes this list.
    const qel::GCRoot held(it->object.Get());
    // Erased before the stop, so the object's script no longer finds itself in the list; the root
    // above replaces the one that goes with the entry.
    m_entries.erase(it);
    if (auto* object = held.Get<qel::ScriptObject>()) object->StopObject();
    qel::GC_RequestFullCollection(true);
}

bool NamedObjectList::RemoveFirst(const char* name) {
    if (name == nullptr) return false;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->name != name) continue;
        Remove(it);
        return true;
    }
    return false;
}

bool NamedObjectList::RemoveFirstWithId(int32_t id) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // Entries without an object are passed over, so they match no id.
        if (it->object.Get() == nullptr || static_cast<int32_t>(qel::ArenaOffsetOf(it->object.Get())) != id) continue;
        Remove(it);
        return true;
    }
    return false;
}

void NamedObjectList::Clear() {
    // Unlike StopAll, this drops the roots without stopping the objects.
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
    // Also drops entries that a stopping object's script added meanwhile.
    m_entries.clear();
}

void NamedObjectList::RunTimedEvents(uint64_t nowMs) {
    constexpr float kNoDelay = -1.0f;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        auto next = std::next(it);
        const Entry& entry = *it;
        // An entry created at 1000 with value 2.5 is due at 4000: 3000 ms * 0.001 = 3.0 s. It
        // stays due on later calls while it remains in the list.
        const bool due = entry.value != kNoDelay &&
                         static_cast<float>(static_cast<double>(nowMs - entry.createdMs) * 0.001) >= entry.value;
        if (due && entry.object.Get() != nullptr) {
            const qel::GCRoot held(entry.object.Get());
            // The handler may erase the next node, which would leave `next` dangling. Its address
            // is only compared with the live entries below, not read through, before the walk goes
            // on.
            const Entry* nextEntry = next != m_entries.end() ? &*next : nullptr;
            qel::ScriptObjectHandle(held.Get<qel::ScriptObject>()).CallScreenEvent();
            if (m_entries.empty()) return;
            if (nextEntry != nullptr) {
                bool still = false;
                for (const Entry& e : m_entries) still = still || &e == nextEntry;
                if (!still) return;
            }
        }
        it = next;
    }
}

NamedObjectList& GetNamedObjectList() {
    if (!s_list) s_list = std::make_unique<NamedObjectList>();
    return *s_list;
}

NamedObjectList* FindNamedObjectList() { return s_list.get(); }

void DestroyNamedObjectList() {
    if (!s_list) return;
    // Stopped while s_list is still set, so script run by a stopping object can still reach the
    // list.
    s_list->StopAll();
    s_list.reset();
}
