/*
 * Keeps a registry of input value addresses and turns new presses into script events on their
 * owners. StartMember records the owner and registers the address, DestructValue removes it, and
 * SCRIPT_RaiseInputActionEvents walks the registry once for each new press. Values hold their
 * owner by handle, so a registered value does not keep it alive.
 */
#include "script/input_values.h"

#include <algorithm>
#include <new>

#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "input/input_actions.h"
#include "script/core_base.h"
#include "script/gc_handle.h"
#include "script/script_manager.h"

namespace qel {

namespace {
void Unregister(void* value) {
    std::vector<void*>& values = INPUT_GetValueRegistry().values;
    values.erase(std::remove(values.begin(), values.end(), value), values.end());
}
bool Registered(void* value) {
    const std::vector<void*>& values = INPUT_GetValueRegistry().values;
    return std::find(values.begin(), values.end(), value) != values.end();
}
}  // namespace

void NtInputScriptType::ConstructValue(void* address, const void*) { new (address) GCHandle(); }

void NtInputScriptType::DestructValue(void* address) {
    // Has to leave the registry before the handle ends, since the event pass reads registered
    // addresses as handles.
    Unregister(address);
    static_cast<GCHandle*>(address)->~GCHandle();
}

void NtInputScriptType::CopyValue(void* destination, const void* source) {
    if (source != nullptr) *static_cast<GCHandle*>(destination) = *static_cast<const GCHandle*>(source);
}

void NtInputScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) {
    static_cast<GCHandle*>(address)->Assign(owner);
    const ScriptManager* m = GetScriptManager();
    // A repeated start finds the address already listed, so it gets one event per press rather
    // than two.
    if (function != nullptr || m == nullptr || !m->IsGameBaseObject(owner) || Registered(address)) return;
    INPUT_GetValueRegistry().values.push_back(address);
}

void SCRIPT_RaiseInputActionEvents() {
    InputValueRegistry& registry = INPUT_GetValueRegistry();
    if (registry.values.empty()) return;
    // The one-word action value the handlers receive by address.
    auto* action = static_cast<uint32_t*>(GetDefaultAllocator()->Alloc(4, kMemTagMisc));
    for (int32_t player = 0; player < 2; ++player) {
        if (!registry.playerFlag[player]) continue;
        for (int32_t a = 1; a <= kInputActionCount; ++a) {
            if ((INPUT_GetActionState(player, a) & kInputActionNewPress) == 0) continue;
            // A handler may add or drop values: walk a copy, skip the dropped.
            const std::vector<void*> snapshot = registry.values;
            for (void* value : snapshot) {
                if (!Registered(value)) continue;
                // The root keeps the owner alive through its own handler, which the handle alone
                // would not.
                GCRoot owner(static_cast<GCHandle*>(value)->Get());
                if (owner.Get() == nullptr) continue;
                *action = static_cast<uint32_t>(a);
                // Action 5 by player 1 sends the offset of a word holding 5, then 1. The word is
                // rewritten before each event, so a handler's change does not reach the next.
                const uint32_t args[2] = {ArenaOffsetOf(action), static_cast<uint32_t>(player)};
                RaiseScriptEvent(owner.Get<ScriptObject>(), NsGameBaseType::Events(), 16, 2, args);
            }
        }
    }
    GetDefaultAllocator()->Free(action);
}

}  // namespace qel
