#include "script/script_dispatcher.h"

#include "script/script_caller.h"
#include "script/script_image.h"
#include "script/script_dispatcher_manager.h"

namespace qel {

namespace {
ScriptEventCache s_events;
ScriptEventCache s_instanceEvents;

void SetFixed(ScriptFixedFunction function, int32_t id) {
    ScriptCaller_SetFixedSlot(function, id < 0 ? kScriptNoFixedSlot : static_cast<uint32_t>(id));
}
}  // namespace

void NsDispatcherBase::StartObject() {
    if (ScriptDispatcherManager* manager = GetDispatcherManager()) manager->Register(this);
    NsCoreBase::StartObject();
}

void NsDispatcherBase::StopObject() {
    // The manager reports a dispatcher it does not list.
    if (ScriptDispatcherManager* manager = GetDispatcherManager()) manager->Unregister(this);
    NsCoreBase::StopObject();
}

bool NsDispatcherBaseType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    s_events.Cache(type, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // The death notification goes through the fixed-function caller.
    const int32_t death = s_events.Get(4);
    ScriptCaller_SetFixedSlot(ScriptFixedFunction::DispatcherDeath,
                              death < 0 ? kScriptNoFixedSlot : static_cast<uint32_t>(death));
    return true;
}

const ScriptEventCache& NsDispatcherBaseType::Events() { return s_events; }

bool NsInstanceType::Bind(ScriptType* type) {
    NsGameBaseType::Bind(type);
    // 54-59: the spline player's range, style, direction and clip events and
    // the event instructions' script event.
    s_instanceEvents.Cache(type, {kInstanceEventDestroyed, kInstanceEventRemoved, 54, 55, 56, 57, 58, 59});
    SetFixed(ScriptFixedFunction::InstanceDestroyed, s_instanceEvents.Get(kInstanceEventDestroyed));
    SetFixed(ScriptFixedFunction::InstanceRemoved, s_instanceEvents.Get(kInstanceEventRemoved));
    return true;
}

const ScriptEventCache& NsInstanceType::Events() { return s_instanceEvents; }

}  // namespace qel
