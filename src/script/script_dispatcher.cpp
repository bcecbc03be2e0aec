#include "script/script_dispatcher.h"

#include <vector>

#include "script/script_caller.h"
#include "script/script_hooks.h"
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

NsDispatcherBase::~NsDispatcherBase() { SCRIPTHOOK_Unregister(this); }

void NsDispatcherBase::StartObject() {
    if (ScriptDispatcherManager* manager = GetDispatcherManager()) manager->Register(this);
    if (const int32_t hit = s_events.Get(kDispatcherEventHit); hit >= 0)
        SCRIPTHOOK_Register(this, static_cast<uint32_t>(hit));
    NsCoreBase::StartObject();
}

void NsDispatcherBase::StopObject() {
    // The manager reports a dispatcher it does not list.
    if (ScriptDispatcherManager* manager = GetDispatcherManager()) manager->Unregister(this);
    SCRIPTHOOK_Unregister(this);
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

namespace {
NsInstance::ResetFunction s_reset = nullptr;
NsInstanceType::NativeBinder s_binder = nullptr;
}  // namespace

void NsInstance::Reset() {
    if (s_reset) s_reset(this);
}

void NsInstance::SetResetFunction(ResetFunction function) { s_reset = function; }

void NsInstanceType::SetNativeBinder(NativeBinder binder) { s_binder = binder; }

bool NsInstanceType::Bind(ScriptType* type) {
    // The game-base natives and events belong to the game-base type's own
    // rows: binding them here would write over the instance natives.
    NativeScriptType::Bind(type);
    // 54-59 include the spline player's range, style, direction and clip
    // events and the event instructions' script event.
    std::vector<uint32_t> events = {11};
    for (uint32_t e = 31; e <= 59; ++e) events.push_back(e);
    for (uint32_t e = 67; e <= kInstanceEventCue; ++e) events.push_back(e);
    for (uint32_t e : events) s_instanceEvents.Cache(type, {e});
    SetFixed(ScriptFixedFunction::InstanceDestroyed, s_instanceEvents.Get(kInstanceEventDestroyed));
    SetFixed(ScriptFixedFunction::InstanceRemoved, s_instanceEvents.Get(kInstanceEventRemoved));
    SetFixed(ScriptFixedFunction::Cue, s_instanceEvents.Get(kInstanceEventCue));
    if (s_binder) s_binder(this, type);
    return true;
}

const ScriptEventCache& NsInstanceType::Events() { return s_instanceEvents; }

}  // namespace qel
