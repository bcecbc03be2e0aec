/*
 * Turns typed engine calls into script function calls. The methods pack their arguments into
 * 32-bit words on the stack and hand them to Call, which maps the fixed function to its recorded
 * slot, finds the entry for the object's current state and runs it. The slot table is shared by
 * all callers, so a slot has to be recorded before a call can reach a script. The frame list holds
 * handles to objects whose frame function is called on each walk.
 */
#include "script/script_caller.h"

#include <cstring>

#include "script/script_object.h"

namespace qel {
namespace {

// Every slot starts unrecorded: a slot left at 0 would call whatever function
// sits in row 0 of the object's class.
struct FixedSlots {
    uint32_t slots[static_cast<int32_t>(ScriptFixedFunction::Count)];
    FixedSlots() {
        for (uint32_t& slot : slots) slot = kScriptNoFixedSlot;
    }
};
FixedSlots g_fixed;
// An alias for the array inside g_fixed, so the functions below index it directly while the
// constructor still fills it.
uint32_t (&g_fixedSlots)[static_cast<int32_t>(ScriptFixedFunction::Count)] = g_fixed.slots;

// Guards the table index: negative values and Count itself fail, because an enum class variable
// can hold values outside its list.
bool ValidFunction(ScriptFixedFunction function) {
    return static_cast<int32_t>(function) >= 0 && function < ScriptFixedFunction::Count;
}

// The cast to GCObject comes first, so the offset is that of the GCObject base and not of the
// derived object.
uint32_t ObjectWord(ScriptObject* object) {
    return object ? Ref32<GCObject>(static_cast<GCObject*>(object)).Offset() : 0;
}

uint32_t IntWord(int32_t value) { return static_cast<uint32_t>(value); }

// Copies the bits and does not convert the number: 1.0f becomes 0x3F800000, not 1.
uint32_t FloatWord(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

LinkedList<GCHandle>& FrameList() {
    // Never deleted, so the list and its handles still exist during static destruction at program
    // exit.
    static LinkedList<GCHandle>* list = new LinkedList<GCHandle>();
    return *list;
}

}  // namespace

void ScriptCaller_SetFixedSlot(ScriptFixedFunction function, uint32_t slot) {
    if (ValidFunction(function)) g_fixedSlots[static_cast<int32_t>(function)] = slot;
}

uint32_t ScriptCaller_GetFixedSlot(ScriptFixedFunction function) {
    return ValidFunction(function) ? g_fixedSlots[static_cast<int32_t>(function)] : kScriptNoFixedSlot;
}

// No object, no recorded slot or no function in the current state each end the call quietly. The
// null Ref32 at the end gives the function no place for a result.
void ScriptCaller::Call(ScriptFixedFunction function, int32_t argc, const uint32_t* args) const {
    if (m_object == nullptr) return;
    const uint32_t slot = ScriptCaller_GetFixedSlot(function);
    if (slot == kScriptNoFixedSlot) return;
    if (ScriptFunctionEntry* entry = m_object->GetStateFunction(m_object->GetState(), slot)) {
        m_object->CallFunction(entry, argc, args, Ref32<void>());
    }
}

void ScriptObject_CallCachedFunction(const ScriptObjectHandle& holder, ScriptFixedFunction function) {
    const uint32_t slot = ScriptCaller_GetFixedSlot(function);
    if (holder.Get() == nullptr || slot == kScriptNoFixedSlot) return;
    holder.Call(slot);
}

void ScriptCaller::CallDamageFunction(ScriptObject* attacker, ScriptObject* victim, float amount,
                                      int32_t damageType) const {
    // The order and count of these words must match the script function's parameters; nothing here
    // checks them.
    const uint32_t args[4] = {ObjectWord(attacker), ObjectWord(victim), FloatWord(amount), IntWord(damageType)};
    Call(ScriptFixedFunction::Damage, 4, args);
}

void ScriptCaller::CallInstanceEvent(ScriptObject* object, ScriptObject* other, int32_t eventData,
                                     Ref32<void> buffer) const {
    const uint32_t args[4] = {ObjectWord(object), ObjectWord(other), IntWord(eventData), buffer.Offset()};
    Call(ScriptFixedFunction::InstanceEvent, 4, args);
}

void ScriptCaller::CallDeathFunction() const { Call(ScriptFixedFunction::Death, 0, nullptr); }

void ScriptCaller::CallDispatcherDeathNotification(ScriptObject* dying) const {
    const uint32_t args[1] = {ObjectWord(dying)};
    Call(ScriptFixedFunction::DispatcherDeath, 1, args);
}

void ScriptCaller::CallFrameFunction() const { Call(ScriptFixedFunction::Frame, 0, nullptr); }

void ScriptCaller::CallInstanceRemoved() const { Call(ScriptFixedFunction::InstanceRemoved, 0, nullptr); }

void ScriptCaller::CallInstanceDestroyed() const { Call(ScriptFixedFunction::InstanceDestroyed, 0, nullptr); }

void ScriptCaller::CallAnimationFinished(uint32_t animationValue) const {
    const uint32_t args[1] = {animationValue};
    Call(ScriptFixedFunction::AnimationFinished, 1, args);
}

void ScriptCaller::CallIntFunction(int32_t value) const {
    const uint32_t args[1] = {IntWord(value)};
    Call(ScriptFixedFunction::IntArgument, 1, args);
}

void ScriptCaller::CallObjectFunction(ScriptObject* object) const {
    const uint32_t args[1] = {ObjectWord(object)};
    Call(ScriptFixedFunction::ObjectArgument, 1, args);
}

void ScriptCaller::CallPointerIntFunction(Ref32<void> pointer, int32_t value) const {
    const uint32_t args[2] = {pointer.Offset(), IntWord(value)};
    Call(ScriptFixedFunction::PointerInt, 2, args);
}

void ScriptCaller::CallCueFunction(int32_t argument, Ref32<void> cue) const {
    const uint32_t args[2] = {IntWord(argument), cue.Offset()};
    Call(ScriptFixedFunction::Cue, 2, args);
}

void ScriptCaller::CallSixIntFunction(const int32_t (&values)[6]) const {
    uint32_t args[6];
    for (int32_t i = 0; i < 6; ++i) args[i] = IntWord(values[i]);
    Call(ScriptFixedFunction::SixInts, 6, args);
}

LinkedList<GCHandle>& GetFrameNotifyList() { return FrameList(); }

void FireFrameNotifyList() {
    LinkedList<GCHandle>& list = FrameList();
    // A frame function may add to the list; the nodes already walked stay put.
    for (auto it = list.begin(); it != list.end(); ++it) {
        GCObject* object = it->Get();
        // The handle of a collected object yields null; its node stays in the list and is skipped
        // on later walks too.
        if (object == nullptr) continue;
        ScriptCaller(static_cast<ScriptObject*>(object)).CallFrameFunction();
    }
}

void ClearFrameNotifyList() { FrameList().Clear(); }

}  // namespace qel
