#include "script/script_dispatcher.h"

#include "core/debug/debug_channels.h"

namespace qel {

namespace {
ScriptDispatcherManager* s_manager = nullptr;
ScriptEventCache s_events;
}  // namespace

void CreateDispatcherManager() {
    if (!s_manager) s_manager = new VQDispatcherManager();
}

void DestroyDispatcherManager() {
    delete s_manager;
    s_manager = nullptr;
}

ScriptDispatcherManager* GetDispatcherManager() { return s_manager; }

void NsDispatcherBase::StartObject() {
    if (s_manager) s_manager->Register(this);
    NsCoreBase::StartObject();
}

void NsDispatcherBase::StopObject() {
    if (!s_manager || !s_manager->Unregister(this))
        QEL_DPRINTF(g_dcScriptCritical,
                    "An attempt was made to Unregister() an NsDispatcherBase instance that was not referred to by "
                    "ScriptDispatcherManager\n");
    NsCoreBase::StopObject();
}

bool ScriptDispatcherManager::Unregister(NsDispatcherBase* dispatcher) {
    for (auto it = m_dispatchers.begin(); it != m_dispatchers.end(); ++it) {
        if (*it != dispatcher) continue;
        // A broadcast about to visit this node moves past it first.
        for (auto* next : m_walkers)
            if (*next == it) ++*next;
        m_dispatchers.erase(it);
        return true;
    }
    return false;
}

void ScriptDispatcherManager::Broadcast(uint32_t event, int32_t argc, const uint32_t* args) {
    auto it = m_dispatchers.begin();
    m_walkers.push_back(&it);
    while (it != m_dispatchers.end()) {
        NsDispatcherBase* d = *it;
        ++it;
        GCRoot hold(d);
        RaiseScriptEvent(d, s_events, event, argc, args);
    }
    m_walkers.pop_back();
}

void ScriptDispatcherManager::BroadcastAnimationFinished(ScriptObject* owner, uint32_t animationValue) {
    const uint32_t args[2] = {owner ? ArenaOffsetOf(owner) : 0, animationValue};
    Broadcast(0, 2, args);
}

void ScriptDispatcherManager::BroadcastMarkupAttach(uint32_t markupValue) {
    const uint32_t args[2] = {0, markupValue};
    Broadcast(1, 2, args);
}

void ScriptDispatcherManager::BroadcastMarkupDetach(uint32_t markupValue) {
    const uint32_t args[2] = {0, markupValue};
    Broadcast(2, 2, args);
}

void ScriptDispatcherManager::BroadcastObjectDeath(ScriptObject* object) {
    const uint32_t args[1] = {object ? ArenaOffsetOf(object) : 0};
    Broadcast(4, 1, args);
}

void ScriptDispatcherManager::BroadcastCamera7(uint32_t record) { Broadcast(7, 1, &record); }
void ScriptDispatcherManager::BroadcastCamera8(uint32_t record) { Broadcast(8, 1, &record); }

bool NsDispatcherBaseType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    s_events.Cache(type, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    return true;
}

const ScriptEventCache& NsDispatcherBaseType::Events() { return s_events; }

}  // namespace qel
