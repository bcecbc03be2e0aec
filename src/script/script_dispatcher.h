// Dispatchers: script objects that hear game-wide happenings about other
// objects. Every started NsDispatcherBase is listed, in starting order, with
// the one ScriptDispatcherManager; the code that observes a happening calls
// the manager's broadcast, which raises the matching event on each dispatcher.
// Also the least form of NsInstance, the instance script class dispatchers
// derive from. Main thread only.
#pragma once
#include <cstdint>
#include <list>
#include <vector>

#include "script/core_base.h"

struct Instance;

namespace qel {

// The instance script class; its instance link and natives come with the
// instance model's script classes.
class NsInstance : public NsGameBase {
public:
    explicit NsInstance(ScriptType* type) : NsGameBase(type) {}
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

class ScriptDispatcherManager {
public:
    virtual ~ScriptDispatcherManager() { m_dispatchers.clear(); }
    void Register(NsDispatcherBase* dispatcher) { m_dispatchers.push_back(dispatcher); }
    // False (and logged) when the dispatcher was not listed.
    bool Unregister(NsDispatcherBase* dispatcher);
    size_t GetCount() const { return m_dispatchers.size(); }

    // Event 0: an animated value finished playing (owner, animation value).
    void BroadcastAnimationFinished(ScriptObject* owner, uint32_t animationValue);
    // Events 1 and 2: a character attached to / left a markup item.
    void BroadcastMarkupAttach(uint32_t markupValue);
    void BroadcastMarkupDetach(uint32_t markupValue);
    // Event 4: an instance's script object died or left play.
    void BroadcastObjectDeath(ScriptObject* object);
    // Events 7 and 8: camera notifications with a two-word record.
    void BroadcastCamera7(uint32_t record);
    void BroadcastCamera8(uint32_t record);

private:
    // Raises `event` on every dispatcher; a handler may start or stop
    // dispatchers meanwhile (the walk takes the next node before each call and
    // never visits a removed node).
    void Broadcast(uint32_t event, int32_t argc, const uint32_t* args);

    std::list<NsDispatcherBase*> m_dispatchers;
    // The next node of every broadcast in progress (broadcasts may nest).
    std::vector<std::list<NsDispatcherBase*>::iterator*> m_walkers;
};

class VQDispatcherManager : public ScriptDispatcherManager {};

// Made during game initialisation; null before.
void CreateDispatcherManager();
void DestroyDispatcherManager();
ScriptDispatcherManager* GetDispatcherManager();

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

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsInstance(type); }
    NeCoreBase* MakeProxy(ScriptObject* object) override { return new NeInstance(object); }
};

}  // namespace qel
