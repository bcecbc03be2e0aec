// The player code's calls into scripts: each looks up, in the object's
// current state, the function of an event its owner type cached at binding
// (the instance, HUD, dispatcher and unit types) and calls it with the
// arguments; an object that lacks the function (or a null object) hears
// nothing. Also the dispatcher notifications of markup attaches and the
// callbacks by fixed symbol. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

namespace qel {

class ScriptObject;

// The instance event a grapple rope raises (without arguments) on what its
// hook caught.
inline constexpr uint32_t kInstanceEventGrappled = 46;
class ScriptDispatcherManager;

void ScriptEvent_Instance0(ScriptObject* object, uint32_t event);
void ScriptEvent_Instance1(ScriptObject* object, uint32_t event, int32_t value);
void ScriptEvent_Instance2(ScriptObject* object, uint32_t event, uint32_t listener, int32_t value);
void ScriptEvent_Instance3(ScriptObject* object, uint32_t event, uint32_t listener, int32_t value, uint32_t pointer);
void ScriptEvent_HUD1(ScriptObject* object, uint32_t event, int32_t value);
void ScriptEvent_Dispatcher2A(ScriptObject* object, uint32_t event, int32_t value, uint32_t pointer);
void ScriptEvent_Dispatcher2B(ScriptObject* object, uint32_t event, int32_t value, uint32_t pointer);
void ScriptEvent_Unit3(ScriptObject* object, uint32_t event, uint32_t listener, int32_t value, uint32_t pointer);

// The arguments one dispatch hands every listener.
struct DispatchArguments {
    int32_t value = 0;
    uint32_t data = 0;
};
// The argument blocks of dispatches under way: a dispatch lists its block
// while it runs and its notification takes it off when done.
std::vector<const DispatchArguments*>& DispatchesInProgress();

// Every listener in order hears dispatcher event `event` (ScriptEvent_
// Dispatcher2B) with the block's value and data; then the block leaves the
// list of dispatches under way (later entries move down; nothing when it is
// not listed).
void DispatcherList_Notify(const std::vector<ScriptObject*>& listeners, uint32_t event, const DispatchArguments& block);

// A markup attach (or, with `attach` false, detach) of the markup value at
// `markupValue` told to every registered dispatcher in list order (event 1
// or 2, with 0 and the value); dispatchers a handler stops meanwhile are
// skipped. Then the block leaves the list of dispatches under way.
void VQDispatcherManager_NotifyAttach(ScriptDispatcherManager* manager, const DispatchArguments& block, bool attach);

// The callbacks by fixed symbol: the object's current-state function of
// event `event` (a unit's event for a unit's script, else an instance
// event), called with (watcher, instance) or (watcher,
// instance, intro record).
void ScriptCallback_TwoArgs(ScriptObject* object, uint32_t event, uint32_t watcher, uint32_t instance);
void ScriptCallback_ThreeArgs(ScriptObject* object, uint32_t event, uint32_t watcher, uint32_t instance,
                              uint32_t intro);

}  // namespace qel
