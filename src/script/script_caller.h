// Fixed entry points through which engine and game code call script objects:
// each ScriptCaller method calls one fixed function of the wrapped object, looked
// up for the object's current state. The function slots are global: the native
// types that declare these functions record them when they bind, and a fixed
// function whose slot nobody recorded is simply not called. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/linked_list.h"
#include "core/memory/ref32.h"
#include "script/gc_handle.h"

namespace qel {

class ScriptObject;
class ScriptObjectHandle;

enum class ScriptFixedFunction : int32_t {
    Damage,              // attacker, victim, amount (float), damage type
    InstanceEvent,       // object, other object, event data, buffer
    Death,               // none
    DispatcherDeath,     // the dying script object
    Frame,               // none: once per rendered frame
    IntArgument,         // one integer
    ObjectArgument,      // one object
    PointerInt,          // an arena address and an integer
    SixInts,             // six integers
    InstanceRemoved,     // none: the instance was taken out of play
    InstanceDestroyed,   // none: the instance is being torn down
    AnimationFinished,   // the animation value that finished playing (an arena address)
    Cue,                 // a script cue's argument and its record in milliseconds (an arena address)
    Count,
};

constexpr uint32_t kScriptNoFixedSlot = 0xFFFFFFFFu;

// Records (binders) or forgets (kScriptNoFixedSlot) the slot of a fixed function.
void ScriptCaller_SetFixedSlot(ScriptFixedFunction function, uint32_t slot);
uint32_t ScriptCaller_GetFixedSlot(ScriptFixedFunction function);

class ScriptCaller {
public:
    explicit ScriptCaller(ScriptObject* object) : m_object(object) {}
    ScriptObject* Get() const { return m_object; }

    // Objects go to scripts as arena references; null objects as 0.
    void CallDamageFunction(ScriptObject* attacker, ScriptObject* victim, float amount, int32_t damageType) const;
    void CallInstanceEvent(ScriptObject* object, ScriptObject* other, int32_t eventData, Ref32<void> buffer) const;
    void CallDeathFunction() const;
    void CallDispatcherDeathNotification(ScriptObject* dying) const;
    void CallFrameFunction() const;
    void CallIntFunction(int32_t value) const;
    void CallObjectFunction(ScriptObject* object) const;
    void CallPointerIntFunction(Ref32<void> pointer, int32_t value) const;
    void CallSixIntFunction(const int32_t (&values)[6]) const;
    void CallInstanceRemoved() const;
    void CallInstanceDestroyed() const;
    void CallAnimationFinished(uint32_t animationValue) const;
    void CallCueFunction(int32_t argument, Ref32<void> cue) const;

private:
    void Call(ScriptFixedFunction function, int32_t argc, const uint32_t* args) const;
    ScriptObject* m_object;
};

// An event helper of a held script object: the function whose slot the
// binding recorded for `function` at start-up, looked up for the object's
// current state (0 without a data block), called with no arguments. Nothing
// for an empty holder, an unrecorded slot or a state without the function.
void ScriptObject_CallCachedFunction(const ScriptObjectHandle& holder, ScriptFixedFunction function);

// The script objects called once per rendered frame, held by handles so that a
// collected object simply drops out of the walk.
LinkedList<GCHandle>& GetFrameNotifyList();
// Calls the frame function of every listed object whose collector node is still
// live; runs after the render device's end of frame.
void FireFrameNotifyList();
// Empties the list (script-system shutdown).
void ClearFrameNotifyList();

}  // namespace qel
