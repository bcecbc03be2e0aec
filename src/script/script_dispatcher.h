// Dispatchers: script objects that hear game-wide happenings about other
// objects. Every started NsDispatcherBase is listed, in starting order, with
// the one ScriptDispatcherManager (script_dispatcher_manager.h); the code that
// observes a happening calls the manager's broadcast, which raises the
// matching event on each dispatcher. Also the least form of NsInstance, the
// instance script class dispatchers derive from. Main thread only.
#pragma once
#include <cstdint>

#include "script/core_base.h"

struct Instance;

namespace qel {

// The instance script class; its instance link and natives come with the
// instance model's script classes.
class NsInstance : public NsGameBase {
public:
    explicit NsInstance(ScriptType* type) : NsGameBase(type) {}
    // Stores the instance the object belongs to; null unbinds it (tear-down).
    virtual void BindInstance(Instance* instance) { m_instance = instance; }
    Instance* m_instance = nullptr;
};

class NeInstance : public NeGameBase {
public:
    using NeGameBase::NeGameBase;
};

class NeDispatcherBase : public NeInstance {
public:
    using NeInstance::NeInstance;
};

class NsDispatcherBase : public NsInstance {
public:
    explicit NsDispatcherBase(ScriptType* type) : NsInstance(type) {}
    // Joins the manager's list, then starts as any core object.
    void StartObject() override;
    // Leaves the list (one entry), then stops.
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
    // Caches the events the instance model raises (removed, destroyed) as the
    // script caller's fixed functions.
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsInstance(type); }
    NeCoreBase* MakeProxy(ScriptObject* object) override { return new NeInstance(object); }
};

}  // namespace qel
