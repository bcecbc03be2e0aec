#include "script/script_dispatcher_manager.h"

#include <vector>

#include "core/debug/debug_channels.h"
#include "script/script_caller.h"

namespace qel {
namespace {
ScriptDispatcherManager* g_dispatcherManager = nullptr;
}  // namespace

ScriptDispatcherManager::~ScriptDispatcherManager() { m_dispatchers.Clear(); }

void ScriptDispatcherManager::Register(ScriptObject* dispatcher) { m_dispatchers.PushBack(dispatcher); }

void ScriptDispatcherManager::Unregister(ScriptObject* dispatcher) {
    if (!m_dispatchers.Remove(dispatcher)) {
        QEL_DPRINTF(g_dcScriptCritical,
                    "An attempt was made to Unregister() an NsDispatcherBase instance that was not referred to by "
                    "ScriptDispatcherManager\n");
    }
}

bool ScriptDispatcherManager::IsRegistered(const ScriptObject* dispatcher) const {
    for (ScriptObject* d : m_dispatchers) {
        if (d == dispatcher) return true;
    }
    return false;
}

void ScriptDispatcherManager::BroadcastInstanceDied(ScriptObject* dying) {
    // A handler may stop (unregister) or start dispatchers: walk a copy, and
    // call only those still listed when their turn comes.
    std::vector<ScriptObject*> snapshot;
    for (ScriptObject* d : m_dispatchers) snapshot.push_back(d);
    for (ScriptObject* d : snapshot) {
        if (IsRegistered(d)) ScriptCaller(d).CallDispatcherDeathNotification(dying);
    }
}

void CreateDispatcherManager() {
    if (g_dispatcherManager == nullptr) g_dispatcherManager = new VQDispatcherManager();
}

void DeleteDispatcherManager() {
    delete g_dispatcherManager;
    g_dispatcherManager = nullptr;
}

ScriptDispatcherManager* GetDispatcherManager() { return g_dispatcherManager; }

}  // namespace qel
