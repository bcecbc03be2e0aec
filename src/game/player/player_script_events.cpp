/*
 * Turns typed arguments into 32-bit words and raises script events with them, picking the event
 * cache that belongs to the object's script type. The single-object calls all go through one
 * helper that ignores a null object. The two dispatcher notifications also end the dispatch: after
 * the last listener they take the caller's argument block off the shared list of dispatches in
 * progress.
 */
#include "game/player/player_script_events.h"

#include <algorithm>

#include "script/core_base.h"
#include "script/gc_handle.h"
#include "script/script_dispatcher.h"
#include "script/script_dispatcher_manager.h"
#include "ui/ui_screens.h"

namespace qel {

namespace {

// The words' order in `args` is the order the script function receives them; an empty list raises
// the event with a count of 0.
void Raise(ScriptObject* object, const ScriptEventCache& cache, uint32_t event, std::initializer_list<uint32_t> args) {
    if (object == nullptr) return;
    const std::vector<uint32_t> words(args);
    RaiseScriptEvent(object, cache, event, static_cast<int32_t>(words.size()), words.data());
}

uint32_t Word(int32_t value) { return static_cast<uint32_t>(value); }

// Blocks are matched by address, not by content, so two dispatches with equal values stay apart.
// The caller must pass the very object it listed, not a copy. Only the first match goes, and an
// unlisted block changes nothing.
void Done(const DispatchArguments& block) {
    std::vector<const DispatchArguments*>& list = DispatchesInProgress();
    const auto it = std::find(list.begin(), list.end(), &block);
    if (it != list.end()) list.erase(it);
}

}  // namespace

void ScriptEvent_Instance0(ScriptObject* object, uint32_t event) { Raise(object, NsInstanceType::Events(), event, {}); }
void ScriptEvent_Instance1(ScriptObject* object, uint32_t event, int32_t value) {
    Raise(object, NsInstanceType::Events(), event, {Word(value)});
}
void ScriptEvent_Instance2(ScriptObject* object, uint32_t event, uint32_t listener, int32_t value) {
    Raise(object, NsInstanceType::Events(), event, {listener, Word(value)});
}
void ScriptEvent_Instance3(ScriptObject* object, uint32_t event, uint32_t listener, int32_t value, uint32_t pointer) {
    Raise(object, NsInstanceType::Events(), event, {listener, Word(value), pointer});
}
void ScriptEvent_HUD1(ScriptObject* object, uint32_t event, int32_t value) {
    Raise(object, NsHUDBaseType::Events(), event, {Word(value)});
}
void ScriptEvent_Dispatcher2A(ScriptObject* object, uint32_t event, int32_t value, uint32_t pointer) {
    Raise(object, NsDispatcherBaseType::Events(), event, {Word(value), pointer});
}
void ScriptEvent_Dispatcher2B(ScriptObject* object, uint32_t event, int32_t value, uint32_t pointer) {
    Raise(object, NsDispatcherBaseType::Events(), event, {Word(value), pointer});
}
void ScriptEvent_Unit3(ScriptObject* object, uint32_t event, uint32_t listener, int32_t value, uint32_t pointer) {
    Raise(object, NsUnitType::Events(), event, {listener, Word(value), pointer});
}

// The one list shared by all dispatches, created on first use. It holds plain pointers and owns
// nothing, so a block has to outlive its entry.
std::vector<const DispatchArguments*>& DispatchesInProgress() {
    static std::vector<const DispatchArguments*> s_list;
    return s_list;
}

void DispatcherList_Notify(const std::vector<ScriptObject*>& listeners, uint32_t event, const DispatchArguments& block) {
    for (ScriptObject* listener : listeners) ScriptEvent_Dispatcher2B(listener, event, block.value, block.data);
    Done(block);
}

// The block is taken off the list even when there is no manager, so a caller needs no clean-up of
// its own.
void VQDispatcherManager_NotifyAttach(ScriptDispatcherManager* manager, const DispatchArguments& block, bool attach) {
    if (manager != nullptr) {
        // A handler may stop (unregister) or start dispatchers: walk a copy
        // and skip the ones no longer listed.
        std::vector<ScriptObject*> snapshot;
        for (ScriptObject* d : manager->m_dispatchers) snapshot.push_back(d);
        for (ScriptObject* d : snapshot) {
            if (!manager->IsRegistered(d)) continue;
            // Keeps the dispatcher from being collected while its handler runs, even if that
            // handler unregisters it.
            GCRoot hold(d);
            ScriptEvent_Dispatcher2A(d, attach ? 1 : 2, block.value, block.data);
        }
    }
    Done(block);
}

// The cache must match the object's type, because an event number is looked up in the table passed
// along. A null object fails the cast, falls to the instance table and is then dropped by Raise.
void ScriptCallback_TwoArgs(ScriptObject* object, uint32_t event, uint32_t watcher, uint32_t instance) {
    // A unit's script takes the event from its own type's table.
    const ScriptEventCache& cache =
        dynamic_cast<NsUnit*>(object) != nullptr ? NsUnitType::Events() : NsInstanceType::Events();
    Raise(object, cache, event, {watcher, instance});
}
void ScriptCallback_ThreeArgs(ScriptObject* object, uint32_t event, uint32_t watcher, uint32_t instance,
                              uint32_t intro) {
    Raise(object, NsInstanceType::Events(), event, {watcher, instance, intro});
}

}  // namespace qel
