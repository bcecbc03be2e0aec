// Dispatchers: script objects that hear game-wide happenings about other
// objects. Every started NsDispatcherBase is listed, in starting order, with
// the one ScriptDispatcherManager (script_dispatcher_manager.h); the code that
// observes a happening calls the manager's broadcast, which raises the
// matching event on each dispatcher. Also NsInstance, the script class of
// instances that the dispatchers and the other instance classes derive from:
// its natives and Reset live with the instance model, which installs them
// (instance/instance_natives.h), since that library sits above this one.
// Main thread only.
#pragma once
#include <cstdint>

#include "script/core_base.h"

struct Instance;

namespace qel {

// The instance script class: the object bound to one instance of the world.
class NsInstance : public NsGameBase {
public:
    explicit NsInstance(ScriptType* type) : NsGameBase(type) {}
    // Slot 11: stores the instance the object belongs to; null unbinds it
    // (tear-down).
    virtual void BindInstance(Instance* instance) { m_instance = instance; }
    // Slot 12: kills the bound instance and introduces its intro again, through
    // the body the instance model installs (nothing before it does).
    virtual void Reset();
    // Raises instance event 70 of the object with two ints (an attach's
    // engagement value and kind); defined with the instance model's events.
    static void RaiseEvent70(ScriptObject* object, int32_t a, int32_t b);
    using ResetFunction = void (*)(NsInstance* object);
    static void SetResetFunction(ResetFunction function);

    Instance* m_instance = nullptr;
};

// An instance object with nothing of its own.
class NsActor : public NsInstance {
public:
    using NsInstance::NsInstance;
};

// The proxy of an instance object; natives from index 60 on reach the instance
// through it.
class NeInstance : public NeGameBase {
public:
    explicit NeInstance(ScriptObject* owner) : NeGameBase(owner), m_instanceObject(owner) {}
    ScriptObject* m_instanceObject;
};

class NeDispatcherBase : public NeInstance {
public:
    using NeInstance::NeInstance;
};

// The dispatcher event a surface's hit sound raises through the script-hook
// table (script_hooks.h): sound id, surface material, strength (a float's
// bits), and 1 when the striking body has the standard collide handler.
inline constexpr uint32_t kDispatcherEventHit = 3;

class NsDispatcherBase : public NsInstance {
public:
    explicit NsDispatcherBase(ScriptType* type) : NsInstance(type) {}
    ~NsDispatcherBase() override;
    // Joins the manager's list and, when a dispatcher class has the hit
    // event, the script-hook table; then starts as any core object.
    void StartObject() override;
    // Leaves the list (one entry) and the hook table, then stops.
    void StopObject() override;
};

class NsDispatcherBaseType : public NsGameBaseType {
public:
    using NsGameBaseType::NsGameBaseType;
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsDispatcherBase(type); }
    NeCoreBase* MakeProxy(ScriptObject* object) override { return new NeDispatcherBase(object); }
};

class NsInstanceType : public NsGameBaseType {
public:
    using NsGameBaseType::NsGameBaseType;
    // Caches the instance events (11, 31-59, 67-77), gives removed, destroyed
    // and cue (77) to the script caller's fixed functions, then lets the
    // installed binder set the natives.
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();
    using NativeBinder = void (*)(NativeScriptType* native, ScriptType* type);
    static void SetNativeBinder(NativeBinder binder);

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsInstance(type); }
    NeCoreBase* MakeProxy(ScriptObject* object) override { return new NeInstance(object); }
};

// Binds no natives of its own; its objects are instance objects.
class NsActorType : public NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    bool Bind(ScriptType* type) override { return NativeScriptType::Bind(type); }

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsActor(type); }
};

// The names the player code's event calls use for the owners of their events.
using NsInstance_ScriptType = NsInstanceType;
using NsDispatcherBase_ScriptType = NsDispatcherBaseType;

}  // namespace qel
