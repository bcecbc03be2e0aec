/*
 * Connects player input to scripts, by polling and by events. Polling goes through native
 * functions that test one bit of a player's action record. For events, a started input member
 * stores its owner in a handle and lists its own address with the manager, which reads the owner
 * back through that address when it dispatches. A listed address must therefore stay valid until
 * its value is destructed, which takes it off the list.
 */
#include "script/script_input.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "script/core_base.h"
#include "script/gc_handle.h"
#include "script/native_args.h"
#include "script/script_manager.h"
#include "script/script_type.h"

namespace qel {

namespace {

ScriptInputManager* s_manager = nullptr;

// A bit of a player's action record; false for a player other than 0 or 1, an
// action outside the records, or before input runs.
bool ActionHas(int32_t player, uint32_t action, uint32_t bit) {
    if (action >= static_cast<uint32_t>(kInputActionRecords)) return false;
    const InputActionRecord* record = INPUT_GetActionRecord(player, static_cast<int32_t>(action));
    return record != nullptr && (record->state & bit) != 0;
}

uint32_t ActionOf(const void* value) {
    uint32_t action = 0;
    if (value != nullptr) std::memcpy(&action, value, 4);
    return action;
}

// The self pointer is not a script object here: it is the address of the one-word action value,
// which ActionOf reads. Each kBit gives a separate native.
template <uint32_t kBit>
void ActionState(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultB(result, self != nullptr && ActionHas(ArgI(argc, args, 0), ActionOf(self), kBit));
}

void SameObject(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* a = reinterpret_cast<const GCHandle*>(self);
    const auto* b = ArgRef<const GCHandle>(argc, args, 0);
    // Two empty handles do not count as the same object: a null target gives false before the
    // comparison.
    const GCObject* object = a != nullptr ? a->Get() : nullptr;
    ResultB(result, object != nullptr && b != nullptr && b->Get() == object);
}

void ActionHeld(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* action = ArgRef<const uint32_t>(argc, args, 0);
    ResultB(result, action != nullptr && ActionHas(ArgI(argc, args, 1), ActionOf(action), kActionDown));
}

// The position in the list is the function row, so the order must match the script type's
// functions. Natives beyond the type's row count are neither registered nor bound.
void BindRows(NativeScriptType& type, ScriptType* script, std::initializer_list<ImmediateNative> natives) {
    const uint32_t count = CountedLength(script->GetImage()->functions);
    uint32_t row = 0;
    for (ImmediateNative native : natives) {
        if (row < count) type.SetNative(row, RegisterNativeFunction(native));
        ++row;
    }
}

}  // namespace

bool NtInputAction_ScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindRows(*this, type,
             {ScriptNativeEquals, ActionState<kActionTapped>, ActionState<kActionPressed>,
              ActionState<kActionReleased>, ActionState<kActionDown>});
    return true;
}

void NtInputAction_ScriptType::ConstructValue(void* address, const void* source) {
    const uint32_t action = ActionOf(source);
    std::memcpy(address, &action, 4);
}

void NtInputAction_ScriptType::CopyValue(void* destination, const void* source) {
    if (source != nullptr && destination != source) std::memcpy(destination, source, 4);
}

bool NtInput_ScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindRows(*this, type, {SameObject, ActionHeld});
    return true;
}

void NtInput_ScriptType::ConstructValue(void* address, const void*) { new (address) GCHandle(); }

void NtInput_ScriptType::DestructValue(void* address) {
    // The address leaves the list before the handle is destroyed, so dispatch cannot read a dead
    // handle. After the manager is released there is no list to update.
    if (s_manager != nullptr) s_manager->Unregister(address);
    static_cast<GCHandle*>(address)->~GCHandle();
}

void NtInput_ScriptType::CopyValue(void* destination, const void* source) {
    if (source != nullptr) *static_cast<GCHandle*>(destination) = *static_cast<const GCHandle*>(source);
}

void NtInput_ScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) {
    static_cast<GCHandle*>(address)->Assign(owner);
    const ScriptManager* m = GetScriptManager();
    // The owner is already stored at this point, so function locals and members of other objects
    // still have a working handle; they just receive no events.
    if (function != nullptr || m == nullptr || !m->IsGameBaseObject(owner) || s_manager == nullptr) return;
    s_manager->Register(address);
}

void ScriptInputManager::Register(void* value) {
    if (!IsRegistered(value)) values.push_back(value);
}

void ScriptInputManager::Unregister(void* value) {
    const auto it = std::find(values.begin(), values.end(), value);
    if (it == values.end()) {
        QEL_DPRINTF(g_dcScriptLog,
                    "An attempt was made to Unregister() an NtInput instance that was not referred to by "
                    "ScriptInputManager\n");
        return;
    }
    // Erasing keeps the remaining values in order, and dispatch follows that order.
    values.erase(it);
}

bool ScriptInputManager::IsRegistered(const void* value) const {
    return std::find(values.begin(), values.end(), value) != values.end();
}

void ScriptInputManager::DispatchActions() {
    if (values.empty()) return;
    // The one-word action value the handlers receive by address.
    auto* action = static_cast<uint32_t*>(GetDefaultAllocator()->Alloc(4, kMemTagMisc));
    // Event arguments are 32-bit words, so the action goes as an arena offset and needs a block
    // from the allocator rather than a local variable. Without the block this dispatch raises
    // nothing.
    if (action == nullptr) return;
    for (int32_t player = 0; player < 2; ++player) {
        // The player's flag is tested again for each action. If a handler clears it during action
        // 5, the remaining owners still get action 5, but action 6 is not raised.
        for (int32_t a = kScriptInputFirstAction; a <= kScriptInputLastAction && dispatch[player]; ++a) {
            if (!ActionHas(player, static_cast<uint32_t>(a), kActionPressed)) continue;
            // A handler may add or drop values: walk a copy, skip the dropped.
            const std::vector<void*> snapshot = values;
            for (void* value : snapshot) {
                if (!IsRegistered(value)) continue;
                // The root holds the owner while its handler runs, since the handler may drop the
                // value that refers to it.
                GCRoot owner(static_cast<GCHandle*>(value)->Get());
                if (owner.Get() == nullptr) continue;
                *action = static_cast<uint32_t>(a);
                // The action word is written again for each owner, so a change one handler makes
                // through the address does not reach the next.
                const uint32_t args[2] = {ArenaOffsetOf(action), static_cast<uint32_t>(player)};
                RaiseScriptEvent(owner.Get<ScriptObject>(), NsGameBaseType::Events(), 16, 2, args);
            }
        }
    }
    GetDefaultAllocator()->Free(action);
}

ScriptInputManager* CreateScriptInputManager() {
    if (s_manager == nullptr) s_manager = new ScriptInputManager();
    return s_manager;
}

ScriptInputManager* GetScriptInputManager() { return s_manager; }

// Clearing the pointer lets input values destructed later skip unregistering, and lets a later
// create call make a new manager.
void ReleaseScriptInputManager() {
    delete s_manager;
    s_manager = nullptr;
}

}  // namespace qel
