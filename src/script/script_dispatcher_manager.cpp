/*
 * Keeps the list of started dispatchers and passes game-wide happenings on to them. The numbered
 * events pack their arguments into words and go through Broadcast, while the death notification
 * has its own walk through ScriptCaller. Both walks copy m_dispatchers first and look each entry
 * up again before its call. The one manager sits in g_dispatcherManager, which is null until
 * CreateDispatcherManager and again after DeleteDispatcherManager.
 */
#include "script/script_dispatcher_manager.h"

#include <vector>

#include "core/debug/debug_channels.h"
#include "script/gc_handle.h"
#include "script/script_caller.h"
#include "script/script_dispatcher.h"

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

void ScriptDispatcherManager::Broadcast(uint32_t event, int32_t argc, const uint32_t* args) {
    std::vector<ScriptObject*> snapshot;
    for (ScriptObject* d : m_dispatchers) snapshot.push_back(d);
    for (ScriptObject* d : snapshot) {
        if (!IsRegistered(d)) continue;
        // Keeps the dispatcher from being collected while its handler runs, even if that handler
        // stops it.
        GCRoot hold(d);
        RaiseScriptEvent(d, NsDispatcherBaseType::Events(), event, argc, args);
    }
}

void ScriptDispatcherManager::BroadcastAnimationFinished(ScriptObject* owner, uint32_t animationValue) {
    // Arguments travel as 32-bit words, so the owner goes as its arena offset; without an owner
    // the word is 0 and the event is still raised.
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

void ScriptDispatcherManager::BroadcastCamera7(uint32_t record) { Broadcast(7, 1, &record); }
void ScriptDispatcherManager::BroadcastCamera8(uint32_t record) { Broadcast(8, 1, &record); }

void CreateDispatcherManager() {
    if (g_dispatcherManager == nullptr) g_dispatcherManager = new VQDispatcherManager();
}

void DeleteDispatcherManager() {
    delete g_dispatcherManager;
    g_dispatcherManager = nullptr;
}

// The manager itself stays, so dispatchers can register again at once. A dispatcher that was still
// listed finds no entry when it stops later, and Unregister logs that.
void DestroyDispatcherList() {
    if (g_dispatcherManager != nullptr) g_dispatcherManager->m_dispatchers.Clear();
}

ScriptDispatcherManager* GetDispatcherManager() { return g_dispatcherManager; }

}  // namespace qel
