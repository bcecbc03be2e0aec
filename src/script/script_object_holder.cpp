/*
 * Pairs a plain object pointer with a collector root, and keeps lists of such holders without
 * owning them.
 */
#include "script/script_object_holder.h"

#include <algorithm>

#include "script/script_object.h"

namespace qel {

void ScriptObjectHolder::Set(ScriptObject* o) {
    object = o;
    root.Assign(o);
}

void ScriptObjectHolder::Clear() {
    object = nullptr;
    root.Release();
}

void ScriptNotificationList::Add(ScriptObjectHolder* holder) {
    // Null and already listed holders are ignored, so adding the same holder twice leaves one
    // entry.
    if (holder && std::find(m_holders.begin(), m_holders.end(), holder) == m_holders.end()) m_holders.push_back(holder);
}

void ScriptNotificationList::Remove(ScriptObjectHolder* holder) {
    m_holders.erase(std::remove(m_holders.begin(), m_holders.end(), holder), m_holders.end());
}

}  // namespace qel
